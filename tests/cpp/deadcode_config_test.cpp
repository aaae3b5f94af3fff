/*
 * Parses small TOML texts with parse_deadcode_config and checks either the configuration that
 * comes back or the wording of the error. Accepted texts go through parse_ok and rejected ones
 * through parse_err, which hands back the rendered report so that tests can search it. The
 * remaining tests look at the report itself: its position header, the echoed source line with
 * carets under the offending text, how a very long line is shortened, and which of two errors is
 * reported. The tests share no state, since each call parses its own text.
 */
#include <gtest/gtest.h>

#include "resolve/deadcode/config.hpp"

namespace qov {
namespace {

// A failed parse is recorded without stopping the test, and an empty configuration is returned so
// that value() is not read from an error result. Callers that index into the lists must therefore
// assert the sizes first.
DeadcodeConfig parse_ok(std::string_view text) {
  auto r = parse_deadcode_config(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_line());
  return r.ok() ? r.value() : DeadcodeConfig{};
}

// When the text parses after all, the empty string returned here makes the callers' searches for a
// message fail too.
std::string parse_err(std::string_view text) {
  auto r = parse_deadcode_config(text);
  EXPECT_FALSE(r.ok());
  return r.ok() ? "" : r.error().to_line();
}

// The three framework rules divide the work: the first gives just the required id and language and
// so shows the defaults, the second overrides some of them, and the third fills the keys the
// others leave out.
TEST(DeadcodeConfig, ReadsEveryKeyWithDefaults) {
  // The text opens with a UTF-8 byte order mark, which must be skipped before the first comment
  // and key are read.
  const auto c = parse_ok(
      "\xEF\xBB\xBF# comment\n"
      "roots = [\"main\", \"cli.*\"]\n"
      "root_attributes = [\"@app.route\"]\n"
      "[[allow]]\nname = \"legacy.*\"\nreason = \"kept for plugins\"\n"
      "[[allow]]\nname = \"only_name\"\n"
      "[[framework]]\nid = \"myfw\"\nlanguage = \"python\"\n"
      "[[framework]]\nid = \"jobs\"\nlanguage = \"go\"\nkind = \"queue\"\nregistrars = [\"Q.Register\"]\n"
      "node = false\nstring_targets = true\natributes = [\"typo is ignored\"]\n"
      "[[framework]]\nid = \"all\"\nlanguage = \"java\"\ndetect = [\"org.example\"]\n"
      "detect_paths = [\"src/main\"]\nattributes = [\"@Handler\"]\nbase_types = [\"Servlet\"]\n"
      "methods = [\"doGet\"]\nobserver_types = [\"Listener\"]\nhandler_on_enclosing_owner = true\n");
  EXPECT_EQ(c.roots, (std::vector<std::string>{"main", "cli.*"}));
  EXPECT_EQ(c.root_attributes, (std::vector<std::string>{"@app.route"}));
  ASSERT_EQ(c.allow.size(), 2u);
  EXPECT_EQ(c.allow[0].reason, "kept for plugins");
  EXPECT_EQ(c.allow[1].reason, "");
  ASSERT_EQ(c.framework.size(), 3u);
  // Without a `kind` key a rule is Lifecycle, and without a `node` key node is true.
  EXPECT_EQ(c.framework[0].kind, EntryKind::Lifecycle);
  EXPECT_TRUE(c.framework[0].node);
  EXPECT_TRUE(c.framework[0].attributes.empty());
  EXPECT_EQ(c.framework[1].kind, EntryKind::Queue);
  EXPECT_FALSE(c.framework[1].node);
  EXPECT_TRUE(c.framework[1].string_targets);
  // The misspelt `atributes` is dropped inside a framework rule, while an unknown key at the top
  // level or in an allow entry is an error, as the next test shows.
  EXPECT_TRUE(c.framework[1].attributes.empty());
  EXPECT_EQ(c.framework[1].registrars, (std::vector<std::string>{"Q.Register"}));
  EXPECT_FALSE(c.framework[1].handler_on_enclosing_owner);
  // Every key of a rule lands in its own field.
  const auto& all = c.framework[2];
  using V = std::vector<std::string>;
  EXPECT_EQ(all.detect, V{"org.example"});
  EXPECT_EQ(all.detect_paths, V{"src/main"});
  EXPECT_EQ(all.attributes, V{"@Handler"});
  EXPECT_EQ(all.base_types, V{"Servlet"});
  EXPECT_EQ(all.methods, V{"doGet"});
  EXPECT_EQ(all.observer_types, V{"Listener"});
  EXPECT_TRUE(all.registrars.empty());
  EXPECT_TRUE(all.handler_on_enclosing_owner);

  // A document holding nothing but a comment is valid and gives empty lists, not an error.
  const auto empty = parse_ok("# nothing here\n");
  EXPECT_TRUE(empty.roots.empty() && empty.allow.empty() && empty.framework.empty());
}

TEST(DeadcodeConfig, ShapeErrorsNameTheFieldAndPosition) {
  // The first case pins the layout of the report, with four carets for the four letters of `rots`;
  // the others pin just the message. Variant names are case-sensitive, so `Network` is refused
  // although `network` exists.
  const std::pair<const char*, const char*> cases[] = {
      {"rots = [\"a\"]\n",
       "TOML parse error at line 1, column 1\n  |\n1 | rots = [\"a\"]\n  | ^^^^\n"
       "unknown field `rots`, expected one of `roots`, `root_attributes`, `allow`, `framework`"},
      {"[[allow]]\nreason = \"x\"\n", "missing field `name`"},
      {"[[allow]]\nname = \"a\"\nwhy = \"x\"\n", "unknown field `why`, expected `name` or `reason`"},
      {"[[framework]]\nlanguage = \"go\"\n", "missing field `id`"},
      {"[[framework]]\nid = \"x\"\n", "missing field `language`"},
      {"[[framework]]\nid = \"x\"\nlanguage = \"go\"\nkind = \"Network\"\n",
       "unknown variant `Network`, expected one of `network`, `queue`, `schedule`, `cli`, `ffi`, `lifecycle`, "
       "`test`, `public`"},
      {"[allow]\nname = \"a\"\n", "invalid type: map, expected a sequence"},
      {"roots = \"main\"\n", "invalid type: string \"main\", expected a sequence"},
      {"roots = [1]\n", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& [text, want] : cases) {
    const std::string got = parse_err(text);
    EXPECT_NE(got.find(want), std::string::npos) << "text:\n" << text << "got:\n" << got;
    EXPECT_TRUE(got.starts_with("TOML parse error at line ")) << got;
  }
  // Syntax errors come from the reader with their position.
  EXPECT_TRUE(parse_err("roots = [\n").starts_with("TOML parse error at line "));
  EXPECT_TRUE(parse_err("a = 1\na = 2\n").starts_with("TOML parse error at line 2"));
}

// The echoed line and caret line of a report ("1 | ..." and "  | ..."), after the header.
std::pair<std::string, std::string> echo_of(const std::string& report) {
  const std::size_t line = report.find("\n1 | ");
  const std::size_t caret = report.find("\n  | ", line + 1);
  const std::size_t end = report.find('\n', caret + 1);
  if (line == std::string::npos || caret == std::string::npos || end == std::string::npos) return {};
  return {report.substr(line + 5, caret - line - 5), report.substr(caret + 5, end - caret - 5)};
}

// A minified or generated file has one huge line: the report shows a readable window of
// it around the error, the carets still under the offending text.
TEST(DeadcodeConfig, ALongOffendingLineIsCutAroundTheError) {
  const std::string pad(5000, ' ');
  struct Case {
    std::string text;
    std::string at;  // the text the carets must start under
  };
  const Case cases[] = {
      {"rots = 1 #" + std::string(5000, 'x') + "\n", "rots"},                       // error at the start
      {"roots = [" + pad + "1]\n", "1]"},                                         // in the middle
      {"roots = [" + pad + "\"a\", 1" + pad + "]\n", "1"},                        // middle, cut both ends
      {"roots = [" + pad + "\"\xC3\xA9\xC3\xA9\", 1]\n", "1]"},                 // characters, not bytes
  };
  for (const auto& c : cases) {
    const auto [line, carets] = echo_of(parse_err(c.text));
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 130u);
    const std::size_t caret = carets.find('^');
    ASSERT_NE(caret, std::string::npos);
    // Count characters up to the caret column in the echoed line.
    std::size_t byte = 0;
    // Each round steps over one character: the inner loop also skips UTF-8 continuation bytes,
    // whose top bits are 10. In the last case the two accented letters take four bytes but two
    // columns, so counting bytes would stop two short of `1]`.
    for (std::size_t chars = 0; chars < caret && byte < line.size(); ++chars) {
      do ++byte; while (byte < line.size() && (static_cast<unsigned char>(line[byte]) & 0xC0) == 0x80);
    }
    EXPECT_EQ(line.substr(byte, c.at.size()), c.at);
    // The leading dots appear when text to the left was cut away, which holds for all cases but
    // the error in column 1.
    EXPECT_EQ(line.starts_with("..."), c.at != "rots");
  }
  // A line of ordinary length is echoed whole.
  const auto [line, carets] = echo_of(parse_err("roots = [" + std::string(100, ' ') + "1]\n"));
  EXPECT_EQ(line, "roots = [" + std::string(100, ' ') + "1]");
  // `roots = [` is 9 characters and the padding 100, so the caret follows 109 spaces.
  EXPECT_EQ(carets, std::string(109, ' ') + "^");
}

TEST(DeadcodeConfig, FirstErrorInDocumentOrderWins) {
  // The reader stores keys sorted; errors still follow the order of the file.
  const std::string got = parse_err("zeta = 1\nalpha = 2\n");
  // `alpha` sorts before `zeta`, so a check that walked the sorted keys would name `alpha` here.
  EXPECT_NE(got.find("unknown field `zeta`"), std::string::npos) << got;
}

}  // namespace
}  // namespace qov
