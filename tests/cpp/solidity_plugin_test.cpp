// The Solidity plugin's extract operation on malformed, non-UTF-8, deeply nested and
// generated inputs. Its facts on small sources are the corpus under
// tests/fixtures/plugins/solidity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source) {
  return testing::extract_with("solidity", "solidity", source, {.path = "m.sol", .file = FileId{0}, .dead_code = true});
}

using testing::qualified_names;

TEST(SolidityPlugin, RobustInput) {
  // A syntax error keeps what the parser recovered, and the scope closes with its contract.
  const FileExtraction broken = extract(
      "contract A {\n  function ok() public { run(); }\n  function bad( public {\n}\n"
      "contract B {\n  function later() external {}\n}\nfunction free() {}\n");
  const std::vector<std::string> names = qualified_names(broken);
  EXPECT_TRUE(testing::contains(names, "A.ok"));
  EXPECT_EQ(names.back(), "free");

  // Texts that are not valid UTF-8 read as empty: a function whose text holds a stray byte
  // keeps its name but has no signature, an import path that holds one records nothing.
  // (The parser never puts a stray byte inside an identifier: it ends the name there.)
  const FileExtraction bad = extract(
      "contract Caf\xe9 {\n  function g() public {}\n}\ncontract T {\n"
      "  function good() public { go(\"\xff\"); }\n}\nimport \"./caf\xe9.sol\";\n");
  EXPECT_EQ(qualified_names(bad), (std::vector<std::string>{"Caf.g", "T.good"}));
  EXPECT_EQ(bad.callables[0].signature, "function g() public");
  EXPECT_EQ(bad.callables[1].signature, "");
  EXPECT_EQ(bad.callables[1].visibility, "public");
  ASSERT_EQ(bad.calls.size(), 1u);
  EXPECT_EQ(bad.calls[0].callee, "go");
  EXPECT_TRUE(bad.imports.empty());

  // Deep nesting costs no call stack: a 20,000-deep call and 2,000 nested blocks.
  std::string deep = "contract D {\n  function f() public {\n    x = ";
  deep += testing::nested("f(", 20000, "1", ")");
  deep += ";\n";
  deep += testing::nested("{\n", 2000, "inner();\n", "}\n");
  deep += "  }\n}\n";
  const FileExtraction nested = extract(deep);
  EXPECT_EQ(qualified_names(nested), (std::vector<std::string>{"D.f"}));
  EXPECT_EQ(nested.calls.size(), 20001u);
  EXPECT_EQ(nested.calls.back().callee, "inner");

  // A generated file of about 1 MB.
  std::string big = "pragma solidity ^0.8.0;\nimport \"./Base.sol\";\n";
  int n = 0;
  while (big.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    big += "contract C" + k + " is Base {\n  constructor() { init(" + k + "); }\n" +
           "  function get(uint a) external view returns (uint) {\n    return store.read(a) + helper(a);\n  }\n}\n";
    ++n;
  }
  const FileExtraction large = extract(big);
  ASSERT_EQ(large.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(large.callables.back().qualified_name, "C" + std::to_string(n - 1) + ".get");
  EXPECT_EQ(large.calls.size(), static_cast<std::size_t>(3 * n));
  EXPECT_EQ(large.imports.size(), 1u);
  EXPECT_TRUE(large.unreachable.empty());
}

}  // namespace
}  // namespace qov
