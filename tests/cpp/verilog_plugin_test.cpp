// The Verilog plugin's extract operation on malformed, non-UTF-8, deeply nested and generated
// inputs. Its facts on small sources are the corpus under tests/fixtures/plugins/verilog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source) {
  return testing::extract_with("verilog", "verilog", source, {.path = "m.v", .file = FileId{0}, .dead_code = true});
}

using testing::qualified_names;

TEST(VerilogPlugin, RobustInput) {
  // A syntax error keeps the modules the parser recovered.
  const FileExtraction broken =
      extract("module ok;\n  sub u1();\nendmodule\nmodule bad(;\n  wire = ;\nendmodule\nmodule later;\nendmodule\n");
  const std::vector<std::string> names = qualified_names(broken);
  EXPECT_TRUE(testing::contains(names, "ok"));
  EXPECT_TRUE(testing::contains(names, "later"));

  // Texts that are not valid UTF-8 read as empty: a module whose text holds a stray byte
  // keeps its name but has no signature; the calls in it still count. (The parser never
  // puts a stray byte inside an identifier: it ends the name there.)
  const FileExtraction bad = extract(
      "module caf\xe9;\n  function integer f(input integer a);\n    f = a;\n  endfunction\nendmodule\n"
      "module good;\n  initial $display(\"\xff\");\nendmodule\n");
  EXPECT_EQ(qualified_names(bad), (std::vector<std::string>{"caf", "caf.f", "good"}));
  EXPECT_EQ(bad.callables[1].signature, "function integer f(input integer a); f = a; endfunction");
  EXPECT_EQ(bad.callables[2].signature, "");
  ASSERT_EQ(bad.calls.size(), 1u);
  EXPECT_EQ(bad.calls[0].callee, "$display");

  // Deep nesting costs no call stack: 2,000 nested begin-end blocks around a system call.
  std::string deep = "module d;\n  initial\n";
  deep += testing::nested("begin\n", 2000, "$finish;\n", "end\n");
  deep += "endmodule\n";
  const FileExtraction nested = extract(deep);
  EXPECT_EQ(qualified_names(nested), (std::vector<std::string>{"d"}));
  ASSERT_EQ(nested.calls.size(), 1u);
  EXPECT_EQ(nested.calls[0].callee, "$finish");

  // A generated file of about 1 MB.
  std::string big;
  int n = 0;
  while (big.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    big += "module m" + k + "(input clk);\n  counter u" + k + "(.clk(clk));\n" +
           "  function integer add(input integer a);\n    add = a + 1;\n  endfunction\n" +
           "  initial $display(\"" + k + "\");\nendmodule\n";
    ++n;
  }
  const FileExtraction large = extract(big);
  ASSERT_EQ(large.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(large.callables.back().qualified_name, "m" + std::to_string(n - 1) + ".add");
  EXPECT_EQ(large.calls.size(), static_cast<std::size_t>(2 * n));
  EXPECT_TRUE(large.imports.empty());
}

}  // namespace
}  // namespace qov
