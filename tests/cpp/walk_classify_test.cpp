/*
 * Checks which files classify_file keeps or skips and what its errors say. The tests write files
 * into their own TempTree and pass the path through classify_text, which turns a keep, a skip and
 * a failure into one string that a table can hold. Many cases give one file two reasons to be
 * skipped, or switch the minified check off, so they pin the order of the checks as well as each
 * result.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "walk/classify.hpp"
#include "walk_fixture.hpp"

namespace qov {
namespace {

using walk_test::TempTree;

// "keep", a skip kind's text, or "error: " and the chain.
std::string classify_text(const std::string& path, std::optional<std::uint64_t> limit, bool skip_minified) {
  auto r = classify_file(path, limit, skip_minified);
  if (!r.ok()) return "error: " + r.error().to_line();
  return r.value() ? std::string(r.value()->kind_text()) : "keep";
}

// Replaces bytes at offsets 50, 150, 250 and so on, so the length stays `total`. The last offset
// must lie inside the string: 5 line feeds reach offset 450.
std::string lines_of(std::size_t total, std::size_t line_feeds) {
  std::string s(total, 'a');
  for (std::size_t i = 0; i < line_feeds; ++i) s[i * 100 + 50] = '\n';
  return s;
}

struct Case {
  const char* name;
  // Some cases hold NUL bytes, so those strings are built with an explicit length; a bare literal
  // would end at its first NUL.
  std::string contents;
  bool skip_minified;
  const char* want;
};

TEST(WalkClassify, SizeBinaryAndMinifiedInOrder) {
  const TempTree t;
  // Above 8192 on purpose: late_nul.py is 8193 bytes long and must pass the size check to reach
  // the content check.
  const std::uint64_t limit = 9000;
  const Case cases[] = {
      {"empty.py", "", true, "keep"},
      {"at_limit.py", std::string(9000, 'a'), true, "keep"},
      {"over_limit.py", std::string(9001, 'a'), true, "too-large"},
      {"over_limit_binary.py", std::string(9001, '\0'), true, "too-large"},  // size before content
      {"nul.py", std::string("ab\0cd", 5), false, "binary"},
      {"utf16.txt", std::string("\xff\xfeh\0i\0", 6), false, "binary"},
      {"late_nul.py", std::string(8192, 'a') + '\0', false, "keep"},  // beyond the head
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_text(t.file(c.name, c.contents), limit, c.skip_minified), c.want) << c.name;
  }
}

TEST(WalkClassify, MinifiedByNameOrLineDensity) {
  const TempTree t;
  // One line of 3000 bytes, beyond the 2000 that narrow.css still passes, so for the cases that
  // use it the name decides.
  const std::string dense(3000, 'a');
  std::string cr_lines(3000, 'a');
  // Puts a carriage return at 0, 80, up to 2960. If these ended lines, a line would average about
  // 80 bytes and cr.js would be kept.
  for (std::size_t i = 0; i < cr_lines.size(); i += 80) cr_lines[i] = '\r';
  const Case cases[] = {
      // A minified name is decided before the file is read: the NUL byte is never seen.
      {"app.min.js", std::string("\0", 1), true, "minified"},
      {"style.min.css", "a{}\n", true, "minified"},
      {"app2.min.js", std::string("\0", 1), false, "binary"},
      {"style2.min.css", "a{}\n", false, "keep"},
      // Extensions compare case-sensitively.
      {"APP.MIN.JS", dense, true, "keep"},
      {"x.JS", dense, true, "keep"},
      // 8192-byte head: 4 line feeds give 2048 bytes a line, 5 give 1638.
      {"four.js", lines_of(8192, 4), true, "minified"},
      {"five.js", lines_of(8192, 5), true, "keep"},
      {"four_off.js", lines_of(8192, 4), false, "keep"},
      {"wide.css", std::string(2001, 'a'), true, "minified"},
      {"narrow.css", std::string(2000, 'a'), true, "keep"},
      {"m.mjs", dense, true, "minified"},
      {"c.cjs", dense, true, "minified"},
      {"t.ts", dense, true, "keep"},
      {"t.jsx", dense, true, "keep"},
      {"t.scss", dense, true, "keep"},
      {".js", dense, true, "keep"},  // a leading dot starts no extension
      // Carriage returns alone end no line.
      {"cr.js", cr_lines, true, "minified"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_text(t.file(c.name, c.contents), std::nullopt, c.skip_minified), c.want) << c.name;
  }
}

TEST(WalkClassify, FailuresCarryTheStepAndPath) {
  const TempTree t;
  const std::string missing = t.path("missing.py");
  EXPECT_EQ(classify_text(missing, std::nullopt, false), "error: stat " + missing + ": No such file or directory");
  // Root opens a file whatever its mode, so there the result would be "keep" and not an error.
  if (::geteuid() != 0) {
    const std::string locked = t.file("locked.py");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(classify_text(locked, std::nullopt, false), "error: open " + locked + ": Permission denied");
  }
  // A directory opens but cannot be read.
  const std::string dir = t.dir("d.py");
  EXPECT_EQ(classify_text(dir, std::nullopt, false), "error: read " + dir + ": Is a directory");
}

TEST(WalkClassify, TheDriversLimitIsInclusive) {
  const TempTree t;
  constexpr std::uint64_t kLimit = 26'214'400;
  for (const std::uint64_t size : {kLimit, kLimit + 1}) {
    const std::string p = t.file("big" + std::to_string(size) + ".py", "");
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size)), 0);  // sparse: zeros, so binary when read
    // At the limit the file passes the size check, is read and turns out binary; one byte more
    // stops at the size check.
    EXPECT_EQ(classify_text(p, kLimit, false), size == kLimit ? "binary" : "too-large");
  }
}

}  // namespace
}  // namespace qov
