// Every helper that walks a tree, on trees tens of thousands of levels deep: no helper may
// need call stack in proportion to the depth. Run under the sanitizer build, an overflow
// shows as a crash.
#include <gtest/gtest.h>

#include <string>

#include "lang/plugins/attrs.hpp"
#include "lang/plugins/dynuse.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/unreachable.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;

constexpr int kDepth = 30000;

std::string repeat(std::string_view part, int n) {
  std::string out;
  out.reserve(part.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += part;
  return out;
}

TEST(PluginHelpersDeep, UnreachableInNestedBlocks) {
  const std::string source =
      "function f() " + repeat("{ ", kDepth) + "return; x();" + repeat(" }", kDepth) + "\n";
  const Parsed p("javascript", source);
  ASSERT_FALSE(ts_node_has_error(p.root()));
  const auto spans = unreachable_after_jump(p.tree(), kJavaScriptUnreachableConfig);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start_byte, source.find("x();"));
}

TEST(PluginHelpersDeep, PreprocessorDeepInsideNestedBlocks) {
  const std::string source = "void f() " + repeat("{ ", kDepth) + "return; x();\n#ifdef A\ny();\n#endif\n" +
                             repeat(" }", kDepth) + "\n";
  const Parsed p("c", source);
  EXPECT_TRUE(unreachable_after_jump(p.tree(), kCFamilyUnreachableConfig).empty());
}

TEST(PluginHelpersDeep, DynamicUsesInNestedParentheses) {
  const std::string source = "x = " + repeat("(", kDepth) + "getattr(o, 'deep')" + repeat(")", kDepth) + "\n";
  const Parsed p("python", source);
  const auto uses = find_dynamic_uses(p.tree(), p.source(), "python");
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].name, "deep");
}

TEST(PluginHelpersDeep, RegistrarCaptureInNestedArrays) {
  NameSet names = {"get"};
  ExtractContext ctx;
  ctx.registrar_names = &names;
  ctx.language_id = "no-builtin-rules";

  // A registrar call whose argument nests arrays deeply.
  {
    const std::string source = "app.get('/', " + repeat("[", kDepth) + "handler" + repeat("]", kDepth) + ");\n";
    const Parsed p("javascript", source);
    const TSNode call = p.find("call_expression");
    const auto sites = capture_registrar_call(ctx, call, p.source(), "app.get");
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].callee, "handler");
    EXPECT_EQ(inline_handler_route(call, p.source()), std::nullopt);
    EXPECT_EQ(inline_handler_arguments(call).size(), 0u);
  }
  // A registrar call deep inside arrays: the search for an enclosing route walks up through
  // every level to the root.
  {
    const std::string source = "outer(" + repeat("[", kDepth) + "app.get(wrap(h))" + repeat("]", kDepth) + ");\n";
    const Parsed p("javascript", source);
    const TSNode call = p.find("call_expression", 1);
    EXPECT_EQ(enclosing_string_argument(call, p.source()), "");
    EXPECT_TRUE(capture_registrar_call(ctx, call, p.source(), "app.get").empty());
  }
  // Deeply nested nested calls under a route: followed three levels, no deeper.
  {
    const std::string source = "app.get('/', " + repeat("w(", kDepth) + "h" + repeat(")", kDepth) + ");\n";
    const Parsed p("javascript", source);
    const auto sites = capture_registrar_call(ctx, p.find("call_expression"), p.source(), "app.get");
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].callee, "w");
  }
}

TEST(PluginHelpersDeep, AttributesAndBaseTypesDeepInTheTree) {
  const std::string source =
      "x = " + repeat("[", kDepth) + "0" + repeat("]", kDepth) + "\n@deco\nclass A(" + repeat("(", kDepth) + "B" +
      repeat(")", kDepth) + "):\n    pass\n";
  const Parsed p("python", source);
  const TSNode cls = p.find("class_definition");
  EXPECT_EQ(collect_attributes(p.find("decorated_definition"), p.source(), true), std::vector<std::string>{"@deco"});
  // The decorator is a preceding sibling of the class inside its decorated definition.
  EXPECT_EQ(collect_attributes(cls, p.source(), true), std::vector<std::string>{"@deco"});
  EXPECT_EQ(base_type_list(cls, p.source()), std::vector<std::string>{"B"});
  EXPECT_EQ(node_text(p.root(), p.source()).size(), source.size());
}

}  // namespace
}  // namespace qov
