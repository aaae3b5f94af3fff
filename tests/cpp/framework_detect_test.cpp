// The detection scan over hand-made records: imports and their prefixes, path fragments,
// extra calls, attributes and Solidity visibility, and what is counted per file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework_fixture.hpp"
#include "resolve/frameworks/builtin_rules.hpp"
#include "resolve/frameworks/detect.hpp"

namespace qov {
namespace {

using fw_fixture::rule;
using fw_fixture::World;

FrameworkRule detect_rule(std::string id, std::string language, std::vector<std::string> detect,
                          std::vector<std::string> paths = {}) {
  FrameworkRule r = rule(std::move(id), std::move(language));
  r.detect = std::move(detect);
  r.detect_paths = std::move(paths);
  return r;
}

std::uint32_t count(const FrameworkDetection& d, const std::string& id, const std::string& language) {
  return detected_files(d, id, language);
}

TEST(FrameworkDetect, ImportTargetsAndTheirPrefixes) {
  struct Case {
    const char* language;
    const char* target;
    const char* detect;
    bool detected;
  };
  const Case cases[] = {
      {"python", "fastapi.routing", "fastapi", true},
      {"python", "fastapiext", "fastapi", false},
      {"python", "  'flask'", "flask", true},
      {"javascript", "\"express@4\"", "express", true},
      {"typescript", "@nestjs/core", "@nestjs", true},
      {"typescript", "@nestjs/core", "", false},  // a leading "@" is never a cut
      {"nix", "./lib.nix", "", true},             // a leading "." is
      {"go", "a.b/c/d", "a.b/c", true},
      {"go", "a.b/c/d", "a.b/c/", false},  // entries are taken as written
      {"php", "Illuminate\\Routing\\Router", "Illuminate\\Routing", true},
      {"rust", "tokio::main", "tokio", true},
  };
  for (const Case& c : cases) {
    World w;
    const FileId f = w.add_file("src/file", c.language);
    w.add_import(f, c.target);
    w.add_import(f, c.target);  // a file counts once however many imports name the rule
    const FrameworkRule rules[] = {detect_rule("fw", c.language, {c.detect})};
    EXPECT_EQ(count(detect_frameworks(w.graph, w.files, rules), "fw", c.language), c.detected ? 1u : 0u)
        << c.target << " / " << c.detect;
  }
  World w;  // languages are compared exactly
  w.add_import(w.add_file("a.ts", "typescript"), "express");
  const FrameworkRule js[] = {detect_rule("express", "javascript", {"express"})};
  EXPECT_TRUE(detect_frameworks(w.graph, w.files, js).detected.empty());
}

TEST(FrameworkDetect, PathFragments) {
  struct Case {
    const char* path;
    const char* entry;
    bool detected;
  };
  const Case cases[] = {
      {"site/wp-content/themes/a.php", "wp-content/", true},
      {"wp-content/a.php", "wp-content/", true},
      {"site/mywp-content/a.php", "wp-content/", false},
      {"site/wp-contents/a.php", "wp-content/", true},  // what follows the name is not examined
      {"a/xwp-content/wp-content/b.php", "wp-content/", false},  // the first occurrence only
      {"theme/functions.php", "functions.php", true},
      {"functions.php", "functions.php", true},
      {"theme/functions.php.bak", "functions.php", false},
      {"theme/myfunctions.php", "functions.php", false},
      {"site\\wp-content\\a.php", "wp-content/", true},  // back slashes read as slashes
      {"any/file.php", "//", true},                      // only slashes: every file
  };
  for (const Case& c : cases) {
    World w;
    w.add_file(c.path, "php");
    const FrameworkRule rules[] = {detect_rule("fw", "php", {}, {c.entry})};
    EXPECT_EQ(count(detect_frameworks(w.graph, w.files, rules), "fw", "php"), c.detected ? 1u : 0u)
        << c.path << " / " << c.entry;
  }
}

TEST(FrameworkDetect, ExtraCallsAttributesAndVisibility) {
  World w;
  const FileId calls = w.add_file("theme/page.php", "php");
  const FileId refs = w.add_file("theme/other.php", "php");
  const FileId attrs = w.add_file("plugin/attrs.php", "php");
  const FileId kernel = w.add_file("k.cu", "cpp");
  const FileId nested = w.add_file("n.cpp", "cpp");
  const FileId plain = w.add_file("p.cpp", "cpp");
  const FileId token = w.add_file("t.sol", "solidity");
  const FileId closed = w.add_file("c.sol", "solidity");
  w.add_call(calls, "add_action");
  w.add_reference(refs, "add_action", "register");  // a reference is no call
  w.add(attrs, {.qualified_name = "f", .attributes = {"#[add_action]"}});
  w.add(kernel, {.qualified_name = "run", .attributes = {"__GLOBAL__"}});
  w.add(nested, {.qualified_name = "go", .attributes = {"ns.__global__"}});
  w.add(plain, {.qualified_name = "go2", .attributes = {"__device__"}});
  w.add(token, {.qualified_name = "T.a", .visibility = "internal"});
  w.add(token, {.qualified_name = "T.b", .visibility = "EXTERNAL"});
  w.add(closed, {.qualified_name = "C.a", .visibility = "private"});

  // The configuration's "wordpress" rule for php reads the built-in row's extra calls; its
  // attributes are never consulted, since the row has extra calls.
  FrameworkRule wordpress = rule("wordpress", "php");
  wordpress.attributes = {"add_action"};
  FrameworkRule cuda = rule("cuda", "cpp");
  cuda.attributes = {"__global__"};
  FrameworkRule cuda_with_import = detect_rule("cuda2", "cpp", {"cuda_runtime"});
  cuda_with_import.attributes = {"__global__"};
  const FrameworkRule rules[] = {wordpress, cuda, cuda_with_import, rule("solidity-public", "solidity")};
  const FrameworkDetection d = detect_frameworks(w.graph, w.files, rules);
  EXPECT_EQ(count(d, "wordpress", "php"), 1u);
  EXPECT_EQ(count(d, "cuda", "cpp"), 2u);
  EXPECT_EQ(count(d, "cuda2", "cpp"), 0u);
  EXPECT_EQ(count(d, "solidity-public", "solidity"), 1u);
}

TEST(FrameworkDetect, CountsFilesAndLanguages) {
  World w;
  const FileId a = w.add_file("a.py", "python");
  const FileId b = w.add_file("b.py", "python");
  w.add_file("c.rs", "rust");
  w.add_bare_file("<external>", "external");
  w.add_import(a, "flask");
  w.add_import(b, "flask.views");
  // A configuration rule beside the built-in one with the same id and language: each file
  // still counts once for the pair.
  const FrameworkRule rules[] = {detect_rule("flask", "python", {"flask"}), detect_rule("flask", "python", {"flask"})};
  const FrameworkDetection d = detect_frameworks(w.graph, w.files, rules);
  EXPECT_EQ(count(d, "flask", "python"), 2u);
  EXPECT_TRUE(detected_contains(d, "flask", "python"));
  EXPECT_FALSE(detected_contains(d, "Flask", "python"));
  const std::map<std::string, std::uint32_t> languages = {{"external", 1}, {"python", 2}, {"rust", 1}};
  EXPECT_EQ(d.files_per_language, languages);

  const FrameworkDetection none = detect_frameworks(w.graph, w.files, {});
  EXPECT_TRUE(none.detected.empty());
  EXPECT_EQ(none.files_per_language, languages);
}

}  // namespace
}  // namespace qov
