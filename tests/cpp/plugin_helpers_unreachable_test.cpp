// Unreachable code after jumps, per language configuration, on real parse trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lang/grammars.hpp"
#include "lang/plugins/unreachable.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;

// A span as (reason, covered text) for readable comparisons.
struct Seen {
  std::string reason;
  std::string text;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) { return os << s.reason << " [" << s.text << "]"; }

std::vector<Seen> spans_of(const char* grammar, const std::string& source, const UnreachableConfig& config) {
  const Parsed p(grammar, source);
  std::vector<Seen> out;
  for (const UnreachableSpan& s : unreachable_after_jump(p.tree(), config)) {
    out.push_back({s.reason, source.substr(s.start_byte, s.end_byte - s.start_byte)});
  }
  return out;
}

TEST(PluginHelpersUnreachable, ExampleTable) {
  const UnreachableConfig& js = kJavaScriptUnreachableConfig;
  const UnreachableConfig& c = kCFamilyUnreachableConfig;
  const struct {
    const char* grammar;
    std::string source;
    const UnreachableConfig* config;
    std::vector<Seen> expected;
  } cases[] = {
      {"javascript", "function f() { return 1; foo(); }", &js, {{"after-return", "foo();"}}},
      {"javascript", "function f() { return; function g() {} }", &js, {}},
      {"javascript", "function f() { return; bar(); function g() {} baz(); }", &js,
       {{"after-return", "bar(); function g() {} baz();"}}},
      {"javascript", "function f() { return; // gone\n  foo(); }", &js, {{"after-return", "foo();"}}},
      {"javascript", "function f() { foo(); return; }", &js, {}},
      {"javascript", "function f() { foo(); bar(); }", &js, {}},
      {"javascript", "function f() { return; return; x(); }", &js, {{"after-return", "return; x();"}}},
      {"javascript", "function f() { return; if (c) { return; y(); } }", &js,
       {{"after-return", "if (c) { return; y(); }"}, {"after-return", "y();"}}},
      {"javascript", "function f() { throw e; a(); }", &js, {{"after-throw", "a();"}}},
      {"javascript", "for (;;) { continue; a(); }", &js, {{"after-continue", "a();"}}},
      {"javascript", "for (;;) { break; a(); }", &js, {{"after-break", "a();"}}},
      // Nothing inside a switch body is judged, nested blocks included.
      {"javascript", "switch (x) { case 1: break; foo(); }", &js, {}},
      {"javascript", "switch (x) { case 1: { return; foo(); } }", &js, {}},
      // A syntax error anywhere in a block spares it; a clean nested block is still judged.
      {"javascript", "function f() { return; y(); x = ; }", &js, {}},
      {"javascript", "function f() { if (a) { return; y(); } x = ; }", &js, {{"after-return", "y();"}}},
      // C: the preprocessor spares every block around it, not the blocks beside it.
      {"c", "void f() {\n  return;\n  x();\n#ifdef A\n  y();\n#endif\n}\n", &c, {}},
      {"c", "void f() {\n#ifdef A\n  a();\n#endif\n  { return; z(); }\n}\n", &c, {{"after-return", "z();"}}},
      // ... however deep it lies, in a case too, whose own blocks are never judged.
      {"c", "void f() {\n  return;\n  x();\n  {\n#ifdef A\n    y();\n#endif\n  }\n}\n", &c, {}},
      {"c", "void f(int k) {\n  return;\n  x();\n  switch (k) {\n  case 1: {\n#ifdef A\n    y();\n#endif\n  } break;\n  }\n}\n", &c, {}},
      {"c", "void f() { goto out; x(); out: ; }", &c, {{"after-jump", "x();"}}},
      {"c", "void f() { return; int k = 1; }", &c, {}},
      {"cpp", "void f() { throw 1; g(); }", &c, {{"after-throw", "g();"}}},
      {"c", "void f(int x) { switch (x) { case 1: return; g(); } }", &c, {}},
      {"java", "class A { void f() { yield 1; foo(); } }", &kJavaUnreachableConfig, {{"after-jump", "foo();"}}},
      {"java", "class A { void f() { return; int x = 1; } }", &kJavaUnreachableConfig, {}},
      {"java", "class A { void f() { return; int x = 1; g(); } }", &kJavaUnreachableConfig, {{"after-return", "g();"}}},
      {"rust", "fn f() { return; x(); }", &kRustUnreachableConfig, {{"after-return", "x();"}}},
      {"rust", "fn f() { loop { break; x(); } }", &kRustUnreachableConfig, {{"after-break", "x();"}}},
      {"rust", "fn f() { return; fn g() {} }", &kRustUnreachableConfig, {}},
      {"rust", "fn f(v: u8) { match v { _ => { return; x(); } } }", &kRustUnreachableConfig, {}},
      {"python", "def f():\n    raise E\n    g()\n", &kPythonUnreachableConfig, {{"after-throw", "g()"}}},
      {"python", "def f():\n    return 1\n    def g():\n        pass\n", &kPythonUnreachableConfig,
       {{"after-return", "def g():\n        pass"}}},
      // Go wraps a block's statements in a statement list: the block is judged through it.
      {"go", "package p\nfunc f() { return; g() }\n", &kGoUnreachableConfig, {{"after-return", "g()"}}},
      {"go", "package p\nfunc f() {\n\tfor {\n\t\tbreak\n\t\tg()\n\t}\n}\n", &kGoUnreachableConfig,
       {{"after-break", "g()"}}},
      {"go", "package p\nfunc f(ch chan int) { select { case <-ch: return; g() } }\n", &kGoUnreachableConfig, {}},
      {"go", "package p\nfunc f(x int) { switch x { case 1: return; g() } }\n", &kGoUnreachableConfig, {}},
      {"go", "package p\nfunc f(x any) { switch x.(type) { case int: { return; g() } } }\n", &kGoUnreachableConfig, {}},
      {"python", "x = 1\nprint(x)\n", &kPythonUnreachableConfig, {}},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(spans_of(tc.grammar, tc.source, *tc.config), tc.expected) << tc.grammar << ": " << tc.source;
  }
}

TEST(PluginHelpersUnreachable, SpanLinesAndBytes) {
  const std::string source = "function f() {\n  return;\n  a();\n  b();\n}\n";
  const Parsed p("javascript", source);
  const auto spans = unreachable_after_jump(p.tree(), kJavaScriptUnreachableConfig);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start_line, 3u);
  EXPECT_EQ(spans[0].end_line, 4u);
  EXPECT_EQ(spans[0].start_byte, source.find("a();"));
  EXPECT_EQ(spans[0].end_byte, source.find("b();") + 4);
}

TEST(PluginHelpersUnreachable, SortedByStartThenEnd) {
  // Visiting order is not source order; the result is.
  const std::string source =
      "function f() { return; g(); }\n"
      "function h() { return; if (c) { return; y(); } z(); }\n";
  const auto seen = spans_of("javascript", source, kJavaScriptUnreachableConfig);
  const std::vector<Seen> expected = {
      {"after-return", "g();"},
      {"after-return", "if (c) { return; y(); } z();"},
      {"after-return", "y();"},
  };
  EXPECT_EQ(seen, expected);
}

// The configurations name kinds as text, so a kind a grammar does not have would silently
// find nothing. Every kind must be a node kind of at least one grammar the configuration
// serves (JavaScript's kinds and TSX's share one configuration, and so do C's and C++'s).
TEST(PluginHelpersUnreachable, EveryConfiguredKindIsAKindOfItsGrammars) {
  struct Served {
    const UnreachableConfig* config;
    std::vector<const char*> grammars;
  };
  const Served served[] = {
      {&kJavaScriptUnreachableConfig, {"javascript", "typescript", "tsx"}},
      {&kCFamilyUnreachableConfig, {"c", "cpp"}},
      {&kGoUnreachableConfig, {"go"}},
      {&kJavaUnreachableConfig, {"java"}},
      {&kRustUnreachableConfig, {"rust"}},
      {&kPythonUnreachableConfig, {"python"}},
  };
  for (const Served& s : served) {
    for (const auto list : {s.config->block_kinds, s.config->jump_kinds, s.config->skip_kinds,
                            s.config->declaration_kinds}) {
      for (const std::string_view kind : list) {
        bool found = false;
        for (const char* grammar : s.grammars) {
          const TSLanguage* language = grammar_language(grammar);
          ASSERT_NE(language, nullptr) << grammar;
          for (const bool named : {true, false}) {
            found = found || ts_language_symbol_for_name(language, kind.data(),
                                                         static_cast<std::uint32_t>(kind.size()), named) != 0;
          }
        }
        EXPECT_TRUE(found) << "kind " << kind << " is in none of the grammars of " << s.grammars.front();
      }
    }
  }
}

}  // namespace
}  // namespace qov
