// The Java plugin's extract operation where a corpus case cannot show it: registrar captures
// under a configured name, generated and malformed inputs. Its facts on small sources are the
// corpus under tests/fixtures/plugins/java.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {


FileExtraction extract(const std::string& source, const NameSet& registrars = {}) {
  return testing::extract_with("java", "java", source, {.path = "m.java", .file = FileId{0}, .registrars = &registrars});
}

std::vector<std::string> call_texts(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const CallSite& c : fx.calls) {
    const std::string kind = c.receiver == kValueRefMarker ? "value:" : c.receiver == kStringRefMarker ? "string:" : "";
    out.push_back(kind + (kind.empty() && !c.receiver.empty() ? c.receiver + "." : "") + c.callee +
                  (c.consumer.empty() ? "" : " <- " + c.consumer));
  }
  return out;
}

TEST(JavaPlugin, RegistrarArgumentsFollowTheirCall) {
  const NameSet names{"register"};
  const FileExtraction fx = extract(
      "class App {\n  void wire(Router router) {\n    router.register(\"/users\", handler);\n"
      "    other(\"listUsers\", h);\n    router.register(\"listUsers\");\n  }\n}\n",
      names);
  // The references in a registrar's arguments come right after its call site and name it as
  // consumer; a call of another name captures nothing.
  const std::vector<std::string> expected = {
      "router.register", "value:handler <- router.register", "other", "router.register",
      "string:listUsers <- router.register"};
  EXPECT_EQ(call_texts(fx), expected);
}

TEST(JavaPlugin, RobustInput) {
  // A syntax error still yields what the parser recovered.
  const FileExtraction broken = extract("package p;\nclass A {\n  void ok() { run(); }\n  void bad( {\n}\n");
  ASSERT_FALSE(broken.callables.empty());
  EXPECT_EQ(broken.callables[0].qualified_name, "p.A.ok");

  // Bytes that are not valid UTF-8 end a name where the parser ends it, and a declaration
  // whose text holds them has an empty signature; the rest of the file is unaffected.
  const FileExtraction bad = extract("package caf\xe9;\nclass A {\n  void n\xff() {}\n  void good() { go(); }\n}\n");
  ASSERT_EQ(bad.callables.size(), 2u);
  EXPECT_EQ(bad.callables[0].qualified_name, "caf.A.n");
  EXPECT_EQ(bad.callables[0].signature, "");
  EXPECT_EQ(bad.callables[1].qualified_name, "caf.A.good");
  EXPECT_EQ(bad.callables[1].signature, "void good()");
  ASSERT_EQ(bad.calls.size(), 1u);
  EXPECT_EQ(bad.calls[0].callee, "go");

  // Deep nesting costs no call stack: 300 nested classes and a 20,000-deep call argument.
  std::string deep = "class T {\n";
  for (int i = 0; i < 300; ++i) deep += "class N" + std::to_string(i) + " {\n";
  deep += "void m() { x = ";
  deep += testing::nested("f(", 20000, "1", ")");
  deep += "; }\n";
  for (int i = 0; i < 301; ++i) deep += "}\n";
  const FileExtraction nested = extract(deep);
  ASSERT_EQ(nested.callables.size(), 1u);
  EXPECT_TRUE(nested.callables[0].qualified_name.starts_with("T.N0.N1."));
  EXPECT_TRUE(nested.callables[0].qualified_name.ends_with(".N299.m"));
  EXPECT_EQ(nested.calls.size(), 20000u);

  // A generated file of about 1 MB.
  std::string big = "package gen;\nimport java.util.List;\n";
  int n = 0;
  while (big.size() < (1u << 20)) {
    big += "class C" + std::to_string(n) + " extends Base {\n  public C" + std::to_string(n) +
           "() {}\n  static int m(int a) { Model x = new Model(); return helper(a, " + std::to_string(n) +
           "); }\n}\n";
    ++n;
  }
  const FileExtraction large = extract(big);
  EXPECT_EQ(large.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(large.calls.size(), static_cast<std::size_t>(2 * n));  // new Model() and helper(...)
  EXPECT_EQ(large.type_bindings.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(large.callables.back().qualified_name, "gen.C" + std::to_string(n - 1) + ".m");
}

}  // namespace
}  // namespace qov
