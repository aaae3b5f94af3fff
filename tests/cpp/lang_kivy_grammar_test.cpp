/*
 * Checks the kv grammar by parsing text through the registry's "kivy" plugin and inspecting the
 * resulting tree. Fixture files and layout variants must give trees without error nodes, chosen
 * snippets must give an exact S-expression, and one test walks the tree by field name and maps
 * nodes back to source bytes. The last test feeds broken and very deep input, where getting a tree
 * at all is what counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/parser.hpp"
#include "lang_fixture.hpp"

namespace qov {
namespace {

using namespace lang_testing;

// Syntax errors do not take the failure path: they still give a tree, with error nodes in it. Null
// means that the parse itself failed, and callers check for it before they use the tree.
TreePtr parse_kv(std::string_view source) {
  auto parsed = parse_with_plugin(registry(), "kivy", source);
  if (!parsed.ok()) {
    // ADD_FAILURE records the failure and carries on, which a function with a return value needs:
    // the ASSERT macros return without one.
    ADD_FAILURE() << parsed.error().to_line();
    return nullptr;
  }
  // Moves the tree out of the result, so the caller owns it and frees it when the pointer dies.
  return std::move(parsed.value().tree);
}

TEST(KivyGrammar, CorpusParsesWithoutErrors) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(fixtures_dir() / "kivy")) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string source = read_bytes(entry.path());
    const TreePtr tree = parse_kv(source);
    ASSERT_NE(tree, nullptr);
    // Comparing with "" rather than testing a flag makes a failure print the kind and position of
    // the first bad node.
    EXPECT_EQ(first_error(tree.get()), "");
    ++files;
  }
  // An empty fixture directory would run the loop zero times and pass; the count rules that out.
  EXPECT_GE(files, 3u);
}

// Line endings and indentation styles a kv file may use.
TEST(KivyGrammar, LayoutVariants) {
  // In order: CRLF endings, tabs, blocks indented by different widths, blank and comment lines at
  // columns that match no block together with a missing final newline, continuation by backslash
  // and by open bracket, an empty file, and a file of comments and directives only. Just the
  // absence of errors is checked here; TreeShapes checks the structure.
  const std::vector<std::string_view> inputs = {
      "Button:\r\n    text: \"x\"\r\n    on_press:\r\n        root.a()\r\n",
      "Button:\n\ttext: 'x'\n\ton_press:\n\t\troot.a()\n\t\tif x:\n\t\t\troot.b()\n",
      "Button:\n  text: 'two spaces'\n  Label:\n   text: 'three'\n",
      "W:\n    a: 1\n\n   \n# comment at column 0\n    b: 2\n        # deeper comment\n    c: 3",
      "W:\n    text: 'a' + \\\n        'b'\n    size: (1,\n  2)\n",
      "",
      "# only a comment\n#:kivy 2.0\n",
  };
  for (std::string_view input : inputs) {
    SCOPED_TRACE(input);
    const TreePtr tree = parse_kv(input);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(first_error(tree.get()), "");
  }
}

// The shapes the Kivy plugin reads: rule > selector(name), widget(name), property > one
// named child (name, value | body), flat expression runs with "." punctuation and
// bracketed sub-expressions, comments and directives.
TEST(KivyGrammar, TreeShapes) {
  // `tree` holds the full expected S-expression, or the word ERROR for a source that must not
  // parse cleanly.
  struct Case {
    std::string_view source;
    std::string_view tree;
  };
  // Unnamed tokens such as the colon after a header do not appear as nodes, but `punctuation` is a
  // named node and does. Expressions stay flat: `root.go(a.b)` is identifier, punctuation,
  // identifier, then a parenthesized_expression holding `a.b`, with no call node. In a
  // python_block even `if` is an identifier, and the indented lines under it form a nested
  // python_block.
  const std::vector<Case> cases = {
      {"#:import os os\n<Login@Screen+Behavior>:\n    on_press: root.go(a.b)\n",
       "(source_file (directive) (rule (selector name: (class_name) base: (class_name) base: (class_name)) "
       "body: (block (property (value_property name: (property_name) value: (expression (identifier) "
       "(punctuation) (identifier) (parenthesized_expression (expression (identifier) (punctuation) "
       "(identifier)))))))))"},
      {"Box:\n    Label:  # a label\n        text: [1, {'k': v}]\n",
       "(source_file (widget name: (class_name) body: (block (widget name: (class_name) (comment) body: (block "
       "(property (value_property name: (property_name) value: (expression (list_expression (expression "
       "(number) (punctuation) (dictionary_expression (expression (string) (punctuation) "
       "(identifier)))))))))))))"},
      // A minus sign on any class of a rule, as the framework's style.kv writes them.
      {"<A, -B>:\n", "(source_file (rule (selector name: (class_name)) (selector name: (class_name))))"},
      // Bare names (canvas instructions, childless widgets), headers without their colon
      // before a body, template bases joined by plus signs.
      {"W:\n    canvas:\n        PushMatrix\n    CText\n        text: x\n<R@B>\n    a: 1\n[T@A+B]:\n    b: 2\n",
       "(source_file (widget name: (class_name) body: (block (property (canvas_property name: (property_name) "
       "body: (block (widget name: (class_name))))) (widget name: (class_name) body: (block (property "
       "(value_property name: (property_name) value: (expression (identifier)))))))) (rule (selector name: "
       "(class_name) base: (class_name)) body: (block (property (value_property name: (property_name) value: "
       "(expression (number)))))) (template (selector name: (class_name) base: (class_name) base: (class_name)) "
       "body: (block (property (value_property name: (property_name) value: (expression (number)))))))"},
      {"<A, B C>:\n", "ERROR"},
      {"<A,B>:\n    on_release:\n        if x:\n            app.stop()\n    -text: 'x'\n",
       "(source_file (rule (selector name: (class_name)) (selector name: (class_name)) body: (block (property "
       "(block_property name: (property_name) body: (python_block (expression (identifier) (identifier) "
       "(punctuation)) (python_block (expression (identifier) (punctuation) (identifier) "
       "(parenthesized_expression)))))) (property (value_property name: (property_name) value: (expression "
       "(string)))))))"},
      {"Widget:\n    canvas.before:\n        Color:\n            rgba: 1, 0, 0, 1\n    size_hint:\n",
       "(source_file (widget name: (class_name) body: (block (property (canvas_property name: (property_name) "
       "body: (block (widget name: (class_name) body: (block (property (value_property name: (property_name) "
       "value: (expression (number) (punctuation) (number) (punctuation) (number) (punctuation) "
       "(number))))))))) (property (block_property name: (property_name))))))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const TreePtr tree = parse_kv(c.source);
    ASSERT_NE(tree, nullptr);
    // Only the presence of an error is required, so the shape that recovery gives the tree is left
    // open.
    if (c.tree == "ERROR") {
      EXPECT_NE(first_error(tree.get()), "");
    } else {
      // Compares the entire tree, so renaming a node or field in the grammar changes these
      // strings.
      EXPECT_EQ(sexp(tree.get()), c.tree);
    }
  }
}

// Follows the path from a rule to a property's value through fields. The number after each field
// name is its length in bytes, which the runtime takes instead of looking for a terminator, so it
// must change with the name.
TEST(KivyGrammar, ReadsFieldsByName) {
  const std::string source = "<Root>:\n    Button:\n        on_press: self.parent.refresh()\n";
  const TreePtr tree = parse_kv(source);
  ASSERT_NE(tree, nullptr);
  const TSNode rule = ts_node_named_child(ts_tree_root_node(tree.get()), 0);
  const TSNode selector = ts_node_named_child(rule, 0);
  // Node positions are half-open byte ranges, so this only works on the very string that was
  // parsed.
  auto text = [&](TSNode n) {
    return source.substr(ts_node_start_byte(n), ts_node_end_byte(n) - ts_node_start_byte(n));
  };
  EXPECT_EQ(text(ts_node_child_by_field_name(selector, "name", 4)), "Root");
  const TSNode block = ts_node_child_by_field_name(rule, "body", 4);
  const TSNode widget = ts_node_named_child(block, 0);
  EXPECT_EQ(text(ts_node_child_by_field_name(widget, "name", 4)), "Button");
  const TSNode property = ts_node_named_child(ts_node_child_by_field_name(widget, "body", 4), 0);
  EXPECT_STREQ(ts_node_type(property), "property");
  // `property` is a wrapper: the name and value fields sit on its single named child, here a
  // value_property.
  const TSNode inner = ts_node_named_child(property, 0);
  EXPECT_EQ(text(ts_node_child_by_field_name(inner, "name", 4)), "on_press");
  EXPECT_EQ(text(ts_node_child_by_field_name(inner, "value", 5)), "self.parent.refresh()");
  // The parent is the block of Button. It ends exactly where its last property ends, so closing
  // the indentation adds no bytes to its range.
  EXPECT_EQ(ts_node_end_byte(ts_node_parent(property)), ts_node_end_byte(property));
}

// Malformed and extreme inputs parse (with error nodes where due) without crashing; a deep
// one is caught by the depth check.
TEST(KivyGrammar, MalformedAndExtremeInputs) {
  std::string many_levels;
  // Each header sits two spaces deeper than the one before, so the last is indented by 1,398
  // spaces and all 700 blocks are still open at the end of the text.
  for (int level = 0; level < 700; ++level) many_levels += std::string(static_cast<std::size_t>(level) * 2, ' ') + "W:\n";
  // The bracket row is used again below by its index, 6, so a row added before it shifts that use.
  const std::vector<std::string> inputs = {
      "Button:\n    text: 'unterminated\n    Label:\n",
      "<Broken\n    x: (1,\n",
      "Button:\n\ton_press:\n  \t    root.a()\n   bad_dedent: 1\n",
      "    indented_first: 1\nW:\n        too: deep\n    back: 2\n",
      std::string("W:\n    text: ") + "\xFF\xFE\x80" + "\n",
      many_levels,
      "W:\n    text: " + std::string(100000, '(') + std::string(100000, ')') + "\n",
      "W:\n    on_press:\n" + std::string(5000, ' ') + "x()\n",
  };
  for (const std::string& input : inputs) {
    // Some inputs run to hundreds of kilobytes; the first 40 bytes are enough to tell them apart.
    SCOPED_TRACE(input.substr(0, 40));
    const TreePtr tree = parse_kv(input);
    // No check for error nodes here, since the list mixes broken rows with ones that are merely
    // extreme.
    ASSERT_NE(tree, nullptr);
  }
  const TreePtr deep = parse_kv(inputs[6]);
  // With 100,000 nested brackets the tree is far deeper than 4,000 levels, so a caller can detect
  // such a file before walking it.
  EXPECT_TRUE(tree_depth_exceeds(deep.get(), 4000));
}

}  // namespace
}  // namespace qov
