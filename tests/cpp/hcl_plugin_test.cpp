// The HCL plugin's extract operation on malformed, non-UTF-8, deeply nested and generated
// inputs. Its facts on small sources are the corpus under tests/fixtures/plugins/hcl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source) {
  return testing::extract_with("hcl", "hcl", source, {.path = "main.tf", .file = FileId{0}, .dead_code = true});
}

using testing::qualified_names;

TEST(HclPlugin, RobustInput) {
  // A syntax error keeps the blocks and calls the parser recovered, after it too.
  const FileExtraction broken = extract(
      "resource \"a\" \"ok\" {\n  x = max(1, 2)\n}\nresource \"b\" \"bad\" {\n  y = 1 +\n}\n"
      "module \"later\" {\n  z = min(3)\n}\n");
  EXPECT_EQ(qualified_names(broken),
            (std::vector<std::string>{"resource::a::ok", "resource::b::bad", "module::later"}));
  ASSERT_EQ(broken.calls.size(), 2u);
  EXPECT_EQ(broken.calls[1].callee, "min");

  // A label that is not valid UTF-8 reads as empty and is skipped like an empty label; the
  // block's own text is no text, so its signature is empty; its call still counts.
  const FileExtraction bad = extract("resource \"caf\xe9\" \"web\" {\n  b = ok(\"\xff\")\n}\n");
  EXPECT_EQ(qualified_names(bad), (std::vector<std::string>{"resource::web"}));
  EXPECT_EQ(bad.callables[0].signature, "");
  ASSERT_EQ(bad.calls.size(), 1u);
  EXPECT_EQ(bad.calls[0].callee, "ok");

  // Deep nesting costs no call stack: 3,000 nested blocks and a 20,000-deep call.
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "b \"n" + std::to_string(i) + "\" {\n";
  deep += "x = ";
  deep += testing::nested("f(", 20000, "1", ")");
  deep += "\n";
  for (int i = 0; i < 3000; ++i) deep += "}\n";
  const FileExtraction nested = extract(deep);
  ASSERT_EQ(nested.callables.size(), 3000u);
  // Enclosing blocks do not qualify nested ones.
  EXPECT_EQ(nested.callables.back().qualified_name, "b::n2999");
  EXPECT_EQ(nested.calls.size(), 20000u);

  // A generated file of about 1 MB.
  std::string big;
  int n = 0;
  while (big.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    big += "resource \"aws_instance\" \"web" + k + "\" {\n  ami  = lookup(var.amis, \"" + k +
           "\")\n  tags = merge(local.tags, { Name = format(\"web-%s\", var.env) })\n  lifecycle {\n"
           "    create_before_destroy = true\n  }\n}\n";
    ++n;
  }
  const FileExtraction large = extract(big);
  ASSERT_EQ(large.callables.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(large.callables.back().qualified_name, "resource::aws_instance::web" + std::to_string(n - 1));
  EXPECT_EQ(large.calls.size(), static_cast<std::size_t>(3 * n));
  EXPECT_TRUE(large.imports.empty());
  EXPECT_TRUE(large.unreachable.empty());
}

}  // namespace
}  // namespace qov
