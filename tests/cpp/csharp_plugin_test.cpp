// The C# plugin's extract operation where a corpus case cannot show it: registrar names
// from the run's configuration, malformed, generated, deeply nested and non-UTF-8 inputs.
// Its facts on small sources are the corpus under tests/fixtures/plugins/csharp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source, const NameSet& registrars = {}) {
  return testing::extract_with("csharp", "c_sharp", source,
                               {.path = "m.cs", .file = FileId{7}, .registrars = &registrars, .dead_code = true});
}

using testing::qualified_names;

std::vector<std::string> callees(const FileExtraction& fx) { return testing::direct_calls(fx); }

TEST(CSharpPlugin, NoTreeGivesTheEmptyRecord) {
  testing::expect_empty_record_without_tree("csharp", "a/b.cs", "class C {}\n");
}

// A registrar named only by the run's configuration captures the handler it is given;
// without it the call is only a call. Dead-code runs add no pass.
TEST(CSharpPlugin, ConfiguredRegistrarNamesCaptureHandlers) {
  const std::string src = "class C { void F() { bus.Subscribe(\"orders\", OnOrder); } }\n";
  const FileExtraction plain = extract(src);
  EXPECT_EQ(callees(plain), (std::vector<std::string>{"bus.Subscribe"}));
  EXPECT_EQ(plain.calls.size(), 1u);
  EXPECT_TRUE(plain.unreachable.empty());
  EXPECT_TRUE(plain.dynamic_uses.empty());

  const FileExtraction configured = extract(src, NameSet{"subscribe"});
  const auto ref = std::find_if(configured.calls.begin(), configured.calls.end(),
                                [](const CallSite& c) { return c.is_reference(); });
  ASSERT_NE(ref, configured.calls.end());
  EXPECT_EQ(ref->callee, "OnOrder");
  EXPECT_EQ(ref->consumer, "bus.Subscribe");
}

TEST(CSharpPlugin, SyntaxErrorsKeepTheWellFormedParts) {
  const FileExtraction fx = extract(
      "namespace N {\nclass A {\n  public void Ok() { Run(); }\n  public void Broken( { var x = ; }\n}\n"
      "class B { void Later() { Helper.Go(1); } }\n}\n");
  const std::vector<std::string> names = qualified_names(fx);
  // Recovery may close the namespace early; the methods themselves are kept.
  EXPECT_TRUE(testing::contains(names, "N.A.Ok")) << ::testing::PrintToString(names);
  EXPECT_TRUE(names.back().ends_with("B.Later")) << ::testing::PrintToString(names);
  const std::vector<std::string> calls = callees(fx);
  EXPECT_TRUE(testing::contains(calls, "Run")) << ::testing::PrintToString(calls);
  EXPECT_TRUE(testing::contains(calls, "Helper.Go")) << ::testing::PrintToString(calls);
}

// A file-scoped namespace inside a broken type body qualifies nothing and leaves every
// scope balanced: the class after the body is back at the top.
TEST(CSharpPlugin, StrayFileScopedNamespaceKeepsScopesBalanced) {
  const FileExtraction fx = extract("class A {\n  namespace X;\n  void M() {}\n}\nclass B { void N() {} }\n");
  const std::vector<std::string> names = qualified_names(fx);
  EXPECT_TRUE(testing::contains(names, "B.N")) << ::testing::PrintToString(names);
  for (const std::string& n : names) EXPECT_EQ(n.find("X."), std::string::npos) << n;
}

TEST(CSharpPlugin, NonUtf8BytesLoseNothingElse) {
  const FileExtraction fx = extract(
      "using Caf\xe9;\nusing Ok;\nnamespace Caf\xe9 {\nclass C {\n  void M\xe9() {}\n  void G() { caf\xe9(); Fine(); }\n}\n}\n");
  // The parser ends a name at the stray byte; a declaration holding it keeps an empty
  // signature; an unreadable using directive is no import.
  EXPECT_EQ(qualified_names(fx), (std::vector<std::string>{"Caf.C.M", "Caf.C.G"}));
  EXPECT_EQ(fx.callables[0].signature, "");
  EXPECT_EQ(fx.callables[0].vis, Visibility::Private);
  ASSERT_EQ(fx.imports.size(), 1u);
  EXPECT_EQ(fx.imports[0].target, "Ok");
  const std::vector<std::string> calls = callees(fx);
  EXPECT_TRUE(testing::contains(calls, "Fine")) << ::testing::PrintToString(calls);
}

TEST(CSharpPlugin, DeepNestingCostsNoCallStack) {
  std::string src = "class K {\n  void M() {\n    var x = ";
  src += testing::nested("F(", 20000, "1", ")");
  src += ";\n";
  src += testing::nested("{\n", 2000, "Deep();\n", "}\n");
  src += "  }\n}\nclass After { void A() {} }\n";
  const FileExtraction fx = extract(src);
  EXPECT_EQ(qualified_names(fx), (std::vector<std::string>{"K.M", "After.A"}));
  EXPECT_EQ(fx.calls.size(), 20001u);
  EXPECT_EQ(fx.calls.back().callee, "Deep");
}

TEST(CSharpPlugin, GeneratedMegabyteFile) {
  std::string src = "using System;\n\nnamespace Gen;\n\n";
  int n = 0;
  while (src.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    src += "public class C" + k + " : Base, IThing\n{\n    public int Value { get; set; }\n" +
           "    public string Get(int a)\n    {\n        var s = new Store(a);\n        return Helper" + k +
           "(s) + Util.Fmt(a);\n    }\n}\n\n";
    ++n;
  }
  const FileExtraction fx = extract(src);
  ASSERT_EQ(fx.callables.size(), static_cast<std::size_t>(3 * n));
  EXPECT_EQ(fx.callables[0].qualified_name, "Gen.C0.get");
  EXPECT_EQ(fx.callables[2].qualified_name, "Gen.C0.Get");
  EXPECT_EQ(fx.callables[2].implemented_traits, (std::vector<std::string>{"Base", "IThing"}));
  EXPECT_EQ(fx.callables.back().qualified_name, "Gen.C" + std::to_string(n - 1) + ".Get");
  EXPECT_EQ(fx.calls.size(), static_cast<std::size_t>(3 * n));  // `new Store` is a call too
  EXPECT_EQ(fx.type_bindings.size(), static_cast<std::size_t>(2 * n));  // `Value` (an Int32) and `s`
  EXPECT_EQ(fx.imports.size(), 1u);
}

}  // namespace
}  // namespace qov
