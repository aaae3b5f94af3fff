// The C, C++ and Objective-C plugins where a corpus case cannot show it: macros everywhere,
// syntax errors, a generated 5 MB file, deep nesting and non-UTF-8 bytes. Their facts on
// small sources are the corpus under tests/fixtures/plugins/{c,cpp,objc}.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(std::string_view id, const std::string& source) {
  return testing::extract_with(id, id, source, {.path = "m", .file = FileId{7}});
}

std::vector<std::string> names(const FileExtraction& fx) { return testing::qualified_names(fx); }
std::vector<std::string> callees(const FileExtraction& fx) { return testing::callee_names(fx); }
bool has(const std::vector<std::string>& list, std::string_view x) { return testing::contains(list, x); }

TEST(CFamilyPlugins, NoTreeGivesTheEmptyRecord) {
  for (const std::string_view id : {"c", "cpp", "objc"}) {
    testing::expect_empty_record_without_tree(id, "x", "int f(void);");
  }
}

// Macros wrap declarations, bodies and calls the way real headers do: the parser recovers
// and the plugins keep what stays well formed.
TEST(CFamilyPlugins, MacrosEverywhereKeepTheWellFormedParts) {
  const std::string src =
      "#define API __attribute__((visibility(\"default\")))\n"
      "#define CALL(f, x) f(x)\n"
      "#ifdef WIN32\n"
      "API int open_file(const char *p) { return CALL(do_open, p); }\n"
      "#else\n"
      "API int open_file(const char *p) { return do_open2(p); }\n"
      "#endif\n"
      "EXPORT_SYMBOL(open_file);\n"
      "static int helper(void) BEGIN_GUARD { use(1); } END_GUARD\n"
      "int after(void) { return finish(); }\n";
  for (const std::string_view id : {"c", "cpp"}) {
    const FileExtraction fx = extract(id, src);
    const std::vector<std::string> n = names(fx);
    EXPECT_TRUE(has(n, "CALL")) << id;
    EXPECT_TRUE(has(n, "after")) << id;
    const std::vector<std::string> c = callees(fx);
    EXPECT_TRUE(has(c, "finish")) << id;
    EXPECT_TRUE(has(c, "do_open2")) << id;
  }
}

TEST(CFamilyPlugins, SyntaxErrorsKeepTheWellFormedParts) {
  {
    const FileExtraction fx = extract("c", "int ok(void) { run(); }\nvoid broken( { x = ; }\nint later(void) { go(); }\n");
    // The broken definition swallows the next one's head; its body's calls are still seen.
    EXPECT_EQ(names(fx), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(callees(fx), (std::vector<std::string>{"run", "go"}));
  }
  {
    const FileExtraction fx =
        extract("cpp", "namespace n {\nclass W { void f(; };\nvoid g() { h(); }\n}\nvoid k() { m(); }\n");
    EXPECT_TRUE(has(names(fx), "k"));
    EXPECT_TRUE(has(callees(fx), "m"));
  }
  {
    const FileExtraction fx =
        extract("objc", "@implementation A\n- (void)x { [b c:; }\n- (void)y { [d e]; }\n@end\n");
    // The block does not survive the broken send; the sends around it do.
    EXPECT_EQ(callees(fx), (std::vector<std::string>{"e"}));
  }
}

// A stray byte empties the text it sits in; nothing else of the file is lost.
TEST(CFamilyPlugins, NonUtf8BytesLoseNothingElse) {
  {
    const FileExtraction fx = extract("c", "int caf\xe9(void) { run(); }\nint ok(void) { go(\"\xff\"); }\n");
    EXPECT_TRUE(has(names(fx), "ok"));
    EXPECT_TRUE(has(callees(fx), "run"));
    EXPECT_TRUE(has(callees(fx), "go"));
  }
  {
    const FileExtraction fx =
        extract("cpp", "namespace caf\xe9 {\nvoid f() { g(); }\n}\nclass W { void m(); };\n// \xff\nvoid k() {}\n");
    EXPECT_TRUE(has(names(fx), "W::m"));
    EXPECT_TRUE(has(names(fx), "k"));
    EXPECT_TRUE(has(callees(fx), "g"));
  }
  {
    const FileExtraction fx = extract("objc", "@implementation A\n- (void)x { [b caf\xe9]; [c ok]; }\n@end\n");
    EXPECT_TRUE(has(names(fx), "A::x"));
    EXPECT_TRUE(has(callees(fx), "ok"));
  }
}

TEST(CFamilyPlugins, DeepNestingCostsNoCallStack) {
  for (const std::string_view id : {"c", "cpp", "objc"}) {
    std::string src = "int f(void) {\n  return ";
    src += testing::nested("g(", 3000, "1", ")");
    src += ";\n";
    src += testing::nested("{", 1500, "deep();", "}");
    src += "\n}\n";
    const FileExtraction fx = extract(id, src);
    EXPECT_EQ(names(fx), (std::vector<std::string>{"f"})) << id;
    if (id != "objc") {  // plain C calls are not Objective-C call sites
      EXPECT_EQ(fx.calls.size(), 3001u) << id;
      EXPECT_EQ(fx.calls.back().callee, "deep") << id;
    }
  }
  std::string ns;
  for (int i = 0; i < 400; ++i) ns += "namespace n" + std::to_string(i) + " {";
  for (int i = 0; i < 400; ++i) ns += "struct C" + std::to_string(i) + " {";
  ns += "void leaf();";
  for (int i = 0; i < 400; ++i) ns += "};";
  for (int i = 0; i < 400; ++i) ns += "}";
  const FileExtraction fx = extract("cpp", ns);
  ASSERT_EQ(fx.callables.size(), 1u);
  std::string want;
  for (int i = 0; i < 400; ++i) want += "n" + std::to_string(i) + "::";
  for (int i = 0; i < 400; ++i) want += "C" + std::to_string(i) + "::";
  EXPECT_EQ(fx.callables[0].qualified_name, want + "leaf");
}

// A long method chain: every call's callee holds the calls before it, so looking for a
// member-pointer operator in each callee must not walk the whole chain again; a chain
// through `->*` is still read as one.
TEST(CFamilyPlugins, LongMethodChainsAreReadOnce) {
  std::string src = "void f(Builder b) {\n  b";
  for (int i = 0; i < 20000; ++i) src += ".next()";
  src += ";\n}\nvoid g(T* p, void (T::*m)()) { (p->*m)(); }\n";
  const FileExtraction fx = extract("cpp", src);
  ASSERT_EQ(fx.calls.size(), 20001u);
  EXPECT_EQ(fx.calls.front().callee, "next");
  EXPECT_EQ(fx.calls.back().callee, "->*");
  EXPECT_EQ(fx.calls.back().receiver, "m");
}

TEST(CFamilyPlugins, GeneratedFiveMegabyteFiles) {
  struct Case {
    std::string_view id;
    std::string (*unit)(const std::string& k);
    std::size_t callables_per_unit;
    std::size_t calls_per_unit;
  };
  const Case cases[] = {
      {"c",
       [](const std::string& k) {
         return "#include \"gen" + k + ".h\"\nint f" + k + "(int a);\nint f" + k + "(int a) {\n  if (a) return g" + k +
                "(a);\n  return s.put(a);\n}\n";
       },
       2, 2},
      {"cpp",
       [](const std::string& k) {
         return "namespace ns" + k + " {\nclass W" + k + " : public Base {\n public:\n  virtual void draw() const;\n};\n" +
                "void W" + k + "::draw() const { w.paint(); new W" + k + "(); }\n}\n";
       },
       2, 2},
      {"objc",
       [](const std::string& k) {
         return "@implementation C" + k + "\n- (void)run:(id)x with:(int)y { [self go:x]; [x stop]; }\n@end\n";
       },
       1, 2},
  };
  for (const Case& c : cases) {
    std::string src;
    std::size_t n = 0;
    while (src.size() < 5u * (1u << 20)) src += c.unit(std::to_string(n++));
    const FileExtraction fx = extract(c.id, src);
    EXPECT_EQ(fx.callables.size(), c.callables_per_unit * n) << c.id;
    EXPECT_EQ(fx.calls.size(), c.calls_per_unit * n) << c.id;
  }
}

}  // namespace
}  // namespace qov
