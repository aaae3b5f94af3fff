// The Go plugin's extract operation where a corpus case cannot show it: registrar names
// from the run's configuration, malformed, generated, deeply nested and non-UTF-8 inputs.
// Its facts on small sources are the corpus under tests/fixtures/plugins/go.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source, const NameSet& registrars = {}, std::string path = "m.go") {
  return testing::extract_with("go", "go", source, {.path = std::move(path), .file = FileId{7}, .registrars = &registrars});
}

using testing::qualified_names;

std::vector<std::string> callees(const FileExtraction& fx) { return testing::direct_calls(fx); }

TEST(GoPlugin, NoTreeGivesTheEmptyRecord) {
  testing::expect_empty_record_without_tree("go", "a/b.go", "package b\n");
}

// A registrar named only by the run's configuration (lower-cased whole) synthesizes the
// inline handler too; without it the same call is an ordinary call.
TEST(GoPlugin, ConfiguredRegistrarNamesSynthesizeHandlers) {
  const std::string src = "package p\nfunc f() {\n\tq.Subscribe(\"topic\", func(m Msg) { ack(m) })\n}\n";
  const FileExtraction plain = extract(src);
  EXPECT_EQ(qualified_names(plain), (std::vector<std::string>{"p.f"}));
  EXPECT_EQ(callees(plain), (std::vector<std::string>{"q.Subscribe", "ack"}));

  const FileExtraction configured = extract(src, NameSet{"subscribe"});
  EXPECT_EQ(qualified_names(configured), (std::vector<std::string>{"p.f", "p.handler_at_3"}));
  const auto ref = std::find_if(configured.calls.begin(), configured.calls.end(), [](const CallSite& c) {
    return c.receiver == kValueRefMarker && c.callee == "handler_at_3";
  });
  ASSERT_NE(ref, configured.calls.end());
  EXPECT_EQ(ref->consumer, "q.Subscribe");
  EXPECT_EQ(ref->string_hint, "topic");
  // The call inside the handler comes after the handler's own facts.
  EXPECT_EQ(configured.calls.back().callee, "ack");
}

TEST(GoPlugin, SyntaxErrorsKeepTheWellFormedParts) {
  const FileExtraction fx = extract(
      "package p\n\nfunc ok() { run() }\n\nfunc broken( {\n\tx := \n}\n\nfunc (s *S) Later() { s.do() }\n");
  const std::vector<std::string> names = qualified_names(fx);
  EXPECT_TRUE(testing::contains(names, "p.ok"));
  EXPECT_TRUE(testing::contains(names, "p.S.Later"));
  const std::vector<std::string> calls = callees(fx);
  EXPECT_TRUE(testing::contains(calls, "run"));
  EXPECT_TRUE(testing::contains(calls, "s.do"));
  ASSERT_FALSE(fx.imports.empty());
  EXPECT_EQ(fx.imports[0].kind, "package-root");
}

// Text that is not valid UTF-8 reads as empty: the fact it names keeps an empty text, and
// nothing else of the file is lost. (The parser never puts a stray byte inside an
// identifier: it ends the name or breaks the construct around it.)
TEST(GoPlugin, NonUtf8BytesLoseNothingElse) {
  struct Case {
    std::string source;
    std::string path;
    std::vector<std::string> names;
    std::string package;
  } cases[] = {
      // The stray byte breaks the package clause: the file stem names the package.
      {"package caf\xe9\nfunc F() {}\n", "shop.go", {"shop.F"}, "shop"},
      // A stem that is not valid UTF-8 gives "main".
      {"func F() {}\n", "caf\xe9.go", {"main.F"}, "main"},
      {"package p\nfunc (s *T\xe9) M() {}\nfunc G() {}\n", "m.go", {"p.T.M", "p.G"}, "p"},
  };
  for (const Case& c : cases) {
    const FileExtraction fx = extract(c.source, {}, c.path);
    EXPECT_EQ(qualified_names(fx), c.names) << c.path;
    ASSERT_FALSE(fx.imports.empty());
    EXPECT_EQ(fx.imports[0].target, c.package) << c.path;
  }

  // A declaration, an import path and a call holding the byte: the signature and the target
  // are empty, the import is still recorded, the calls around it stay.
  const FileExtraction fx = extract("package p\nimport \"caf\xe9\"\nfunc F() {\n\tcaf\xe9()\n\tok()\n}\nfunc G() {}\n");
  ASSERT_EQ(fx.imports.size(), 2u);
  EXPECT_EQ(fx.imports[1].kind, "import");
  EXPECT_EQ(fx.imports[1].target, "");
  ASSERT_EQ(qualified_names(fx), (std::vector<std::string>{"p.F", "p.G"}));
  EXPECT_EQ(fx.callables[0].signature, "");
  EXPECT_EQ(fx.callables[1].signature, "func G()");
  EXPECT_EQ(callees(fx), (std::vector<std::string>{"caf", "ok"}));
}

TEST(GoPlugin, DeepNestingCostsNoCallStack) {
  std::string src = "package p\nfunc F() {\n\tx := ";
  src += testing::nested("f(", 20000, "1", ")");
  src += "\n";
  src += testing::nested("{\n", 2000, "inner := func() { deep() }\n", "}\n");
  src += "}\n";
  const FileExtraction fx = extract(src);
  EXPECT_EQ(qualified_names(fx), (std::vector<std::string>{"p.F", "p.inner"}));
  EXPECT_EQ(fx.calls.size(), 20001u);
  EXPECT_EQ(fx.calls.back().callee, "deep");
}

TEST(GoPlugin, GeneratedMegabyteFile) {
  std::string src = "package gen\n\nimport \"fmt\"\n\n";
  int n = 0;
  while (src.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    src += "type T" + k + " struct{ v int }\n\nfunc (t *T" + k + ") Get(a, b int) int {\n\tsrv := NewServer(a)\n" +
           "\tfmt.Println(srv, b)\n\treturn t.v\n}\n\nfunc TestX" + k + "(t *testing.T) { helper" + k + "() }\n\n";
    ++n;
  }
  const FileExtraction fx = extract(src);
  ASSERT_EQ(fx.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(fx.callables[0].qualified_name, "gen.T0.Get");
  EXPECT_EQ(fx.callables[1].test_role, TestRole::Case);
  EXPECT_EQ(fx.callables.back().qualified_name, "gen.TestX" + std::to_string(n - 1));
  EXPECT_EQ(fx.calls.size(), static_cast<std::size_t>(3 * n));
  EXPECT_EQ(fx.type_bindings.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(fx.imports.size(), 2u);
}

}  // namespace
}  // namespace qov
