#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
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

// The check may pass over subtrees that cannot reach the limit: whatever the tree's shape
// (a chain of single children, one deep nesting, a deep node beside wide shallow ones, a deep
// node last in a long file, a table of thousands of elements),
// its answer is the plain walk's at every limit around the true depth.
TEST(LangParser, TreeDepthLimitIsExactWhateverTheShape) {
  std::string wide_then_deep;
  for (int i = 0; i < 200; ++i) wide_then_deep += "def f" + std::to_string(i) + "(a, b):\n    return a + b * (a - b)\n";
  wide_then_deep += nested_python_list(40);
  std::string table = "package p\nvar t = []int{";
  for (int i = 0; i < 3000; ++i) table += std::to_string(i) + ", ";
  table += "}\n";
  // Many small declarations, held by the hidden nodes of the file's repetition, around one
  // deep call: before it and after it.
  std::string go_functions = "package p\n";
  for (int i = 0; i < 300; ++i) go_functions += "func f" + std::to_string(i) + "(a int) int { return a + 1 }\n";
  const std::string deep_call = "func deep() { g(" + std::string(40, '(') + "1" + std::string(40, ')') + ") }\n";
  const std::string go_deep_last = go_functions + deep_call;
  const std::string go_deep_first = "package p\n" + deep_call + go_functions.substr(10);
  const std::pair<const char*, std::string> cases[] = {
      {"python", "x\n"},  // a chain of single children: the bound is tight there
      {"rust", "fn main() { f(g(h(i(j(k(l(1))))))); }\n"},
      {"python", "def f():\n    if a:\n        for x in y:\n            while z:\n                g(x)\n"},
      {"python", wide_then_deep},
      {"python", nested_python_list(30) + "def shallow():\n    pass\n"},
      {"go", table},  // one wide node, its elements and separators leaves or nearly
      {"go", go_deep_last},
      {"go", go_deep_first},
      // Nodes the grammar hides that an alias shows.
      {"cpp", "namespace a { namespace b { template <class T> struct S { T f() { return g(h(i(j(1)))); } }; } }\n"},
      {"javascript", "const x = <A b={c(d(e))}><B>{f.g.h(1)}</B></A>;\n"},
  };
  for (const auto& [plugin, source] : cases) {
    SCOPED_TRACE(source.substr(0, 60));
    auto parsed = parse_with_plugin(registry(), plugin, source);
    ASSERT_TRUE(parsed.ok());
    const TSTree* tree = parsed.value().tree.get();
    const std::uint32_t depth = deepest(tree);
    for (std::uint32_t limit = depth > 3 ? depth - 3 : 0; limit <= depth + 3; ++limit) {
      EXPECT_EQ(tree_depth_exceeds(tree, limit), depth > limit) << "limit " << limit << ", depth " << depth;
    }
  }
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

TEST(LangParser, WorkBudgetGrowsWithTheSizeAboveAFloor) {
  const std::size_t knee = kParseWorkFloor / kParseWorkPerByte;
  EXPECT_EQ(parse_work_budget(0), kParseWorkFloor);
  EXPECT_EQ(parse_work_budget(knee), kParseWorkFloor);
  EXPECT_EQ(parse_work_budget(knee + 1), (knee + 1) * kParseWorkPerByte);
  EXPECT_EQ(parse_work_budget(26'214'400), 26'214'400 * kParseWorkPerByte);
  EXPECT_EQ(parse_work_budget(std::numeric_limits<std::size_t>::max()), kUnlimitedParseWork);
}

// The work of a parse depends on the bytes only; a budget below it abandons the parse, one
// equal to it does not, and the thread's cached parser then parses the next file afresh
// (the runtime would otherwise resume the abandoned parse).
TEST(LangParser, AParseOverItsBudgetIsAbandoned) {
  std::string source;
  for (int i = 0; i < 300; ++i) source += "def f" + std::to_string(i) + "(a, b):\n    return g(a, [b, {1: 2}])\n";
  const std::string next = "def after():\n    pass\n";
  std::string fresh_next;
  std::thread([&] { fresh_next = sexp(parse_with_plugin(registry(), "python", next).value().tree.get()); }).join();

  std::thread worker([&] {
    auto full = parse_with_plugin(registry(), "python", source, kUnlimitedParseWork);
    ASSERT_TRUE(full.ok());
    ASSERT_FALSE(full.value().abandoned());
    const std::uint64_t work = full.value().work;
    ASSERT_GT(work, 10 * kParseWorkPerReport + source.size());
    EXPECT_EQ(parse_with_plugin(registry(), "python", source, kUnlimitedParseWork).value().work, work);

    auto at = parse_with_plugin(registry(), "python", source, work);
    ASSERT_TRUE(at.ok());
    EXPECT_FALSE(at.value().abandoned());

    for (std::uint64_t budget : {work - 1, work / 2, std::uint64_t{0}}) {
      auto cut = parse_with_plugin(registry(), "python", source, budget);
      ASSERT_TRUE(cut.ok()) << budget;
      EXPECT_TRUE(cut.value().abandoned()) << budget;
      EXPECT_GT(cut.value().work, budget);
      auto after = parse_with_plugin(registry(), "python", next);
      ASSERT_TRUE(after.ok());
      EXPECT_EQ(sexp(after.value().tree.get()), fresh_next) << "after a parse abandoned at " << budget;
    }
  });
  worker.join();

  // A caller's own parser is left ready for a new source too (the runtime would resume).
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, plugin("python").language());
  auto cut = parse_within_budget(parser, source, 1000);
  ASSERT_TRUE(cut.ok());
  EXPECT_TRUE(cut.value().abandoned());
  auto after = parse_within_budget(parser, next, kUnlimitedParseWork);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(sexp(after.value().tree.get()), fresh_next);
  ts_parser_delete(parser);
}

// Error recovery rebuilt one error node over everything skipped so far at every step: few
// operations and few bytes read, but allocation that grew with the square of the input.
// The fuzz driver found this R input; three times its repeated part, 18 KB, made about
// 50,000 operations and allocated over a gigabyte in all, and was abandoned at the work
// budget. The runtime now keeps a large error whole: the input is parsed, and its
// allocation, like its other work, doubles with its length.
TEST(LangParser, ErrorRecoveryOverARepeatedPartCostsItsLength) {
  const std::string found =
      read_bytes(fixtures_dir() / "grammar_faults" / "r" / "error-recovery-over-repeated-comment-starts");
  const std::size_t head = found.find("0x/*") + 2;
  ASSERT_NE(head, std::string::npos + 2);
  ParseWork parts[2];
  for (int k = 0; k < 2; ++k) {
    std::string source = found.substr(0, head);
    for (int i = 0; i < (3 << k); ++i) source += found.substr(head, 6000);
    auto parsed = parse_with_plugin(registry(), "r", source);
    ASSERT_TRUE(parsed.ok());
    EXPECT_FALSE(parsed.value().abandoned());
    parts[k] = parsed.value().parts;
  }
  EXPECT_LT(parts[0].operations + parts[0].bytes_read, kParseWorkFloor / 50);
  EXPECT_LT(parts[0].bytes_allocated, std::uint64_t{100} << 20);
  EXPECT_LT(parts[1].bytes_allocated, parts[0].bytes_allocated * 5 / 2)
      << parts[0].bytes_allocated << " then " << parts[1].bytes_allocated;
}

// A long expression on one line keeps every stack version of it alive: few operations, but
// the memory held grows with the line (Elixir held 2.6 GB per MB of `a+a+...`). The memory
// held at once is measured apart from the work; past the limit the parse is abandoned for
// that reason, at the same point whatever ran on the thread before. A limit at the peak
// lets the parse finish, and the tree of a long file of short lines holds less than the
// long line of the same size.
TEST(LangParser, AParseOverItsMemoryLimitIsAbandoned) {
  std::string line = "x = a";
  for (int i = 0; i < 4000; ++i) line += "+a";
  line += "\n";
  std::string lines;
  while (lines.size() < line.size()) lines += "x = a + a\n";

  std::thread([&] {
    auto full = parse_with_plugin(registry(), "elixir", line, kUnlimitedParseWork);
    ASSERT_TRUE(full.ok());
    ASSERT_FALSE(full.value().abandoned());
    EXPECT_EQ(full.value().cut, ParseCut::None);
    const std::uint64_t peak = full.value().peak_bytes;
    EXPECT_GT(peak, 100 * line.size());
    auto short_lines = parse_with_plugin(registry(), "elixir", lines, kUnlimitedParseWork);
    ASSERT_TRUE(short_lines.ok());
    EXPECT_LT(short_lines.value().peak_bytes * 4, peak);

    // A new parser for every source, as the analysis makes them: the same answers however
    // much the thread has parsed and kept before.
    const auto parse_fresh = [&](std::uint64_t max_memory) {
      TSParser* parser = ts_parser_new();
      ts_parser_set_language(parser, plugin("elixir").language());
      auto parsed = parse_within_budget(parser, line, kUnlimitedParseWork, max_memory);
      ts_parser_delete(parser);
      return parsed;
    };
    std::vector<Result<ParsedTree>> kept;
    for (int round = 0; round < 2; ++round) {
      auto at = parse_fresh(peak);
      ASSERT_TRUE(at.ok());
      EXPECT_FALSE(at.value().abandoned());
      EXPECT_EQ(at.value().peak_bytes, peak);
      auto cut = parse_fresh(peak / 2);
      ASSERT_TRUE(cut.ok());
      EXPECT_TRUE(cut.value().abandoned());
      EXPECT_EQ(cut.value().cut, ParseCut::MemoryLimit);
      EXPECT_GT(cut.value().peak_bytes, peak / 2);
      EXPECT_LT(cut.value().work, full.value().work);
      kept.push_back(std::move(at));  // its tree stays alive on this thread for the next round
    }

    // The process-wide limit is what `parse_with_plugin` uses.
    const std::uint64_t before = set_parse_memory_limit(peak / 2);
    EXPECT_EQ(before, kParseMemoryLimit);
    auto limited = parse_with_plugin(registry(), "elixir", line, kUnlimitedParseWork);
    EXPECT_EQ(set_parse_memory_limit(before), peak / 2);
    ASSERT_TRUE(limited.ok());
    EXPECT_EQ(limited.value().cut, ParseCut::MemoryLimit);
  }).join();
}

// Each recovery from a parse error copied every child of the error before it into the new
// one: a run of recoveries cost the square of what they skipped (100,000 nested messages
// in a Protocol Buffers oneof ran a minute). The work of such inputs now doubles with
// their length, measured with the runtime's own counts (the allocations show the copies).
TEST(LangParser, ARunOfErrorRecoveriesCostsItsLength) {
  const struct {
    const char* plugin;
    std::string (*shape)(std::size_t);
  } cases[] = {
      {"proto",
       [](std::size_t n) {
         std::string s = "syntax = \"proto3\";\nmessage M {\n  oneof o {\n";
         for (std::size_t i = 0; i < n; ++i) s += "message A {\n";
         for (std::size_t i = 0; i < n; ++i) s += "}\n";
         return s + "  }\n}\n";
       }},
      {"hcl",
       [](std::size_t n) {
         std::string s = "a = \"";
         for (std::size_t i = 0; i < n; ++i) s += "${\"";
         s += "\"";
         for (std::size_t i = 0; i < n; ++i) s += "}\"";
         return s + "\n";
       }},
      // A pipeline left open at the end: accepting it walked the paths of the stack the
      // recoveries left, starting a new one each time another ended.
      {"bash",
       [](std::size_t n) {
         std::string s = "x = \"a\"";
         for (std::size_t i = 0; i < n; ++i) s += " | \"a\"";
         return s + " |";
       }},
  };
  for (const auto& c : cases) {
    std::uint64_t work[2] = {};
    for (int k = 0; k < 2; ++k) {
      const std::string source = c.shape(std::size_t{3000} << k);
      auto parsed = parse_with_plugin(registry(), c.plugin, source, kUnlimitedParseWork);
      ASSERT_TRUE(parsed.ok()) << c.plugin;
      ASSERT_FALSE(parsed.value().abandoned()) << c.plugin;
      work[k] = parsed.value().work;
    }
    EXPECT_LT(work[1], work[0] * 5 / 2) << c.plugin << ": " << work[0] << " then " << work[1];
  }
}

// A long Elixir line mixing `+` with the right-associative `++` (valid code) ends in
// thousands of stack versions, each halted once its reductions merge into another. They
// stayed on the stack until the parse loop's round ended, and every reduction in between
// counted and walked past all of them: 16 KiB took 24 s, growing with the cube. Halted
// versions now leave as soon as their turn ends. The runtime's log of each turn names the
// number of versions on the stack.
TEST(LangParser, HaltedVersionsDoNotPileUp) {
  std::string line = "x = ";
  while (line.size() < 4096) line += "x+x+x+x+x+x+x++";
  line += "x\n";
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, plugin("elixir").language());
  unsigned most = 0;
  ts_parser_set_logger(parser, TSLogger{&most, [](void* payload, TSLogType, const char* message) {
                                          unsigned version = 0, count = 0;
                                          if (std::sscanf(message, "process version:%u, version_count:%u", &version,
                                                          &count) == 2) {
                                            unsigned& m = *static_cast<unsigned*>(payload);
                                            m = std::max(m, count);
                                          }
                                        }});
  auto parsed = parse_within_budget(parser, line, kUnlimitedParseWork);
  ts_parser_delete(parser);
  ASSERT_TRUE(parsed.ok());
  ASSERT_FALSE(parsed.value().abandoned());
  EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(parsed.value().tree.get())));
  EXPECT_GT(most, 1u);  // the log was read: the line is ambiguous where it ends
  EXPECT_LT(most, 64u);  // a thousand before
}

// Where such a line ends with the file, every stack version reduces the whole chain and
// accepts there, and each of those reductions made another version: a version that
// accepted gave up its place among the versions a round may make, so the round went on
// making versions, one per operator of the chain, each reducing it down to its start
// again. The work grew with the square of the line (64 KiB ran into the work budget), and
// where every reduction chose between two alike parses of the whole chain (`.` for `++`)
// the comparisons, which the budget does not see, took 79 s at 256 KiB. The versions that
// accept in one round are now as few as any round makes, and the work doubles with the
// line.
TEST(LangParser, FewVersionsAcceptAtTheEndOfALongLine) {
  const std::string forty_plus = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "x+";
    return s;
  }();
  const struct {
    const char* what;
    std::string unit;
    const char* end;  // the file ends the expression: a line feed would end it first
    bool errors;
  } cases[] = {
      {"plus and concat", "x+x+x+x+x+x+x++", "x", false},
      {"forty plus to a concat", forty_plus + "x++", "x", false},
      {"forty plus to a dot", forty_plus + "x.", "x", false},
      // Left open by its last operator (a line feed does not end it): recovery from the
      // error, then the same accepting. 64 KiB took 68 s, 256 KiB 18 minutes, all of it
      // work the budget did not see.
      {"plus and divide, left open", "a+a/", "\n", true},
  };
  for (const auto& c : cases) {
    std::uint64_t work[2] = {};
    for (int k = 0; k < 2; ++k) {
      std::string line = "x = ";
      while (line.size() < (std::size_t{8192} << (2 * k))) line += c.unit;
      line += c.end;
      TSParser* parser = ts_parser_new();
      ts_parser_set_language(parser, plugin("elixir").language());
      unsigned accepted = 0;
      ts_parser_set_logger(parser, TSLogger{&accepted, [](void* payload, TSLogType, const char* message) {
                                              if (std::string_view(message) == "accept") ++*static_cast<unsigned*>(payload);
                                            }});
      auto parsed = parse_within_budget(parser, line, kUnlimitedParseWork);
      ts_parser_delete(parser);
      ASSERT_TRUE(parsed.ok()) << c.what;
      ASSERT_FALSE(parsed.value().abandoned()) << c.what;
      EXPECT_EQ(ts_node_has_error(ts_tree_root_node(parsed.value().tree.get())), c.errors) << c.what;
      EXPECT_GT(accepted, 0u) << c.what;  // the log was read
      EXPECT_LE(accepted, 16u) << c.what << " at " << line.size() << " bytes";  // 130 to 16,000 before
      work[k] = parsed.value().work;
    }
    EXPECT_LT(work[1], work[0] * 5) << c.what << ": " << work[0] << " then " << work[1];
  }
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
