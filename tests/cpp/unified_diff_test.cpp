/*
 * Tests the reading of a unified diff into the line ranges each file has on its new side, with
 * paths placed under a top directory. A helper flattens the parser's result into plain nested
 * pairs, so that a whole result compares with one expected value. The unquoting of git paths and
 * the joining of paths, which such a result depends on, are also tested on their own.
 */
#include <gtest/gtest.h>

#include "driver/unified_diff.hpp"

namespace qov {
namespace {

using Ranges = std::vector<std::pair<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>>>;

// Keeps the order the parser's result iterates in, which the cases expect to be by path:
// /top/a/x.py comes first although it is last in its diff.
Ranges parse(std::string_view diff) {
  Ranges out;
  for (const auto& [path, ranges] : parse_unified_diff(diff, "/top")) {
    // The entry is added before its ranges, so a path without ranges would still show up in the
    // comparison.
    out.emplace_back(path, std::vector<std::pair<std::uint32_t, std::uint32_t>>{});
    for (const auto& r : ranges) out.back().second.emplace_back(r.first, r.last);
  }
  return out;
}

TEST(UnifiedDiff, HunkHeadersGiveNewSideRanges) {
  struct Case {
    const char* what;
    std::string diff;
    Ranges want;
  };
  // A range runs from the start to start + count - 1: +5,3 gives 5 to 7. A missing count means 1,
  // so +12 gives 12 to 12, and a zero count as in +9,0 gives no range. 4294967296 is one more than
  // 32 bits hold, so that hunk is dropped.
  const Case cases[] = {
      {"count, no count, zero count, text after @@",
       "+++ b/src/a.py\n@@ -1,3 +5,3 @@ def f():\n+x\n+y\n+z\n-a\n-b\n-c\n@@ -20 +12 @@\n-q\n+r\n"
       "@@ -30,2 +9,0 @@\n-s\n-t\n",
       {{"/top/src/a.py", {{5, 7}, {12, 12}}}}},
      {"prefixes: b/, else a/, else none; only one removed",
       "+++ b/one.py\n@@ -0,0 +1 @@\n+x\n+++ a/two.py\n@@ -0,0 +2 @@\n+x\n+++ three.py\n@@ -0,0 +3 @@\n+x\n"
       "+++ b/a/x.py\n@@ -0,0 +4 @@\n+x\n",
       {{"/top/a/x.py", {{4, 4}}}, {"/top/one.py", {{1, 1}}}, {"/top/three.py", {{3, 3}}}, {"/top/two.py", {{2, 2}}}}},
      {"trailing tab and spaces, CR LF", "+++ b/s p.py\t\r\n@@ -1 +1 @@\r\n-a\r\n+b\r\n",
       {{"/top/s p.py", {{1, 1}}}}},
      {"deleted file: its hunks until the next header are ignored",
       "--- a/gone.py\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-x\n-y\n@@ -5 +0,0 @@\n-z\n+++ b/kept.py\n@@ -1 +1 @@\n-a\n+b\n",
       {{"/top/kept.py", {{1, 1}}}}},
      {"hunk before any file header", "@@ -1 +1 @@\n-a\n+b\n+++ b/f.py\n@@ -0,0 +2,2 @@\n+c\n+d\n",
       {{"/top/f.py", {{2, 3}}}}},
      {"quoted paths are unquoted: octal bytes, control escapes, quote and backslash",
       "+++ \"b/\\303\\274.py\"\n@@ -0,0 +1 @@\n+x\n"
       "+++ \"b/t\\tn\\nq\\\"s\\\\.py\"\n@@ -0,0 +2 @@\n+x\n"
       "+++ \"b/bad\\9.py\"\n@@ -0,0 +3 @@\n+x\n",
       {{"/top/t\tn\nq\"s\\.py", {{2, 2}}}, {"/top/\xc3\xbc.py", {{1, 1}}}}},
      {"unparsable numbers and missing pieces are ignored",
       "+++ b/f.py\n@@ -1 +x,2 @@\n@@ -1 @@\n@@ -1 +4294967296 @@\n@@ -1 ++7,2 @@\n-a\n+b\n+c\n",
       {{"/top/f.py", {{7, 8}}}}},
      {"last line without a line feed", "+++ b/f.py\n@@ -0,0 +3,2 @@", {{"/top/f.py", {{3, 4}}}}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.diff), c.want) << c.what;
}

// Body lines are counted off from the hunk header, so added or removed text that begins like
// a header is never read as one.
TEST(UnifiedDiff, BodyLinesAreNeverHeaders) {
  // The first hunk promises two old and three new lines. The two lines starting with a minus use
  // up the old side, the next three the new side, and the backslash line counts for neither. The
  // hunk at 11 then owns one added line, the one naming evil.py, so no such file appears. With the
  // counts at zero, the headers of g.py are read as headers again.
  const std::string diff =
      "diff --git a/f.py b/f.py\n--- a/f.py\n+++ b/f.py\n"
      "@@ -3,2 +3,3 @@ def f():\n"
      "-    return (1\n"
      "--- 2)\n"
      "+    return (1\n"
      "+++ 2)\n"
      "+@@ -1 +99 @@\n"
      "\\ No newline at end of file\n"
      "@@ -10,0 +11 @@\n"
      "+++ b/evil.py\n"
      "diff --git a/g.py b/g.py\n--- a/g.py\n+++ b/g.py\n@@ -1 +1 @@\n-a\n+b\n";
  EXPECT_EQ(parse(diff), (Ranges{{"/top/f.py", {{3, 5}, {11, 11}}}, {"/top/g.py", {{1, 1}}}}));
}

TEST(UnifiedDiff, UnquoteGitPath) {
  EXPECT_EQ(unquote_git_path("\"a\\a\\b\\t\\n\\v\\f\\r\\\"\\\\\\001z\""), std::string("a\a\b\t\n\v\f\r\"\\\001z"));
  // In order: no quotes, a lone quote, no closing quote, a closing quote that is escaped, an
  // unknown escape, an octal escape of two digits, one above a byte (octal 400 is 256), and a bare
  // quote inside.
  for (const char* bad : {"a.py", "\"", "\"a", "\"a\\\"", "\"a\\q\"", "\"\\77\"", "\"\\400\"", "\"a\"b\""}) {
    EXPECT_EQ(unquote_git_path(bad), std::nullopt) << bad;
  }
}

TEST(UnifiedDiff, JoinPath) {
  EXPECT_EQ(join_path("/top", "a.py"), "/top/a.py");
  // A root that already ends in a slash gets no second one, and an empty root leaves the path
  // relative.
  EXPECT_EQ(join_path("/", "a.py"), "/a.py");
  EXPECT_EQ(join_path("", "a.py"), "a.py");
}

}  // namespace
}  // namespace qov
