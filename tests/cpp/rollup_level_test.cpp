/*
 * Checks how rollup option text becomes a level or a token budget, and how text is turned into a
 * token estimate. Both parsers return a variant holding either the value or the complete error
 * message, so each test asserts which side is held before reading it. Accepted levels are compared
 * through their printed name, which also pins the canonical spelling.
 */
#include <gtest/gtest.h>

#include "format/rollup_level.hpp"

namespace qov {
namespace {

TEST(RollupLevel, ParsesNamesAndDirDepths) {
  // Outer blanks are trimmed, a bare `dir` means depth 1, and a plus sign or leading zeros do not
  // change the number. Aliases print as the main name, so `owner` comes back as `type`.
  const std::pair<const char*, const char*> ok[] = {
      {" module\t", "module"}, {"dir", "dir:1"},   {"dir:3", "dir:3"},   {"dir:+7", "dir:7"}, {"dir:007", "dir:7"},
      {"dir:255", "dir:255"},  {"none", "callable"}, {"owner", "type"}, {"crate", "package"}, {"lang", "language"}};
  for (const auto& [text, name] : ok) {
    auto r = parse_rollup_level(text);
    ASSERT_TRUE(std::holds_alternative<RollupLevel>(r)) << text;
    EXPECT_EQ(rollup_level_name(std::get<RollupLevel>(r)), name);
  }
  // Names are case-sensitive, and depths stop at 255. Blanks are trimmed around the whole text but
  // not after the colon, so `dir: 2` fails. Zero has its own message.
  const std::pair<const char*, const char*> refused[] = {
      {"Module", "unknown rollup level \"Module\" \xE2\x80\x94 expected one of: callable, type, module, file, package, "
                 "dir:N, language"},
      {"dir:", "--rollup-by dir:N needs a small positive number, got \"\""},
      {"dir:-1", "--rollup-by dir:N needs a small positive number, got \"-1\""},
      {"dir:256", "--rollup-by dir:N needs a small positive number, got \"256\""},
      {"dir: 2", "--rollup-by dir:N needs a small positive number, got \" 2\""},
      {"dir:+", "--rollup-by dir:N needs a small positive number, got \"+\""},
      {"dir:00", "--rollup-by dir:0 would put every file in one group; use `language` if that is what you want"},
      {"Dir:2", "unknown rollup level \"Dir:2\" \xE2\x80\x94 expected one of: callable, type, module, file, package, "
                "dir:N, language"},
  };
  for (const auto& [text, msg] : refused) {
    auto r = parse_rollup_level(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << text;
    EXPECT_EQ(std::get<std::string>(r), msg);
  }
  // The kind is compared before the depth: dir:3 sorts below `language` although 3 is greater than
  // 0.
  EXPECT_LT((RollupLevel{RollupLevelKind::Dir, 3}), (RollupLevel{RollupLevelKind::Language, 0}));
  EXPECT_LT((RollupLevel{RollupLevelKind::Package, 0}), (RollupLevel{RollupLevelKind::Dir, 1}));
}

TEST(RollupLevel, ParsesBudgets) {
  // Suffixes work in either case and underscores are ignored. Fractions are rounded, so 1.5 gives
  // 2, and 0.4 passes as positive before it rounds to 0. `1e30m` is finite but too large, so it is
  // capped at the maximum.
  const std::pair<const char*, std::uint64_t> ok[] = {
      {"100k", 100000}, {" 2.5M ", 2500000}, {"1_500", 1500}, {"1e3", 1000}, {"1.5", 2}, {"100K_", 100000},
      {"0.4", 0},       {".5k", 500},        {"1e30m", UINT64_MAX}};
  for (const auto& [text, want] : ok) {
    auto r = parse_rollup_budget(text);
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(r)) << text;
    EXPECT_EQ(std::get<std::uint64_t>(r), want) << text;
  }
  // strtod would accept `0x10` and `nan(1)`, but the budget syntax does not.
  for (const char* text : {"", "k", "10 k", "1km", "0x10", "nan(1)", "--5"}) {
    auto r = parse_rollup_budget(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << text;
    EXPECT_TRUE(std::get<std::string>(r).starts_with("--rollup takes a token budget like `100k`, got ")) << text;
  }
  // The message quotes the text as given, leading blank included.
  EXPECT_EQ(std::get<std::string>(parse_rollup_budget(" 1km")),
            "--rollup takes a token budget like `100k`, got \" 1km\"");
  // These do read as numbers and fail the later check. `1e999` exceeds the range of a double and
  // ends up with `inf`, unlike `1e30m` above.
  for (const char* text : {"0", "-5", "inf", "nan", "1e999"}) {
    auto r = parse_rollup_budget(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << text;
    EXPECT_TRUE(std::get<std::string>(r).starts_with("--rollup budget must be positive, got ")) << text;
  }
}

TEST(RollupLevel, EstimatesTokens) {
  EXPECT_EQ(estimate_tokens(""), 0u);
  EXPECT_EQ(estimate_tokens("abc"), 2u);
  // Three words at two and a half tokens make 7.5, cut to 7. The long single word below is instead
  // counted by length, five tokens for nine characters.
  EXPECT_EQ(estimate_tokens("a b c"), 7u);
  EXPECT_EQ(estimate_tokens(std::string(900, 'x')), 500u);
  // The literal is split because `b` is a hex digit and would otherwise be read as part of the
  // last escape.
  EXPECT_EQ(estimate_tokens("a\xe3\x80\x80" "b"), 5u);  // an ideographic space separates words
}

}  // namespace
}  // namespace qov
