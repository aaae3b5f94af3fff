#include <gtest/gtest.h>

#include "walk/ignore_pattern.hpp"

namespace qov {
namespace {

// '-' no pattern matches, 'I' the last match ignores, 'W' the last match is a "!" line.
char decide(const IgnoreFile& file, std::string_view rel, bool is_dir) {
  const std::size_t slash = rel.rfind('/');
  IgnoreSubject s;
  s.relative = rel;
  s.basename = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  s.is_dir = is_dir;
  const IgnorePattern* m = file.last_match(s);
  return m == nullptr ? '-' : (m->negated ? 'W' : 'I');
}

struct Case {
  const char* lines;
  const char* path;
  bool dir;
  char want;
};

TEST(WalkIgnorePattern, MatchesAsGitDoes) {
  const Case cases[] = {
      // Names without a slash match at any depth; with a slash they are anchored.
      {"foo", "foo", false, 'I'},
      {"foo", "a/b/foo", false, 'I'},
      {"foo", "a/foo/b", false, '-'},  // the directory a/foo itself is what matches
      {"/foo", "foo", false, 'I'},
      {"/foo", "a/foo", false, '-'},
      {"a/foo", "a/foo", false, 'I'},
      {"a/foo", "x/a/foo", false, '-'},
      {"a/*.c", "a/x.c", false, 'I'},
      {"a/*.c", "a/b/x.c", false, '-'},
      // Directory-only patterns.
      {"build/", "build", true, 'I'},
      {"build/", "build", false, '-'},
      {"a/b/", "a/b", true, 'I'},
      // "*", "?" and classes never cross "/".
      {"*.py", "a/b.py", false, 'I'},
      {"a*b", "a/b", false, '-'},
      {"x/a?b", "x/a/b", false, '-'},
      {"x/a?b", "x/acb", false, 'I'},
      {"x/a[/]b", "x/a/b", false, '-'},
      // "**".
      {"**/foo", "foo", false, 'I'},
      {"**/foo", "a/b/foo", false, 'I'},
      {"a/**/b", "a/b", false, 'I'},
      {"a/**/b", "a/x/y/b", false, 'I'},
      {"a/**/b", "a/xb", false, '-'},
      {"a/**", "a/x/y", false, 'I'},
      {"a/**", "a", true, '-'},
      {"a**b", "axxb", false, 'I'},
      {"x/a**b", "x/a/b", false, '-'},  // not between slashes: a plain "*"
      {"foo**/bar", "foo/x/y/bar", false, 'I'},  // git splits off "foo" first; "**/" then starts the rest
      {"**", "any/thing", false, 'I'},
      {"***/x", "a/b/x", false, 'I'},
      // Classes.
      {"[ab].c", "b.c", false, 'I'},
      {"[!ab].c", "b.c", false, '-'},
      {"[^ab].c", "z.c", false, 'I'},
      {"[a-c]x", "bx", false, 'I'},
      {"[a-c]x", "dx", false, '-'},
      {"[]]x", "]x", false, 'I'},
      {"[!]]x", "]x", false, '-'},
      {"[a-]x", "-x", false, 'I'},
      {"[[:digit:]]x", "7x", false, 'I'},
      {"[[:digit:]]x", "ax", false, '-'},
      {"[[:upper:][:digit:]]", "Q", false, 'I'},
      {"[[:bogus:]]", "b", false, '-'},  // unknown class: matches nothing
      {"[abc", "a", false, '-'},         // unterminated: matches nothing
      {"[\\]]", "]", false, 'I'},
      // Escapes, comments, blanks, trailing spaces.
      {"\\*", "*", false, 'I'},
      {"\\*", "x", false, '-'},
      {"\\#x", "#x", false, 'I'},
      {"#x", "#x", false, '-'},
      {"\\!x", "!x", false, 'I'},
      {"a\\", "a", false, '-'},  // a lone trailing backslash matches nothing
      {"foo   ", "foo", false, 'I'},
      {"foo\\ ", "foo ", false, 'I'},
      {"foo\\ ", "foo", false, '-'},
      {" foo", " foo", false, 'I'},
      {"\xEF\xBB\xBF" "foo", "foo", false, 'I'},
      {"foo\r\n", "foo", false, 'I'},
      // Later lines win; "!" re-includes.
      {"*.log\n!keep.log", "keep.log", false, 'W'},
      {"!keep.log\n*.log", "keep.log", false, 'I'},
      {"*\n!*/", "d", true, 'W'},
      {"*\n!*/", "f", false, 'I'},
      {"!", "x", false, '-'},
      {"/", "x", true, '-'},
  };
  for (const auto& c : cases) {
    const IgnoreFile file = IgnoreFile::parse(c.lines, ".gitignore");
    EXPECT_EQ(decide(file, c.path, c.dir), c.want)
        << "pattern \"" << c.lines << "\" path " << c.path << (c.dir ? "/" : "");
  }
}

TEST(WalkIgnorePattern, OutsideTheBaseOnlyNamePatternsMatch) {
  const IgnoreFile file = IgnoreFile::parse("gen.py\n/top.py\nsub/x.py\n", "extra");
  IgnoreSubject s;
  s.under_base = false;
  for (const char* name : {"gen.py", "top.py", "x.py"}) {
    s.basename = name;
    const IgnorePattern* m = file.last_match(s);
    EXPECT_EQ(m != nullptr, std::string_view(name) == "gen.py") << name;
  }
}

TEST(WalkIgnorePattern, MatchNamesItsLine) {
  const IgnoreFile file = IgnoreFile::parse("# c\n\n*.py\n!k.py\n", "dir/.gitignore");
  IgnoreSubject s;
  s.relative = s.basename = "k.py";
  const IgnorePattern* m = file.last_match(s);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->line, 4U);
  EXPECT_EQ(m->text, "!k.py");
  EXPECT_EQ(file.path(), "dir/.gitignore");
}

TEST(WalkIgnorePattern, PathologicalGlobStaysLinear) {
  // A backtracking matcher needs exponential time here; ours is bounded by text × pattern.
  const IgnoreGlob g = IgnoreGlob::compile("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
  EXPECT_FALSE(g.matches(std::string(200, 'a')));
  EXPECT_TRUE(g.matches(std::string(200, 'a') + "b"));
  std::string long_pattern;
  for (int i = 0; i < 150; ++i) long_pattern += "?";
  EXPECT_TRUE(IgnoreGlob::compile(long_pattern).matches(std::string(150, 'z')));
  EXPECT_FALSE(IgnoreGlob::compile(long_pattern).matches(std::string(149, 'z')));
}

}  // namespace
}  // namespace qov
