// The assembly, Swift, Scala, Dart, Groovy, Zig, OCaml and F# plugins on inputs a corpus
// case cannot show: broken files, a generated megabyte, deep nesting and bytes that are not
// UTF-8. Their facts on small sources are the corpus under tests/fixtures/plugins/<id>.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

struct Lang {
  std::string id;
  std::string grammar;
  // A file with a broken definition between two sound ones, and what must survive.
  std::string broken;
  std::vector<std::string> survivors;
  // `depth` nested calls of g inside f, then a function h after them.
  std::function<std::string(int depth)> deep;
  // Whether the grammar parses that nesting: the F# grammar gives up past a few hundred
  // levels, and the nested definition becomes an error node (the one after it survives).
  bool deep_parses;
  // One unit of a generated file (k numbers it) and what each unit yields.
  std::function<std::string(int k)> unit;
  std::size_t unit_callables;
  std::size_t unit_calls;
  // A definition whose name holds a byte that is not UTF-8, between two sound ones.
  std::string non_utf8;
  std::vector<std::string> non_utf8_survivors;
};

std::string nested(std::string_view open, int depth, std::string_view close) {
  return testing::nested(open, depth, "1", close);
}

const std::vector<Lang>& languages() {
  static const std::vector<Lang> all = {
      {"asm", "asm", "ok:\n  call run\n  mov [[[ ,, ))\n  ]]] (\nlater:\n  jmp ok\n", {"ok", "later"},
       [](int d) {
         std::string s = "f:\n  mov ";
         for (int i = 0; i < d; ++i) s += "1+";
         return s + "1\n  call g\nh:\n  ret\n";
       },
       true,
       [](int k) {
         const std::string n = std::to_string(k);
         return "fn" + n + ":\n  push rbp\n  call helper" + n + "\n  jmp fn" + n + "\n  ret\n";
       },
       1, 2, "ok:\n  ret\ncaf\xe9:\n  call ok\nlater:\n  call caf\xe9\n", {"ok", "later"}},
      {"swift", "swift", "func ok() { run() }\nfunc broken( {\n  let x = \n}\nfunc later() { ok() }\n", {"ok", "later"},
       [](int d) { return "func f() { let x = " + nested("g(", d, ")") + " }\nfunc h() {}\n"; },
       true,
       [](int k) {
         const std::string n = std::to_string(k);
         return "struct S" + n + " {\n  func get" + n + "() -> Int { return helper" + n + "(a.b) }\n" +
                "  init() { setup() }\n}\n";
       },
       2, 2, "func ok() {}\nfunc caf\xe9() { run() }\nfunc later() {}\n", {"ok", "later"}},
      {"scala", "scala", "object O {\n  def ok() = run()\n  def broken( = {\n  def later() = ok()\n}\n", {"ok"},
       [](int d) { return "object O {\n  def f() = " + nested("g(", d, ")") + "\n  def h() = 1\n}\n"; },
       true,
       [](int k) {
         const std::string n = std::to_string(k);
         return "class C" + n + " extends Base {\n  def get" + n + "(a: Int): Int = helper" + n + "(a)\n" +
                "  def put" + n + "() = store.put(1)\n}\n";
       },
       2, 2, "object O {\n  def ok() = 1\n  def caf\xe9() = run()\n  def later() = 2\n}\n", {"ok", "later"}},
      {"dart", "dart", "void ok() { run(); }\nvoid broken() { var x = ; }\nvoid later() { ok(); }\n", {"ok", "later"},
       [](int d) { return "void f() { var x = " + nested("g(", d, ")") + "; }\nvoid h() {}\n"; },
       true,
       [](int k) {
         const std::string n = std::to_string(k);
         return "class C" + n + " {\n  int get" + n + "(int a) { return helper" + n + "(a); }\n" + "  void put" +
                n + "() { store.put(1); }\n}\n";
       },
       2, 2, "void ok() {}\nvoid caf\xe9() { run(); }\nvoid later() {}\n", {"ok", "later"}},
      {"groovy", "groovy", "class A {\n  void ok() { run() }\n  void broken( { def x = }\n  void later() { ok() }\n}\n",
       {"ok", "later"},
       [](int d) { return "def f() { def x = " + nested("g(", d, ")") + " }\ndef h() {}\n"; },
       true,
       [](int k) {
         const std::string n = std::to_string(k);
         return "class C" + n + " extends Base {\n  int get" + n + "(int a) { return helper" + n + "(a) }\n" +
                "  void put" + n + "() { store.put(1) }\n}\n";
       },
       2, 2, "class A {\n  void ok() {}\n  void caf\xe9() { run() }\n  void later() {}\n}\n", {"ok", "later"}},
      {"zig", "zig", "fn ok() void { run(); }\nfn broken() void { const x = ; }\nfn later() void { ok(); }\n",
       {"ok", "later"},
       [](int d) { return "fn f() void { _ = " + nested("g(", d, ")") + "; }\nfn h() void {}\n"; },
       true,
       [](int k) {
         const std::string n = std::to_string(k);
         return "const S" + n + " = struct {\n    fn get" + n + "(a: u32) u32 { return helper" + n + "(a); }\n" +
                "    fn put" + n + "(self: *S" + n + ") void { self.store.put(1); }\n};\n";
       },
       2, 2, "fn ok() void {}\nfn caf\xe9() void { run(); }\nfn later() void {}\n", {"ok", "later"}},
      {"ocaml", "ocaml", "let ok () = run ()\nlet broken = ) 1\nlet later () = ok ()\n", {"ok", "later"},
       [](int d) { return "let f () = " + nested("(g ", d, ")") + "\nlet h () = ()\n"; },
       true,
       [](int k) {
         const std::string n = std::to_string(k);
         return "let get" + n + " a = helper" + n + " a\nlet put" + n + " () = Store.put 1\n";
       },
       2, 2, "let ok () = ()\nlet caf\xe9 () = run ()\nlet later () = ()\n", {"ok", "later"}},
      {"fsharp", "fsharp", "let ok () = run ()\nlet broken = ( in\nlet later () = ok ()\n", {"ok", "later"},
       [](int d) { return "let f () = " + nested("(g ", d, ")") + "\nlet h () = ()\n"; },
       false,
       [](int k) {
         const std::string n = std::to_string(k);
         return "let get" + n + " a = helper" + n + " a\nlet put" + n + " () = Store.put 1\n";
       },
       2, 2, "let ok () = ()\nlet caf\xe9 () = run ()\nlet later () = ()\n", {"ok", "later"}},
  };
  return all;
}

FileExtraction extract(const Lang& lang, const std::string& source) {
  return testing::extract_with(lang.id, lang.grammar, source, {.path = "m", .file = FileId{5}});
}

std::vector<std::string> names(const FileExtraction& fx) { return testing::callable_names(fx); }

using testing::contains;
using testing::expect_clean_texts;

TEST(CompiledPlugins, NoTreeGivesTheEmptyRecord) {
  for (const Lang& lang : languages()) testing::expect_empty_record_without_tree(lang.id, "a/b", lang.broken);
}

TEST(CompiledPlugins, SyntaxErrorsKeepTheWellFormedParts) {
  for (const Lang& lang : languages()) {
    const FileExtraction fx = extract(lang, lang.broken);
    for (const std::string& name : lang.survivors) EXPECT_TRUE(contains(names(fx), name)) << lang.id << ": " << name;
    std::vector<std::string> callees;
    for (const CallSite& s : fx.calls) callees.push_back(s.callee);
    EXPECT_TRUE(contains(callees, "run")) << lang.id;
    expect_clean_texts(fx, lang.id);
  }
}

TEST(CompiledPlugins, DeepNestingCostsNoCallStack) {
  constexpr int kDepth = 20000;
  for (const Lang& lang : languages()) {
    const FileExtraction fx = extract(lang, lang.deep(kDepth));
    if (!lang.deep_parses) {
      EXPECT_EQ(names(fx), (std::vector<std::string>{"h"})) << lang.id;
      continue;
    }
    EXPECT_EQ(names(fx), (std::vector<std::string>{"f", "h"})) << lang.id;
    // Assembly nests no calls: its one call is the `call g` after the deep expression.
    const std::size_t expected_calls = lang.id == "asm" ? 1 : kDepth;
    EXPECT_EQ(fx.calls.size(), expected_calls) << lang.id;
  }
}

TEST(CompiledPlugins, GeneratedMegabyteFile) {
  for (const Lang& lang : languages()) {
    std::string src;
    int n = 0;
    while (src.size() < (1u << 20)) src += lang.unit(n++);
    const FileExtraction fx = extract(lang, src);
    EXPECT_EQ(fx.callables.size(), lang.unit_callables * static_cast<std::size_t>(n)) << lang.id;
    EXPECT_EQ(fx.calls.size(), lang.unit_calls * static_cast<std::size_t>(n)) << lang.id;
    ASSERT_FALSE(fx.callables.empty()) << lang.id;
    // The last unit's facts sit on the file's last lines.
    const ExtractedCallable& last = fx.callables.back();
    EXPECT_GE(last.end_line, static_cast<std::uint32_t>(std::count(src.begin(), src.end(), '\n')) - 4) << lang.id;
  }
}

TEST(CompiledPlugins, NonUtf8BytesLoseNothingElse) {
  for (const Lang& lang : languages()) {
    const FileExtraction fx = extract(lang, lang.non_utf8);
    for (const std::string& name : lang.non_utf8_survivors) {
      EXPECT_TRUE(contains(names(fx), name)) << lang.id << ": " << name;
    }
    expect_clean_texts(fx, lang.id);
  }
}

}  // namespace
}  // namespace qov
