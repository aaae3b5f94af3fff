// Dynamic-use detection on real parse trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins/dynuse.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;

// Holds name and callee without line or byte, so a table row states what is found and leaves
// positions to the tests that check them. EXPECT_EQ on vectors uses the defaulted equality, so
// order counts too.
struct Use {
  std::string name;
  std::string callee;
  bool operator==(const Use&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Use& u) { return os << u.callee << "(" << u.name << ")"; }

// The grammar picks the parser and the language picks the name rules. They are separate so that a
// tree parsed as tsx can be searched with the typescript row. Use owns its strings, so the result
// outlives the tree, which is deleted when p leaves scope.
std::vector<Use> uses_of(const char* grammar, const std::string& source, const char* language) {
  const Parsed p(grammar, source);
  std::vector<Use> out;
  for (const DynamicUse& u : find_dynamic_uses(p.tree(), p.source(), language)) out.push_back({u.name, u.callee});
  return out;
}

TEST(PluginHelpersDynamicUses, GetattrRecordsTheStringArgument) {
  const std::string source = "x = 1\ngetattr(obj, \"handler\")\n";
  const Parsed p("python", source);
  const auto uses = find_dynamic_uses(p.tree(), p.source(), "python");
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].name, "handler");
  EXPECT_EQ(uses[0].callee, "getattr");
  EXPECT_EQ(uses[0].line, 2u);
  // The byte is that of the literal's opening quote, not of the call: 6 bytes for the first line
  // plus 13 for the text up to the quote give 19.
  EXPECT_EQ(uses[0].byte, source.find("\"handler\""));
}

TEST(PluginHelpersDynamicUses, ExampleTable) {
  // Pins the length limit: a name of 128 bytes is recorded, while the row that adds one more k,
  // 129 bytes, gives nothing.
  const std::string k128(128, 'k');
  const struct {
    const char* grammar;
    std::string source;
    const char* language;
    // A dotted string is cut to its last part, so 'pkg.sub.mod' gives mod, and 'pkg.' gives an
    // empty name that is still recorded.
    std::vector<Use> expected;
  } cases[] = {
      {"python", "importlib.import_module('pkg.sub.mod')\n", "python", {{"mod", "import_module"}}},
      {"python", "setattr(o, 'a', 'b')\n", "python", {{"a", "setattr"}, {"b", "setattr"}}},
      {"python", "getattr(o, 'pkg.')\n", "python", {{"", "getattr"}}},
      {"python", "getattr(o, '9lives')\ngetattr(o, 'a-b')\ngetattr(o, 'a b')\n", "python", {}},
      {"python", "getattr(o, '" + k128 + "')\n", "python", {{k128, "getattr"}}},
      {"python", "getattr(o, '" + k128 + "k')\n", "python", {}},
      {"python", "getattr(o, '\xC3\xA9t\xC3\xA9_2')\n", "python", {{"\xC3\xA9t\xC3\xA9_2", "getattr"}}},
      {"python", "getattr(o, 'bad\xFF')\n", "python", {}},
      {"python", "open('file')\n", "python", {}},
      {"javascript", "const _ = require('lodash');", "javascript", {{"lodash", "require"}}},
      {"javascript", "require('./util');", "javascript", {}},
      {"javascript", "require(`lodash`);", "javascript", {}},
      {"javascript", "importScripts('worker');", "typescript", {}},
      {"tsx", "importScripts('worker'); require('x');", "typescript", {{"x", "require"}}},
      {"go", "package p\nfunc f() { reflect.ValueOf(x).Elem().MethodByName(\"Run\") }\n", "go", {{"Run", "MethodByName"}}},
      {"go", "package p\nfunc f() { v.MethodByName(`Run`) }\n", "go", {}},
      // Java's calls are method_invocation nodes that name their method in "name".
      {"java", "class A { void f() throws Exception { Class.forName(\"a.Foo\").getMethod(\"run\"); } }", "java",
       {{"Foo", "forName"}, {"run", "getMethod"}}},
      // No row for the language: nothing, whatever the tree holds.
      {"python", "getattr(o, 'x')\n", "csharp-unknown", {}},
      {"python", "getattr(o, 'x')\n", "rust", {}},
      // Nested calls: each literal once, sorted by position.
      {"python", "getattr(getattr(o, 'a'), 'b')\n", "python", {{"a", "getattr"}, {"b", "getattr"}}},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(uses_of(tc.grammar, tc.source, tc.language), tc.expected) << tc.grammar << ": " << tc.source;
  }
}

TEST(PluginHelpersDynamicUses, SortedByPosition) {
  // The names run z, a, z, so a sort by name would fail the byte checks below, and the repeated z
  // must survive as a use of its own.
  const std::string source = "getattr(o, 'z')\ngetattr(o, 'a')\nhasattr(o, \"z\")\n";
  const Parsed p("python", source);
  const auto uses = find_dynamic_uses(p.tree(), p.source(), "python");
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_LT(uses[0].byte, uses[1].byte);
  EXPECT_LT(uses[1].byte, uses[2].byte);
  EXPECT_EQ(uses[2].callee, "hasattr");
}

TEST(PluginHelpersDynamicUses, CallWithoutArgumentsFieldGivesNothing) {
  // Solidity calls carry their arguments without a field name.
  const Parsed p("solidity", "contract C { function f() public { getattr(\"x\"); } }");
  // Without this check the next one could pass merely because the snippet held no call at all.
  EXPECT_FALSE(p.all("call_expression").empty());
  EXPECT_TRUE(find_dynamic_uses(p.tree(), p.source(), "python").empty());
}

TEST(PluginHelpersDynamicUses, TableRows) {
  const auto table = reflective_function_table();
  // Must stop the test on a mismatch: the loop runs to table.size() and indexes two arrays of
  // eight entries. Row order is pinned along with the count.
  ASSERT_EQ(table.size(), 8u);
  const char* languages[] = {"python", "ruby", "java", "csharp", "javascript", "typescript", "php", "go"};
  const std::size_t sizes[] = {5, 5, 4, 4, 2, 1, 3, 2};
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].language, languages[i]);
    EXPECT_EQ(table[i].names.size(), sizes[i]) << languages[i];
  }
}

}  // namespace
}  // namespace qov
