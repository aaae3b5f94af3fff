// Name patterns: glob and regular-expression syntax, the exact error texts, list
// compilation, and the dead-code user roots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/name_patterns.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

// The error text is streamed only when the expectation fails, so std::get<std::string> is not
// reached for a good pattern. For a bad one the failure is recorded first, and then
// std::get<NamePattern> throws std::bad_variant_access, which ends the calling test.
bool filter_matches(const std::string& pattern, const std::string& subject) {
  auto p = parse_filter_pattern(pattern);
  EXPECT_TRUE(std::holds_alternative<NamePattern>(p)) << pattern << ": " << std::get<std::string>(p);
  return std::get<NamePattern>(p).matches(subject);
}

// Unlike filter_matches this does not throw on the wrong outcome: a pattern that unexpectedly
// compiles gives an empty text, so the caller's comparison fails too and its loop goes on to the
// next case.
std::string filter_error(const std::string& pattern) {
  auto p = parse_filter_pattern(pattern);
  EXPECT_TRUE(std::holds_alternative<std::string>(p)) << pattern;
  return std::holds_alternative<std::string>(p) ? std::get<std::string>(p) : std::string();
}

// Every row passes through parse_filter_pattern, so the exact prefix "glob:" alone decides which
// syntax reads the rest. Most features have a matching and a refused subject, because a pattern
// that matched too much would pass the positive rows unnoticed.
TEST(NamePatterns, MatchTable) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool match;
  };
  // Subjects are UTF-8 bytes: "caf\xC3\xA9" is five bytes but four characters. "\\bcaf\\b" must
  // fail on it, whereas a byte-wise ASCII boundary would see a word end between "f" and 0xC3 and
  // match. Literals such as "a\xC2\xA0" "b" are split because a hex escape takes every hex digit
  // that follows, and "b" is one. In the glob rows, "]" right after "[" or "[!" is a member of the
  // set, and a "-" before the closing bracket is a plain character.
  const Case cases[] = {
      // Regular expressions match anywhere, case-sensitively unless folding is asked for.
      {"main", "app.main_loop", true},
      {"main", "Main::main", true},
      {"main", "MAIN", false},
      {"^main$", "main", true},
      {"^main$", "app.main", false},
      {"(?i)^main$", "MAIN", true},
      {"^caf.$", "caf\xC3\xA9", true},  // "." is one code point, not one byte
      {"Glob:main", "main", false},     // not the glob prefix: a regex needing "Glob:"
      {"globmain", "globmain", true},
      // \w, \d, \s and \b are Unicode-aware; their negations too.
      {"^m\\.caf\\w$", "m.caf\xC3\xA9", true},
      {"^\\w+$", "\xD0\xB4\xD0\xB0\xCC\x81_9", true},     // Cyrillic, a combining accent, "_", a digit
      {"^\\w$", "\xE2\x82\xAC", false},                   // the euro sign is no word character
      {"^\\W$", "\xC3\xA9", false},
      {"^\\W$", "\xE2\x82\xAC", true},
      {"^\\d$", "\xD9\xA3", true},                         // ARABIC-INDIC DIGIT THREE
      {"^\\D$", "\xD9\xA3", false},
      {"^a\\sb$", "a\xC2\xA0" "b", true},                     // NO-BREAK SPACE
      {"^a\\Sb$", "a\xC2\xA0" "b", false},
      {"^[\\w.]+$", "m.caf\xC3\xA9", true},
      {"^[^\\w]$", "\xC3\xA9", false},
      {"^[\\d]$", "\xD9\xA3", true},
      {"^[\\s]$", "\xE3\x80\x80", true},                  // IDEOGRAPHIC SPACE
      {"\\bcaf\\b", "m.caf\xC3\xA9", false},               // "é" continues the word
      {"\\bcaf\xC3\xA9\\b", "m.caf\xC3\xA9", true},
      {"\\bcaf\xC3\xA9\\b", "m.caf\xC3\xA9s", false},
      {"\\b\xC3\xA9t\xC3\xA9", "x.\xC3\xA9t\xC3\xA9", true},
      {"\\b\xC3\xA9t\xC3\xA9", "x\xC3\xA9t\xC3\xA9", false},
      {"\\w+\\b", "caf\xC3\xA9", true},
      {"^caf\\b", "caf\xC3\xA9", false},
      {"^caf\xC3\xA9\\b$", "caf\xC3\xA9", true},
      {"\\Bf\xC3\xA9", "caf\xC3\xA9", true},                // inside a word: no boundary
      {"\\Bcaf", "caf\xC3\xA9", false},
      {"caf\\B", "caf\xC3\xA9", true},
      {"\\.\\bx", "a.x", true},                              // both sides known: a point, then a word
      {"a\\bx", "ax", false},
      {"\\bmain\\b", "app.main", true},                      // ASCII as before
      {"\\bmain\\b", "app.main_loop", false},
      {"^\\Q\\w\\E$", "\\w", true},                         // quoted text stays literal
      {"a\\x2E\\bb", "a.b", true},                            // an escaped point is no word character
      {"^[\\pL\\x{300}]+$", "e\xCC\x80", true},
      // Globs cover the whole name; "*" crosses every separator.
      {"glob:main", "main", true},
      {"glob:main", "app.main", false},
      {"glob:*.test_*", "pkg.mod.test_one", true},
      {"glob:*.test_*", "test_one", false},
      {"glob:a*z", "a::b/c.d::z", true},
      {"glob:", "", true},
      {"glob:", "x", false},
      {"glob:?", "\xC3\xA9", true},  // "?" is one character, not one byte
      {"glob:??", "\xC3\xA9", false},
      {"glob:[a-c]x", "bx", true},
      {"glob:[a-c]x", "dx", false},
      {"glob:[!a-c]x", "dx", true},
      {"glob:[!a-c]x", "ax", false},
      {"glob:[]]", "]", true},
      {"glob:[!]]", "a", true},
      {"glob:[!]]", "]", false},
      {"glob:[a-]", "-", true},
      {"glob:Main", "main", false},
      {"glob:.hidden", ".hidden", true},
      {"glob:\\*", "\\abc", true},  // a backslash is a plain character
      // "**" as a whole component.
      {"glob:**", "a::b.c", true},
      {"glob:**/x", "x", true},
      {"glob:**/x", "a/b/x", true},
      {"glob:**/x", "ax", false},
      {"glob:a/**/b", "a/b", true},
      {"glob:a/**/b", "a/x/y/b", true},
      {"glob:a/**/b", "ab", false},
      {"glob:a/**", "a/x", true},
      {"glob:a/**/**/b", "a/b", true},
  };
  for (const Case& c : cases) {
    // Pattern and subject are both printed, since many patterns occur in several rows.
    EXPECT_EQ(filter_matches(c.pattern, c.subject), c.match) << c.pattern << " on " << c.subject;
  }
}

TEST(NamePatterns, ErrorTexts) {
  // In "[(?<]x(?<!a)b" the first "(?<" lies inside a character set and is harmless; it is the
  // later "(?<!" that is refused. The last row holds both a named group and a backreference, and
  // the group's error is the one reported.
  const std::pair<const char*, const char*> cases[] = {
      {"glob:a***", "invalid glob pattern 'a***': Pattern syntax error near position 1: wildcards are either "
                    "regular `*` or recursive `**`"},
      {"glob:a**", "invalid glob pattern 'a**': Pattern syntax error near position 1: recursive wildcards must "
                   "form a single path component"},
      {"glob:x/**y", "invalid glob pattern 'x/**y': Pattern syntax error near position 2: recursive wildcards "
                     "must form a single path component"},
      {"glob:ab[c", "invalid glob pattern 'ab[c': Pattern syntax error near position 2: invalid range pattern"},
      {"glob:[z-a]", "invalid glob pattern '[z-a]': Pattern syntax error near position 0: invalid range pattern"},
      {"glob:[]", "invalid glob pattern '[]': Pattern syntax error near position 0: invalid range pattern"},
      {"(", "invalid regex pattern '(': missing ): ("},
      {"a(?=b)", "invalid regex pattern 'a(?=b)': look-around, including look-ahead and look-behind, is not "
                 "supported"},
      {"a(?!b)", "invalid regex pattern 'a(?!b)': look-around, including look-ahead and look-behind, is not "
                 "supported"},
      {"(?<=a)b", "invalid regex pattern '(?<=a)b': look-around, including look-ahead and look-behind, is not "
                  "supported"},
      {"[(?<]x(?<!a)b", "invalid regex pattern '[(?<]x(?<!a)b': look-around, including look-ahead and "
                        "look-behind, is not supported"},
      {"(a)\\1", "invalid regex pattern '(a)\\1': backreferences are not supported"},
      {"(?<n>a)\\k<n>", "invalid regex pattern '(?<n>a)\\k<n>': invalid perl operator: (?<"},
  };
  for (const auto& [pattern, message] : cases) EXPECT_EQ(filter_error(pattern), message) << pattern;
}

TEST(NamePatterns, ListsStopAtTheirFirstBadText) {
  // The second and third texts are both invalid. The message is about "(", so compilation stops at
  // the first bad text, and the caller gets that error in place of any patterns.
  const std::vector<std::string> filter = {"ok", "(", "glob:***"};
  auto f = compile_filter_patterns(filter);
  ASSERT_TRUE(std::holds_alternative<std::string>(f));
  EXPECT_EQ(std::get<std::string>(f), "--filter: invalid regex pattern '(': missing ): (");

  // An exclusion glob keeps its "glob:" as part of the glob.
  const std::vector<std::string> globs = {"glob:a*", "[x"};
  // "glob:a*" compiles, so the error belongs to the second entry, with the option's name put in
  // front.
  auto g = compile_exclude_globs(globs);
  ASSERT_TRUE(std::holds_alternative<std::string>(g));
  EXPECT_EQ(std::get<std::string>(g),
            "--exclude-glob: invalid glob pattern '[x': Pattern syntax error near position 0: invalid range pattern");
  // The span covers only the first element, which leaves the invalid "[x" out.
  auto one = compile_exclude_globs(std::span(globs.data(), 1));
  ASSERT_TRUE(std::holds_alternative<std::vector<NamePattern>>(one));
  const auto& glob = std::get<std::vector<NamePattern>>(one).front();
  EXPECT_TRUE(glob.matches("glob:abc"));
  EXPECT_FALSE(glob.matches("abc"));

  const std::vector<std::string> regexes = {"glob:(", "x"};  // "glob:" is plain text here
  // The same text given to --filter would be read as a glob. Here the whole of it is a regular
  // expression, so the message quotes it with its prefix.
  auto r = compile_exclude_regexes(regexes);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_EQ(std::get<std::string>(r),
            "--exclude-regex: invalid regex pattern 'glob:(': missing ): glob:(");

  // An empty list is valid and gives no patterns, not an error.
  auto empty = compile_name_patterns({});
  ASSERT_TRUE(std::holds_alternative<std::vector<NamePattern>>(empty));
  EXPECT_TRUE(std::get<std::vector<NamePattern>>(empty).empty());
}

// Three callables are enough to tell the two lookups apart: match_callable_names merges the
// matches of all texts, while match_user_roots records which text made each callable a root.
TEST(NamePatterns, CallableNamesAndUserRoots) {
  using namespace format_fixture;
  Graph g = graph_new();
  insert_file(g, file(kMainPy, "main.py", "python", 10, 0.0));
  CallableNode a = callable(CallableId{1}, "app.main", "main", CallableKind::Function, "python", kMainPy, 1);
  a.attributes = {"@app.route('/')", "@app.get('/x')"};
  CallableNode b = callable(CallableId{2}, "app.helper", "helper", CallableKind::Function, "python", kMainPy, 5);
  CallableNode c = callable(CallableId{3}, "lib.main", "main", CallableKind::Function, "python", kMainPy, 9);
  c.attributes = {"@staticmethod"};
  // The attributes are set before this loop, so the graph receives complete nodes.
  for (auto* n : {&a, &b, &c}) insert_callable(g, *n);

  const std::vector<std::string> texts = {"main$", "glob:app.*"};
  auto ids = match_callable_names(g, texts);
  ASSERT_TRUE(std::holds_alternative<std::vector<CallableId>>(ids));
  // "main$" matches 1 and 3 and "glob:app.*" matches 1 and 2. Callable 1 is found twice but listed
  // once.
  EXPECT_EQ(std::get<std::vector<CallableId>>(ids), (std::vector<CallableId>{{1}, {2}, {3}}));

  const std::vector<std::string> roots = {"glob:*.main", "^app"};
  // Both attributes of callable 1 match the first pattern, yet it must yield a single root.
  // "static" is unanchored and so finds "@staticmethod" on callable 3.
  const std::vector<std::string> attrs = {"^@app\\.", "static"};
  auto user = match_user_roots(g, roots, attrs);
  ASSERT_TRUE(std::holds_alternative<std::vector<UserRoot>>(user));
  // Name patterns come first, in the order given, each with its matches; callable 1 therefore
  // appears under both. Attribute matches follow under the fixed label "root_attributes" instead
  // of the pattern's text.
  const std::vector<UserRoot> want = {{"glob:*.main", {1}}, {"glob:*.main", {3}},    {"^app", {1}},
                                      {"^app", {2}},        {"root_attributes", {1}}, {"root_attributes", {3}}};
  EXPECT_EQ(std::get<std::vector<UserRoot>>(user), want);

  // No patterns means no roots, not every callable.
  auto none = match_user_roots(g, {}, {});
  ASSERT_TRUE(std::holds_alternative<std::vector<UserRoot>>(none));
  EXPECT_TRUE(std::get<std::vector<UserRoot>>(none).empty());

  // One bad attribute pattern fails the whole call although the name patterns are valid, and the
  // message carries no option name.
  const std::vector<std::string> bad_attrs = {"("};
  auto bad = match_user_roots(g, roots, bad_attrs);
  ASSERT_TRUE(std::holds_alternative<std::string>(bad));
  EXPECT_EQ(std::get<std::string>(bad), "invalid regex pattern '(': missing ): (");
}

}  // namespace
}  // namespace qov
