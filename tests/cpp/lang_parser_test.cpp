#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lang/grammars.hpp"
#include "lang/parser.hpp"
#include "lang_fixture.hpp"

namespace qov {
namespace {

using namespace lang_testing;

// The depth of the deepest node (the root at 0), measured independently of the code
// under test (explicit stack of node/depth pairs).
std::uint32_t deepest(const TSTree* tree) {
  std::vector<std::pair<TSNode, std::uint32_t>> stack{{ts_tree_root_node(tree), 0}};
  std::uint32_t best = 0;
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    best = std::max(best, depth);
    for (std::uint32_t i = 0, n = ts_node_child_count(node); i < n; ++i) stack.emplace_back(ts_node_child(node, i), depth + 1);
  }
  return best;
}

std::string nested_python_list(std::size_t depth) {
  return "x = " + std::string(depth, '[') + std::string(depth, ']') + "\n";
}

TEST(LangParser, ParsesThroughTheRegistry) {
  auto empty = parse_with_plugin(registry(), "rust", "");
  ASSERT_TRUE(empty.ok());
  EXPECT_NE(empty.value().tree, nullptr);

  // The parse time is measured, in milliseconds: more than nothing, and no more than the
  // caller sees around the call.
  std::string source;
  for (int i = 0; i < 2000; ++i) source += "def f" + std::to_string(i) + "(a, b):\n    return g(a) + b\n";
  const auto before = std::chrono::steady_clock::now();
  auto timed = parse_with_plugin(registry(), "python", source);
  const double outside_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
  ASSERT_TRUE(timed.ok());
  EXPECT_GT(timed.value().parse_ms, 0.0);
  EXPECT_LE(timed.value().parse_ms, outside_ms);

  auto broken = parse_with_plugin(registry(), "python", "def f(:\n");
  ASSERT_TRUE(broken.ok()) << "syntax errors still give a tree";
  EXPECT_TRUE(ts_node_has_error(ts_tree_root_node(broken.value().tree.get())));

  auto unknown = parse_with_plugin(registry(), "cobol", "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().to_line(), "unknown plugin id: cobol");

  auto by_grammar_id = parse_with_plugin(registry(), "tsx", "x");
  ASSERT_FALSE(by_grammar_id.ok()) << "lookup is by plugin id, not grammar id";
  EXPECT_EQ(by_grammar_id.error().to_line(), "unknown plugin id: tsx");
}

TEST(LangParser, GrammarAbiRange) {
  for (std::uint32_t v : {13u, 14u, 15u}) EXPECT_TRUE(check_grammar_abi(v).ok()) << v;
  const Status old = check_grammar_abi(12);
  ASSERT_FALSE(old.ok());
  EXPECT_EQ(old.error().to_line(), "set_language failed: Incompatible language version 12. Expected minimum 13, maximum 15");
  const Status newer = check_grammar_abi(16);
  ASSERT_FALSE(newer.ok());
  EXPECT_EQ(newer.error().chain().front(), "set_language failed");
}

TEST(LangParser, EachThreadCachesOneParserPerLanguage) {
  std::vector<std::size_t> sizes;
  std::thread worker([&] {
    sizes.push_back(parser_cache_size());
    ASSERT_TRUE(parse_with_plugin(registry(), "python", "a = 1\n").ok());
    sizes.push_back(parser_cache_size());
    ASSERT_TRUE(parse_with_plugin(registry(), "python", "b = 2\n").ok());
    sizes.push_back(parser_cache_size());
    ASSERT_TRUE(parse_with_plugin(registry(), "rust", "fn f() {}\n").ok());
    sizes.push_back(parser_cache_size());
    ASSERT_TRUE(parse_with_plugin(registry(), "cobol", "").error().to_line().starts_with("unknown"));
    sizes.push_back(parser_cache_size());
    drop_parser_cache();
    sizes.push_back(parser_cache_size());
    ASSERT_TRUE(parse_with_plugin(registry(), "rust", "fn g() {}\n").ok());
    sizes.push_back(parser_cache_size());
  });
  worker.join();
  EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 1, 2, 2, 0, 1}));
}

// All samples parsed on several threads at once give the trees one thread gives.
TEST(LangParser, ConcurrentParsingMatchesOneThread) {
  std::vector<std::pair<std::string_view, std::string>> inputs;
  for (const LanguagePlugin* p : registry()) {
    for (const LinkedGrammar& g : linked_grammars()) {
      if (g.language() != p->language()) continue;
      for (const auto& entry : fs::directory_iterator(fixtures_dir() / "grammars")) {
        if (entry.path().stem() == g.id) inputs.emplace_back(p->id(), read_bytes(entry.path()));
      }
    }
  }
  ASSERT_EQ(inputs.size(), kPluginCount);

  auto parse_all = [&](std::size_t rotate) {
    std::map<std::size_t, std::string> trees;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      const std::size_t i = (k + rotate) % inputs.size();
      auto parsed = parse_with_plugin(registry(), inputs[i].first, inputs[i].second);
      trees[i] = parsed.ok() ? sexp(parsed.value().tree.get()) : parsed.error().to_line();
    }
    return trees;
  };
  const auto expected = parse_all(0);

  constexpr std::size_t kThreads = 8;
  std::vector<std::map<std::size_t, std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) results[t] = parse_all(t * 5 + static_cast<std::size_t>(round));
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], expected) << "thread " << t;
}

TEST(LangParser, TreeDepthLimitIsExact) {
  auto parsed = parse_with_plugin(registry(), "python", nested_python_list(50));
  ASSERT_TRUE(parsed.ok());
  const TSTree* tree = parsed.value().tree.get();
  const std::uint32_t depth = deepest(tree);
  ASSERT_GT(depth, 50u);
  EXPECT_FALSE(tree_depth_exceeds(tree, depth));
  EXPECT_TRUE(tree_depth_exceeds(tree, depth - 1));
  EXPECT_FALSE(tree_depth_exceeds(nullptr, 0));

  auto leaf_only = parse_with_plugin(registry(), "rust", "");
  ASSERT_TRUE(leaf_only.ok());
  EXPECT_FALSE(tree_depth_exceeds(leaf_only.value().tree.get(), 0));
}

// Deeper than the limit: reported, and neither the check nor freeing the tree recurses.
TEST(LangParser, FilesDeeperThanTheLimitAreReported) {
  for (std::size_t nesting : {4001u, 100000u}) {
    SCOPED_TRACE(nesting);
    auto parsed = parse_with_plugin(registry(), "python", nested_python_list(nesting));
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(tree_depth_exceeds(parsed.value().tree.get(), 4000));
  }
  auto shallow = parse_with_plugin(registry(), "python", nested_python_list(1000));
  ASSERT_TRUE(shallow.ok());
  EXPECT_FALSE(tree_depth_exceeds(shallow.value().tree.get(), 4000));
}

TEST(LangParser, LongestLineLength) {
  const std::vector<std::pair<std::string_view, std::size_t>> cases = {
      {"", 0},         {"ab\ncde\r\n", 4}, {"\n\n", 0}, {"abc", 3},
      {"abc\n", 3},    {"a\n\nbcd", 3},    {"\r\r\r", 3},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(longest_line_len(text), expected) << text;
  EXPECT_EQ(longest_line_len(std::string(32768, 'x') + "\n" + std::string(10, 'y')), 32768u);
}

TEST(LangParser, ReadCallbackServesTheRestOfTheSource) {
  std::string_view source = "hello";
  std::uint32_t n = 99;
  const char* chunk = read_source_chunk(&source, 0, {}, &n);
  EXPECT_EQ(std::string_view(chunk, n), "hello");
  chunk = read_source_chunk(&source, 3, {}, &n);
  EXPECT_EQ(std::string_view(chunk, n), "lo");
  read_source_chunk(&source, 5, {}, &n);
  EXPECT_EQ(n, 0u);
  read_source_chunk(&source, 500, {}, &n);
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace qov
