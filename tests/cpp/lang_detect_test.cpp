/*
 * Checks how a source file's language is worked out. Most tests write small files into a scratch
 * directory, run detection against the shared plugin registry and compare both the plugin id and
 * the reason string, which names the step that decided and what it matched. A second group feeds
 * the same contents as bytes and expects the file's answer. The rest call the helper steps
 * directly: reading a shebang line, judging a header by its content or by its sibling files, and
 * matching whole words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/detect.hpp"
#include "lang_fixture.hpp"

namespace qov {
namespace {

using namespace lang_testing;

// One row of the detection table. Rows are aggregates with `missing` last, so a row that leaves it
// out describes a file that is really written.
struct DetectCase {
  std::string name;     // file name inside the scratch directory
  std::string content;  // written unless `missing`
  // The deciding step and its match, such as "extension:.sh". Rows with "none" pair it with an
  // empty plugin.
  std::string reason;
  std::optional<std::string_view> plugin;
  // The path is passed on without a file behind it: gone.py is still detected by its extension,
  // while gone.yaml, which needs its content, gives "none".
  bool missing = false;
};

// The opening text is 10 bytes long, so the padding fills up to `offset` and the quote that opens
// the key lands at offset + 3: 1993 for an offset of 1990. An offset below 10 would wrap the
// unsigned subtraction and make append throw.
std::string long_json_with_key_at(std::size_t offset) {
  std::string text = "{\"info\": \"";
  text.append(offset - text.size(), 'x');
  text += "\", \"openapi\": \"3.0.0\"}";
  return text;
}

// Lines count from 1: for 64 the loop writes k1 to k63 and the marker becomes the 64th line.
std::string yaml_with_marker_on_line(std::size_t line) {
  std::string text;
  for (std::size_t i = 1; i < line; ++i) text += "k" + std::to_string(i) + ": v\n";
  return text + "openapi: 3.0.0\n";
}

// A bash shebang whose 256-byte read ends inside a two-byte character.
std::string shebang_cut_inside_character() {
  // The prefix is 12 bytes and 243 letters pad it to 255, so \xC3 is byte 256 and \xA9 byte 257. A
  // read of 256 bytes therefore keeps only half of the character, and the table expects such a
  // tool.py to fall through to its extension.
  std::string line = "#!/bin/bash ";
  line.append(255 - line.size(), 'a');
  return line + "\xC3\xA9 rest\n";
}

// Runs whole detection, so the rows also fix the order of the steps: x.py with a bash shebang is
// bash, and k8s.yaml with a python3 shebang is python although an openapi key follows.
TEST(LangDetect, DetectionTable) {
  const std::vector<DetectCase> cases = {
      // Shebangs win over extensions; names match as whole interpreter words.
      {"x.py", "#!/bin/bash\necho hi\n", "shebang:bash", "bash"},
      {"run1", "#!/usr/bin/env python3\nprint(1)\n", "shebang:python3", "python"},
      {"run2", "#!/usr/bin/python\n", "shebang:python", "python"},
      {"run3", "#!/usr/bin/env ts-node\n", "shebang:ts-node", "typescript"},
      {"run4", "#!/usr/bin/env zsh\n", "shebang:zsh", "bash"},
      {"run5", "#!/usr/bin/env pwsh\n", "shebang:pwsh", "powershell"},
      {"run6", "#!/usr/bin/env node\n", "shebang:node", "javascript"},
      {"run7", "#!/usr/bin/env -S deno run --allow-net\n", "shebang:deno", "typescript"},
      {"run8", "#!/usr/bin/env LANG=C -u HOME perl -w\n", "shebang:perl", "perl"},
      {"run9", "#! /usr/local/bin/Rscript --vanilla\r\nx <- 1\r\n", "shebang:Rscript", "r"},
      {"run10", "#!/bin/sh -e\n", "shebang:sh", "bash"},
      {"run11", "#!/opt/bin/bashful\n", "none", std::nullopt},
      {"run12", "#!/usr/bin/env\n", "none", std::nullopt},
      // A versioned command is tried again without its version.
      {"run13", "#!/usr/bin/python3.11\n", "shebang:python", "python"},
      {"run14", "#!/usr/bin/env perl5.36 -w\n", "shebang:perl", "perl"},
      {"run15", "#!/usr/bin/env lua5.4\n", "shebang:lua", "lua"},
      {"run16", "#!/usr/bin/env node18\n", "shebang:node", "javascript"},
      {"run17", "#!/opt/bin/3.11\n", "none", std::nullopt},
      {"run18.sh", "#!/usr/bin/bashful2\n", "extension:.sh", "bash"},
      {"run.sh", "#!/usr/bin/env\n", "extension:.sh", "bash"},
      {"lib.rs", "#![allow(clippy::should_implement_trait)]\nfn f() {}\n", "extension:.rs", "rust"},
      {"no_std.rs", "#![no_std]\n", "extension:.rs", "rust"},
      {"tool.py", shebang_cut_inside_character(), "extension:.py", "python"},
      {"gone.py", "", "extension:.py", "python", true},
      // Extensions, as written and then lower-cased.
      {"X.PY", "x = 1\n", "extension:.py", "python"},
      {"x.C", "int x;\n", "extension:.C", "cpp"},
      {"x.c", "int x;\n", "extension:.c", "c"},
      {"x.R", "x <- 1\n", "extension:.R", "r"},
      {"x.RMD", "text\n", "none", std::nullopt},
      {"x.Rmd", "text\n", "extension:.Rmd", "r"},
      {"nb.IPYNB", "{}", "extension:.ipynb", "python"},
      {"x.S", "nop\n", "extension:.S", "asm"},
      {"types.d.ts", "export {};\n", "extension:.ts", "typescript"},
      {"ui.kv", "Label:\n", "extension:.kv", "kivy"},
      {"Makefile", "all:\n", "none", std::nullopt},
      {".bashrc", "alias ll='ls -l'\n", "none", std::nullopt},
      {"trailing.", "x\n", "none", std::nullopt},
      // Headers always go to the header heuristic.
      {"plain.h", "int f(void);\n", "header-heuristic:c", "c"},
      {"upper.H", "int f(void);\n", "header-heuristic:c", "c"},
      {"z.h", "namespace z {}\n", "header-content:cpp", "cpp"},
      // API documents: the content alone decides.
      {"a.yaml", "# api\ninfo:\nopenapi: 3.1.0\n", "content:openapi", "openapi"},
      {"b.yml", "swagger: '2.0'\n", "content:openapi", "openapi"},
      {"c.yaml", "asyncapi: 2.6.0\n", "content:asyncapi", "asyncapi"},
      {"d.yaml", "openapi_version: 3\n", "none", std::nullopt},
      {"e.yaml", "  \"openapi\" : 3.0.0\n", "content:openapi", "openapi"},
      {"f.yaml", "'asyncapi': '3.0.0'\r\n", "content:asyncapi", "asyncapi"},
      {"g.json", "{\"openapi\":\"3.0.0\",\"info\":{}}", "content:openapi", "openapi"},
      {"h.json", long_json_with_key_at(1990), "content:openapi", "openapi"},
      {"i.json", long_json_with_key_at(2100), "none", std::nullopt},
      {"j.yaml", yaml_with_marker_on_line(64), "content:openapi", "openapi"},
      {"k.yaml", yaml_with_marker_on_line(65), "none", std::nullopt},
      {"package.json", "{\"name\": \"x\", \"version\": \"1.0.0\"}\n", "none", std::nullopt},
      {"empty.json", "", "none", std::nullopt},
      {"gone.yaml", "", "none", std::nullopt, true},
      {"config.JSON", "{\"asyncapi\": \"2.0.0\"}", "content:asyncapi", "asyncapi"},
      {"k8s.yaml", "#!/usr/bin/env python3\nopenapi: 3.0.0\n", "shebang:python3", "python"},
  };
  // All rows share this directory, and headers are also judged by their siblings. A row that wrote
  // plain.cpp before plain.h would turn that header's expected C into C++.
  ScratchDir dir;
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = c.missing ? dir.path() / c.name : dir.write(c.name, c.content);
    const LanguageDetection got = detect_language(registry(), path);
    // The plugin alone would not show which step answered: run.sh gives bash through its
    // extension, but a shebang could give bash too.
    EXPECT_EQ(got.reason, c.reason);
    EXPECT_EQ(got.plugin_id, c.plugin);
  }
}

// Detection from bytes already read must answer as detection from the file: the steps look
// only at the first bytes, so a whole file handed over, however long, gives the same answer
// as its head read from disk, and the file is not read at all.
TEST(LangDetect, ContentsInHandAnswerAsTheFile) {
  // Longer than the 8,192 bytes looked at in a header, so whatever follows it in late.h lies out
  // of reach.
  const std::string filler(9000, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"run", "#!/usr/bin/env python3\n" + filler},
      {"tool.py", shebang_cut_inside_character()},
      {"plain.py", "x = 1\n"},
      {"empty.py", ""},
      {"a.yaml", yaml_with_marker_on_line(64) + filler},
      {"k.yaml", yaml_with_marker_on_line(65)},
      {"h.json", long_json_with_key_at(1990)},
      {"late.json", "{\"info\": \"" + filler + "\", \"openapi\": \"3.0.0\"}"},
      // A C++ mark past the header's first 8,192 bytes does not count.
      {"late.h", "/* " + filler + " */\nnamespace z {}\n"},
      {"early.h", "namespace z {}\n/* " + filler + " */\n"},
      {"notes.txt", filler},
  };
  ScratchDir dir;
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    const fs::path path = dir.write(name, content);
    // The answer from disk serves as the expected value, so a new row needs only a name and
    // content. The detection table is what checks the answers themselves.
    const LanguageDetection from_file = detect_language(registry(), path);
    const LanguageDetection from_bytes = detect_language_of_contents(registry(), path, content);
    EXPECT_EQ(from_bytes.reason, from_file.reason);
    EXPECT_EQ(from_bytes.plugin_id, from_file.plugin_id);
  }
  // On disk late.h has its namespace behind the filler, so a C++ answer here can only come from
  // the short text passed in.
  EXPECT_EQ(detect_language_of_contents(registry(), dir.path() / "late.h", "namespace z {}\n").reason,
            "header-content:cpp")
      << "the bytes handed over decide, not the file";
  // No such file was written and the name has no extension, which leaves the shebang in the passed
  // bytes as the only source of an answer.
  EXPECT_EQ(detect_language_of_contents(registry(), dir.path() / "absent", "#!/bin/bash\n").reason, "shebang:bash");
}

// Works on the line alone, without files or plugins. The name comes back as written, with its
// version: python3 stays python3. After env, options, the values that -u, --unset and -C take, and
// NAME=value words are skipped, so `-u VAR -C /tmp ruby` gives ruby, and `env -i` with no command
// gives nothing.
TEST(LangDetect, ShebangInterpreter) {
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases = {
      {"#!/bin/bash", "bash"},
      {"#!bash", "bash"},
      {"#!  /usr/bin/env   python3  ", "python3"},
      {"#!/usr/bin/env -u VAR -C /tmp ruby", "ruby"},
      {"#!/usr/bin/env --unset VAR X=1 /opt/bin/lua", "lua"},
      {"#!/usr/bin/env -i", std::nullopt},
      {"#!", std::nullopt},
      {"#![cfg(test)]", std::nullopt},
      {"# not a shebang", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(shebang_interpreter(line), expected) << line;
}

// Each row is a whole header and whether its text alone marks it as C++. Many rows come in near
// pairs that differ in one detail: `struct Derived : Base {` counts but the bit-field `unsigned a
// : 1;` does not, and `final` counts but `finally` does not. Marks inside comments and string
// literals are ignored. An unterminated string ends with its line, so the namespace on the next
// line still counts, while an unterminated comment hides what follows it.
TEST(LangDetect, HeaderContentRules) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"class Widget : public Base {\n};\n", true},
      {"class Widget;\nint widget_new(void);\n", false},
      {"struct point { int x; };\n", false},
      {"struct bits { unsigned a : 1; };\n", false},
      {"struct Derived : Base {\n", true},
      {"class Widget final {\n", true},
      {"class Widget finally {\n", false},
      {"int x = a ? b : c;\nswitch (x) { case 1: break; }\n", false},
      {"[[gnu::unused]] static int x;\n", true},
      {"/* std::vector */\n// std::string\nconst char* s = \"std::map\";\nchar c = ':';\n", false},
      {"/* unterminated comment std::vector\n", false},
      {"#include <vector>\n", true},
      {"#include<vector>\n", true},
      {"#include <stdio.h>\n", false},
      {"#include <experimental/optional>\n", true},
      {"#include <boost++/x.h>\n", true},
      {"#include \"vector\"\n", false},
      {"#include_next <vector>\n", false},
      {"#include <vector\n", false},
      {"#define NS a::b\n", false},
      {"#ifdef __cplusplus\nextern \"C\" {\n#endif\n", false},
      {"const char* s = R\"(x)\";\n", true},
      {"const wchar_t* s = LR\"(x)\";\n", false},
      {"const char* s = u8R\"(x)\";\n", false},
      {"template <typename T> T f();\n", true},
      {"template<class T>\n", true},
      {"templates<T> x;\n", false},
      {"namespace foo {\n", true},
      {"namespace\n", true},
      {"namespace\tfoo {\n", false},
      {"enum class Color {\n", true},
      {"enum  struct Kind\n", true},
      {"enum Color {\n", false},
      {"enum classic {\n", false},
      {"public:\n", true},
      {"  public :\n", true},
      {"public_member: 1;\n", false},
      {"using namespace std;\n", true},
      {"using Alias = int;\n", true},
      {"x = ns::f();\n", true},
      {"my_constexpr_value = 1;\n", false},
      {"constexpr int x = 1;\n", true},
      {"int f() noexcept;\n", true},
      {"char* s = \"unterminated\nnamespace x {\n", true},
      {"char c = '\\'';  int x::y;\n", true},
  };
  ScratchDir dir;
  int i = 0;
  for (const auto& [content, cpp] : cases) {
    SCOPED_TRACE(content);
    // Numbered names keep the headers apart, and no C++ source is written beside them, so a row
    // without a mark must end at the C heuristic.
    const fs::path header = dir.write("h" + std::to_string(i++) + ".h", content);
    const LanguageDetection got = header_is_cpp(header);
    // A C++ row must report the content step; "header-heuristic:cpp" would mean that a sibling
    // file had decided.
    EXPECT_EQ(got.reason, cpp ? "header-content:cpp" : "header-heuristic:c");
    EXPECT_EQ(got.plugin_id, std::optional<std::string_view>(cpp ? "cpp" : "c"));
  }
}

// Covers headers whose text has no C++ mark, where a file beside them with the same stem and a C++
// extension decides. Both parts are matched by case: widget.C counts, but widget.c, widget.CPP and
// Widget.cpp do not.
TEST(LangDetect, HeaderSiblings) {
  const std::vector<std::pair<std::string, bool>> siblings = {
      {"widget.cpp", true}, {"widget.cc", true}, {"widget.hpp", true}, {"widget.C", true}, {"widget.cxx", true},
      {"widget.c", false},  {"Widget.cpp", false}, {"widget.CPP", false}, {"widgets.cpp", false},
  };
  for (const auto& [sibling, cpp] : siblings) {
    SCOPED_TRACE(sibling);
    // A new directory for each row: in a shared one, widget.cpp from the first row would make the
    // later C rows come out as C++.
    ScratchDir dir;
    const fs::path header = dir.write("widget.h", "int widget_new(void);\n");
    // Left empty, since only the sibling's name should matter.
    dir.write(sibling, "");
    const LanguageDetection got = header_is_cpp(header);
    EXPECT_EQ(got.reason, cpp ? "header-heuristic:cpp" : "header-heuristic:c");
    // Detection reaches the same answer through the extension.
    EXPECT_EQ(detect_language(registry(), header).reason, got.reason);
  }

  // Here widget.h itself is never written, so the sibling has to decide without any header text.
  ScratchDir dir;
  dir.write("widget.cxx", "");
  EXPECT_EQ(header_is_cpp(dir.path() / "widget.h").reason, "header-heuristic:cpp") << "unreadable header";
  EXPECT_EQ(header_is_cpp(dir.path() / "other.h").reason, "header-heuristic:c");
  EXPECT_EQ(header_is_cpp("widget.h").reason, "header-heuristic:c") << "no directory part";
}

// Letters and the underscore join words, so a match needs another kind of character, or the end of
// the text, on both sides.
TEST(LangDetect, ContainsWholeWord) {
  EXPECT_TRUE(contains_whole_word("final", "final"));
  EXPECT_TRUE(contains_whole_word("x final{", "final"));
  // The hit at 0 is followed by `l` and rejected; the search has to go on to the one at 8.
  EXPECT_TRUE(contains_whole_word("finally final", "final"));
  EXPECT_FALSE(contains_whole_word("finally", "final"));
  EXPECT_FALSE(contains_whole_word("_final", "final"));
  // The literal is split because `f` is a hex digit and would otherwise be read as part of the
  // \xA9 escape.
  EXPECT_TRUE(contains_whole_word("\xC3\xA9" "final", "final")) << "non-ASCII is a non-word character";
  // An empty word would otherwise match at the first position of any text.
  EXPECT_FALSE(contains_whole_word("abc", ""));
}

}  // namespace
}  // namespace qov
