// The VHDL plugin's extract operation on malformed, non-UTF-8, deeply nested and generated
// inputs. Its facts on small sources are the corpus under tests/fixtures/plugins/vhdl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source) {
  return testing::extract_with("vhdl", "vhdl", source, {.path = "m.vhd", .file = FileId{0}, .dead_code = true});
}

using testing::qualified_names;

TEST(VhdlPlugin, RobustInput) {
  // A syntax error keeps the units the parser recovered.
  const FileExtraction broken = extract(
      "entity ok is\nend entity;\narchitecture a of ok is\nbegin\n  x <= ;\nend architecture;\n"
      "entity later is\nend entity;\n");
  const std::vector<std::string> names = qualified_names(broken);
  EXPECT_TRUE(testing::contains(names, "ok"));
  EXPECT_TRUE(testing::contains(names, "later"));

  // Texts that are not valid UTF-8 read as empty: a library list holding a stray byte is no
  // text, so the clause names no library; an architecture whose text holds one keeps its
  // name (the parser ends an identifier at the byte) but has no signature.
  const FileExtraction bad = extract(
      "library caf\xe9, ieee;\narchitecture caf\xe9 of e is\n  procedure p is\n  begin\n  end procedure;\n"
      "begin\nend architecture;\nentity good is\nend entity;\n");
  EXPECT_EQ(qualified_names(bad), (std::vector<std::string>{"caf", "caf.p", "good"}));
  EXPECT_EQ(bad.callables[0].signature, "");
  EXPECT_EQ(bad.callables[1].signature, "procedure p is begin end procedure;");
  EXPECT_TRUE(bad.imports.empty());
  ASSERT_EQ(bad.calls.size(), 1u);
  EXPECT_EQ(bad.calls[0].callee, "e");

  // Deep nesting costs no call stack: 1,000 nested if statements in a process.
  std::string deep = "architecture rtl of d is\n  procedure p is\n  begin\n";
  deep += testing::nested("if x then\n", 1000, "null;\n", "end if;\n");
  deep += "  end procedure;\nbegin\nend architecture;\n";
  const FileExtraction nested = extract(deep);
  EXPECT_EQ(qualified_names(nested), (std::vector<std::string>{"rtl", "rtl.p"}));

  // A generated file of about 1 MB.
  std::string big = "library ieee;\nuse ieee.std_logic_1164.all;\n";
  int n = 0;
  while (big.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    big += "entity e" + k + " is\n  port (clk : in std_logic);\nend entity;\narchitecture rtl of e" + k +
           " is\n  function f(v : std_logic) return std_logic is\n  begin\n    return v;\n  end function;\n" +
           "begin\nend architecture;\n";
    ++n;
  }
  const FileExtraction large = extract(big);
  ASSERT_EQ(large.callables.size(), static_cast<std::size_t>(3 * n));
  EXPECT_EQ(large.callables.back().qualified_name, "rtl.f");
  EXPECT_EQ(large.calls.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(large.imports.size(), 2u);
}

}  // namespace
}  // namespace qov
