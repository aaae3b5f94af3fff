// The walk's tree cursor reads the runtime's node layout itself; these tests hold it to the
// runtime's public cursor, step for step, on the trees of every plugin's corpus: the same
// node (id, position, alias, symbol) and the same answer at every move; and a walk that
// passes over leaves (all of them, or those the grammar does not name) to the runtime's
// nodes with children (and named leaves).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lang/parser.hpp"
#include "lang/tree_walk.hpp"
#include "lang_fixture.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;
using lang_testing::read_bytes;
using lang_testing::registry;

// The runtime's own cursor, freed on every way out.
struct RuntimeCursor {
  TSTreeCursor c;
  explicit RuntimeCursor(TSNode root) : c(ts_tree_cursor_new(root)) {}
  ~RuntimeCursor() { ts_tree_cursor_delete(&c); }
  RuntimeCursor(const RuntimeCursor&) = delete;
  RuntimeCursor& operator=(const RuntimeCursor&) = delete;
};

bool same_node(TSNode a, TSNode b) {
  return a.id == b.id && a.tree == b.tree && std::memcmp(a.context, b.context, sizeof a.context) == 0;
}

std::string describe(TSNode n) {
  if (ts_node_is_null(n)) return "(null)";
  std::ostringstream s;
  s << ts_node_type(n) << "@" << ts_node_start_byte(n) << " alias/ctx3=" << n.context[3];
  return s.str();
}

struct Tally {
  std::size_t nodes = 0;
  std::size_t aliased = 0;  // nodes whose alias the cursor had to supply
  std::size_t extras = 0;
};

// Walks the subtree at `root` with both cursors in lockstep, as `walk_tree` moves: down
// unless `skip(node)`, then across, then up. The first difference fails the test and ends
// the walk.
template <class Skip>
void expect_same_walk(TSNode root, const std::string& where, Skip&& skip, Tally& tally) {
  RuntimeCursor theirs(root);
  TreeCursor ours(root);
  auto check = [&](const char* step) {
    const TSNode a = ts_tree_cursor_current_node(&theirs.c);
    const TSNode b = ours.node();
    if (same_node(a, b) && ours.symbol() == ts_node_symbol(a)) return true;
    ADD_FAILURE() << where << ": after " << step << " the runtime is at " << describe(a) << ", ours at "
                  << describe(b) << " (symbol " << ours.symbol() << ")";
    return false;
  };
  auto agree = [&](bool a, bool b, const char* step) {
    if (a == b) return true;
    ADD_FAILURE() << where << ": " << step << " answers " << a << " in the runtime, " << b << " in ours, at "
                  << describe(ours.node());
    return false;
  };
  if (!check("start")) return;
  for (;;) {
    const TSNode node = ours.node();
    ++tally.nodes;
    if (node.context[3] != 0) ++tally.aliased;
    if (ts_node_is_extra(node)) ++tally.extras;
    if (!skip(node)) {
      const bool a = ts_tree_cursor_goto_first_child(&theirs.c);
      if (!agree(a, ours.first_child(), "first_child") || !check("first_child")) return;
      if (a) continue;
    }
    for (;;) {
      const bool a = ts_tree_cursor_goto_next_sibling(&theirs.c);
      if (!agree(a, ours.next_sibling(), "next_sibling") || !check("next_sibling")) return;
      if (a) break;
      const bool up = ts_tree_cursor_goto_parent(&theirs.c);
      if (!agree(up, ours.parent(), "parent") || !check("parent")) return;
      if (!up) return;
    }
  }
}

// A visitor that reads no leaves: "+node" on the way down, "-node" on the way up, and a
// note where the symbol it is handed is not the node's. It skips the children of every
// skip_every-th node it enters and asks for the named leaves of every named_every-th.
template <bool kAsks>
struct BranchRecorder {
  std::size_t skip_every;
  std::size_t named_every;
  std::vector<std::string> seen;
  std::size_t entered = 0;
  static constexpr bool kEntersLeaves = false;
  static constexpr bool kAsksForLeaves = kAsks;
  Descend enter(TSNode node, TSSymbol symbol) {
    seen.push_back("+" + describe(node));
    if (symbol != ts_node_symbol(node)) seen.push_back("symbol " + std::to_string(symbol));
    ++entered;
    if (entered % skip_every == 0) return Descend::Skip;
    return entered % named_every == 0 ? Descend::NamedLeaves : Descend::Children;
  }
  void leave(TSNode node) { seen.push_back("-" + describe(node)); }
};

// A walk that reads no leaves, against the runtime's nodes: it enters the root and every
// node with children (`ts_node_child_count` above 0), in pre-order, each with its own public
// symbol, and leaves each after its children, as a walk entering everything would; a node
// whose children it skips (every `skip_every`th it enters) has none of them entered; a node
// whose named leaves it asks for (every `named_every`th, when the visitor may ask) has those
// entered too, its unnamed leaves still passed over (a visitor that may not ask gets the
// children with children alone).
template <bool kAsks>
void expect_same_branch_walk(TSNode root, const std::string& where, std::size_t skip_every,
                             std::size_t named_every = SIZE_MAX) {
  std::vector<std::string> expected;
  std::size_t counted = 0;
  const auto expect = [&](const auto& self, TSNode node, bool is_root, bool named_too) -> void {
    const bool leaf = ts_node_child_count(node) == 0;
    if (!is_root && leaf && !(named_too && ts_node_is_named(node))) return;
    expected.push_back("+" + describe(node));
    ++counted;
    if (counted % skip_every != 0) {
      const bool named = kAsks && counted % named_every == 0;
      for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) self(self, ts_node_child(node, i), false, named);
    }
    expected.push_back("-" + describe(node));
  };
  expect(expect, root, true, false);

  BranchRecorder<kAsks> walk{skip_every, named_every, {}, 0};
  walk_tree(root, walk);
  if (walk.seen == expected) return;
  const auto at = std::mismatch(walk.seen.begin(), walk.seen.end(), expected.begin(), expected.end());
  ADD_FAILURE() << where << ": the walk without leaves differs after " << (at.first - walk.seen.begin())
                << " events: it has " << (at.first == walk.seen.end() ? "(end)" : *at.first) << ", the runtime "
                << (at.second == expected.end() ? "(end)" : *at.second);
}

// Both cursors over the children of every node of the tree, each cursor made at that node
// (as `for_each_child` makes one), and then the full walk twice: entering everything, and
// skipping the children of every third node.
void expect_same_cursors(const TSTree* tree, const std::string& where, Tally& tally) {
  const TSNode root = ts_tree_root_node(tree);
  std::vector<TSNode> nodes;
  {
    RuntimeCursor all(root);
    for (;;) {
      nodes.push_back(ts_tree_cursor_current_node(&all.c));
      if (ts_tree_cursor_goto_first_child(&all.c)) continue;
      bool more = false;
      while (!(more = ts_tree_cursor_goto_next_sibling(&all.c)) && ts_tree_cursor_goto_parent(&all.c)) {
      }
      if (!more) break;
    }
  }
  for (const TSNode node : nodes) {
    Tally ignored;
    expect_same_walk(node, where + " from " + describe(node), [](TSNode) { return true; }, ignored);
    RuntimeCursor theirs(node);
    TreeCursor ours(node);
    bool a = ts_tree_cursor_goto_first_child(&theirs.c);
    ASSERT_EQ(a, ours.first_child()) << where << ": children of " << describe(node);
    while (a) {
      ASSERT_TRUE(same_node(ts_tree_cursor_current_node(&theirs.c), ours.node())) << where << " under " << describe(node);
      a = ts_tree_cursor_goto_next_sibling(&theirs.c);
      ASSERT_EQ(a, ours.next_sibling()) << where << ": children of " << describe(node);
    }
  }
  expect_same_walk(root, where, [](TSNode) { return false; }, tally);
  std::size_t seen = 0;
  expect_same_walk(root, where + " (skipping)", [&](TSNode) { return ++seen % 3 == 0; }, tally);
  // Every node's subtree is walked without its leaves: a walk may start anywhere, also on a
  // node among hidden levels whose siblings are all leaves.
  for (const TSNode node : nodes) expect_same_branch_walk<false>(node, where + " from " + describe(node), SIZE_MAX);
  expect_same_branch_walk<false>(root, where + " (skipping)", 3);
  // Named leaves asked for: under every node, under every other one (the walk keeps each
  // open node's answer while it steps among that node's children), and never but with a
  // visitor able to ask; each from every node as well, where a walk may start among hidden
  // levels.
  for (const TSNode node : nodes) expect_same_branch_walk<true>(node, where + " from " + describe(node), SIZE_MAX, 1);
  expect_same_branch_walk<true>(root, where + " (named, skipping)", 5, 2);
  expect_same_branch_walk<false>(root, where + " (named unasked)", 5, 2);
}

// The sources of a corpus file's cases with the path each is extracted as, and the whole
// file as one more source (the case markers make it a tree full of errors).
std::vector<std::pair<std::string, std::string>> corpus_sources(const std::string& text, const std::string& default_path) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream lines(text);
  std::string line;
  bool in_source = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("--- source")) {
      std::string path = default_path;
      if (const std::size_t at = line.find("path="); at != std::string::npos) {
        path = line.substr(at + 5, line.find(' ', at) - at - 5);
      }
      out.push_back({"", path});
      in_source = true;
    } else if (line == "--- facts") {
      in_source = false;
    } else if (in_source) {
      out.back().first += line + "\n";
    }
  }
  out.push_back({text, default_path});
  return out;
}

TEST(TreeCursor, StepsAsTheRuntimesCursorOnEveryPluginsCorpus) {
  const fs::path root = lang_testing::fixtures_dir() / "plugins";
  Tally tally;
  std::size_t plugins = 0;
  for (const auto& dir : fs::directory_iterator(root)) {
    if (!dir.is_directory()) continue;
    const std::string id = dir.path().filename().string();
    const LanguagePlugin& plugin = lang_testing::plugin(id);
    const std::string default_path = "m" + std::string(plugin.extensions().front());
    std::size_t trees = 0;
    for (const auto& file : fs::directory_iterator(dir.path())) {
      if (file.path().extension() != ".txt") continue;
      for (const auto& [source, path] : corpus_sources(read_bytes(file.path()), default_path)) {
        auto parsed = parse_with_plugin(registry(), id, source, path);
        ASSERT_TRUE(parsed) << id << ": " << parsed.error().to_line();
        if (parsed.value().abandoned()) continue;
        expect_same_cursors(parsed.value().tree.get(), id + "/" + file.path().filename().string() + " as " + path,
                            tally);
        if (::testing::Test::HasFailure()) return;
        ++trees;
      }
    }
    EXPECT_GT(trees, 0u) << "no tree walked for plugin " << id;
    ++plugins;
  }
  // The corpora hold what the cursor must get right: aliased nodes and extras.
  EXPECT_GT(plugins, 40u);
  EXPECT_GT(tally.aliased, 0u);
  EXPECT_GT(tally.extras, 0u);
}

// The depth check reads the runtime's nodes as the cursor does, hidden ones and aliases
// included: on every tree of every plugin's corpus it answers as the runtime's own nodes,
// counted one by one, say, at every limit around the tree's depth.
TEST(TreeCursor, DepthCheckAnswersAsTheRuntimesNodesOnEveryPluginsCorpus) {
  const fs::path root = lang_testing::fixtures_dir() / "plugins";
  std::size_t trees = 0;
  for (const auto& dir : fs::directory_iterator(root)) {
    if (!dir.is_directory()) continue;
    const std::string id = dir.path().filename().string();
    const LanguagePlugin& plugin = lang_testing::plugin(id);
    const std::string default_path = "m" + std::string(plugin.extensions().front());
    for (const auto& file : fs::directory_iterator(dir.path())) {
      if (file.path().extension() != ".txt") continue;
      for (const auto& [source, path] : corpus_sources(read_bytes(file.path()), default_path)) {
        auto parsed = parse_with_plugin(registry(), id, source, path);
        ASSERT_TRUE(parsed) << id << ": " << parsed.error().to_line();
        if (parsed.value().abandoned()) continue;
        const TSTree* tree = parsed.value().tree.get();
        // The depth of the deepest node, the root at 0.
        std::uint32_t depth = 0;
        std::vector<std::pair<TSNode, std::uint32_t>> stack{{ts_tree_root_node(tree), 0}};
        while (!stack.empty()) {
          const auto [node, d] = stack.back();
          stack.pop_back();
          depth = std::max(depth, d);
          for (std::uint32_t i = 0, n = ts_node_child_count(node); i < n; ++i) stack.emplace_back(ts_node_child(node, i), d + 1);
        }
        for (std::uint32_t limit = depth > 2 ? depth - 2 : 0; limit <= depth + 1; ++limit) {
          ASSERT_EQ(tree_depth_exceeds(tree, limit), depth > limit)
              << id << "/" << file.path().filename().string() << " as " << path << ": limit " << limit << ", depth " << depth;
        }
        ++trees;
      }
    }
  }
  EXPECT_GT(trees, 100u);
}

// A tree deeper than the levels a cursor keeps in itself.
TEST(TreeCursor, StepsAsTheRuntimesCursorOnATreeDeeperThanItsOwnLevels) {
  std::string deep = "x = ";
  for (int i = 0; i < 300; ++i) deep += "[";
  for (int i = 0; i < 300; ++i) deep += "]";
  deep += "  # done\n";
  auto parsed = parse_with_plugin(registry(), "python", deep, "m.py");
  ASSERT_TRUE(parsed && !parsed.value().abandoned());
  Tally tally;
  expect_same_cursors(parsed.value().tree.get(), "deep", tally);
  EXPECT_GT(tally.nodes, 600u);
  EXPECT_GT(tally.extras, 0u);  // the comment
}

}  // namespace
}  // namespace qov
