/*
 * Checks the table of tree-sitter grammars linked into the program: its size and order, lookup by
 * id, and that each entry parses real text. A sample is found by file stem equal to the grammar
 * id, so the table and the fixtures directory have to agree, and a grammar without a sample fails
 * the parse test.
 */
#include <gtest/gtest.h>

#include <tree_sitter/api.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lang/grammars.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

std::string read_fixture_for(std::string_view id) {
  for (const auto& entry : fs::directory_iterator(fs::path(QOV_FIXTURES_DIR) / "grammars")) {
    if (entry.path().stem() == id) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    }
  }
  // No file with that stem gives an empty string, which the parse test reports as a missing
  // sample.
  return {};
}

TEST(Grammars, TableIsSortedWithoutDuplicates) {
  const auto grammars = linked_grammars();
  ASSERT_EQ(grammars.size(), 47u);
  // Strict less-than rejects an id out of order and a repeated id alike.
  for (std::size_t i = 1; i < grammars.size(); ++i) EXPECT_LT(grammars[i - 1].id, grammars[i].id);
  EXPECT_NE(grammar_language("python"), nullptr);
  EXPECT_EQ(grammar_language("cobol"), nullptr);
}

// Every linked grammar loads into the runtime and parses a small sample of its language
// into a tree without error or missing nodes.
TEST(Grammars, EveryGrammarLoadsAndParsesItsSample) {
  TSParser* parser = ts_parser_new();
  for (const auto& g : linked_grammars()) {
    SCOPED_TRACE(std::string(g.id));
    const TSLanguage* lang = g.language();
    ASSERT_NE(lang, nullptr);
    const std::uint32_t abi = ts_language_abi_version(lang);
    EXPECT_GE(abi, 13u);
    EXPECT_LE(abi, 15u);
    ASSERT_TRUE(ts_parser_set_language(parser, lang));
    const std::string source = read_fixture_for(g.id);
    ASSERT_FALSE(source.empty()) << "no sample under tests/fixtures/grammars";
    TSTree* tree = ts_parser_parse_string(parser, nullptr, source.data(), static_cast<std::uint32_t>(source.size()));
    ASSERT_NE(tree, nullptr);
    const TSNode root = ts_tree_root_node(tree);
    EXPECT_FALSE(ts_node_has_error(root));
    // A tree with nothing in it has no error either, so at least one named child is required.
    EXPECT_GT(ts_node_named_child_count(root), 0u);
    ts_tree_delete(tree);
  }
  ts_parser_delete(parser);
}

}  // namespace
}  // namespace qov
