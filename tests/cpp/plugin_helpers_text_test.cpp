// Node and text helpers of the plugins, on snippets parsed with the real grammars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/node_text.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;
using Words = std::vector<std::string_view>;

// An invalid byte makes the strict readers give up the node's whole text: the string 'x\xFFy'
// reads as empty, not as 'xy'. Only the lossy reader keeps the rest and puts U+FFFD (EF BF BD)
// where the bad bytes stood. Valid text passes through all three readers unchanged.
TEST(PluginHelpersText, NodeTextOfValidAndInvalidUtf8) {
  // The second string holds a lone 0xFF byte; the third a truncated two-byte sequence.
  const Parsed p("python", "a = 'caf\xC3\xA9'\nb = 'x\xFFy'\nc = 'z\xC3'\n");
  const TSNode good = p.find("string", 0);
  const TSNode bad = p.find("string", 1);
  const TSNode truncated = p.find("string", 2);

  EXPECT_EQ(node_text(good, p.source()), "'caf\xC3\xA9'");
  EXPECT_EQ(node_text_owned(good, p.source()), "'caf\xC3\xA9'");
  EXPECT_EQ(node_text_lossy(good, p.source()), "'caf\xC3\xA9'");

  EXPECT_EQ(node_text(bad, p.source()), "");
  EXPECT_EQ(node_text_owned(bad, p.source()), "");
  EXPECT_EQ(nix_node_text_trimmed(bad, p.source()), "");
  EXPECT_EQ(zig_node_text_unquoted(bad, p.source()), "");
  EXPECT_EQ(node_text_lossy(bad, p.source()), "'x\xEF\xBF\xBDy'");
  // The lone lead byte C3 is replaced on its own. The quote after it is not swallowed as the
  // missing second byte, so the closing quote survives.
  EXPECT_EQ(node_text_lossy(truncated, p.source()), "'z\xEF\xBF\xBD'");
}

TEST(PluginHelpersText, NodeOutsideItsSourceIsABrokenInvariant) {
  const Parsed p("python", "value = 1\n");
  const TSNode name = p.find("identifier");
  // The node covers bytes 0 to 5 of its own source, while the text passed here has only 3 bytes.
  // Such a mismatch must throw, because returning empty text would make it look like invalid
  // UTF-8.
  EXPECT_THROW((void)node_text(name, std::string_view("val")), InvariantViolation);
}

TEST(PluginHelpersText, ZigUnquotedRemovesQuoteRunsButNoWhiteSpace) {
  // Python's triple quotes serve only to get double quotes into a string_content node. The three
  // contents are ""name", then "name" with a space on each side, then three bare quotes.
  const Parsed p("python", "x = '''\"\"name\"'''\ny = ''' \"name\" '''\nz = '''\"\"\"'''\n");
  EXPECT_EQ(zig_node_text_unquoted(p.find("string_content", 0), p.source()), "name");
  // The outermost characters are spaces, so stripping stops at once and the inner quotes stay.
  // Trimming white space first would wrongly expose them.
  EXPECT_EQ(zig_node_text_unquoted(p.find("string_content", 1), p.source()), " \"name\" ");
  // Text made only of quotes shrinks to empty; the strip from the front and the one from the back
  // must not run past each other.
  EXPECT_EQ(zig_node_text_unquoted(p.find("string_content", 2), p.source()), "");
}

TEST(PluginHelpersText, NixTrimRemovesUnicodeWhiteSpace) {
  // A no-break space before the word, an ideographic space after it.
  const Parsed p("nix", "{ a = \"\xC2\xA0word\xE3\x80\x80\"; b = \" plain \"; }");
  EXPECT_EQ(nix_node_text_trimmed(p.find("string_fragment", 0), p.source()), "word");
  EXPECT_EQ(nix_node_text_trimmed(p.find("string_fragment", 1), p.source()), "plain");
}

TEST(PluginHelpersText, ChildFinders) {
  const Parsed p("javascript", "f('a', b);\ng(c);\n");
  const TSNode first_args = p.find("arguments", 0);
  const TSNode second_args = p.find("arguments", 1);
  // The string node comes back with its quotes still on, and a list without a string gives an
  // empty optional rather than a null node.
  const auto s = first_string_child(first_args);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(p.text_of(*s), "'a'");
  EXPECT_FALSE(first_string_child(second_args).has_value());

  // Anonymous children count: the opening parenthesis is one.
  const auto paren = child_of_kind(first_args, "(");
  ASSERT_TRUE(paren.has_value());
  EXPECT_FALSE(ts_node_is_named(*paren));
  EXPECT_FALSE(child_of_kind(first_args, "number").has_value());

  // The resumable form continues after the child it found.
  const Parsed q("javascript", "h('x', y, 'z');");
  const TSNode args = q.find("arguments");
  // The cursor is a child index taken by reference. All three calls below share it, so their order
  // matters and each has to be its own statement.
  std::uint32_t next = 0;
  const auto one = first_string_child(args, next);
  const auto two = first_string_child(args, next);
  const auto three = first_string_child(args, next);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(q.text_of(*one), "'x'");
  EXPECT_EQ(q.text_of(*two), "'z'");
  EXPECT_FALSE(three.has_value());
  // With punctuation the arguments have seven children: ( 'x' , y , 'z' ). The failed third search
  // runs through the closing parenthesis and leaves the cursor at 7, so a further call would find
  // nothing either.
  EXPECT_EQ(next, ts_node_child_count(args));

  // The predicate form: the first match in source order, anonymous children included; a
  // null node when nothing matches, and for a null node.
  const auto is_identifier = [](TSNode n) { return kind_is(n, "identifier"); };
  EXPECT_EQ(q.text_of(first_child_where(args, is_identifier)), "y");
  EXPECT_EQ(std::string(ts_node_type(first_child_where(args, [](TSNode n) { return kind_is(n, ","); }))), ",");
  EXPECT_TRUE(ts_node_is_null(first_child_where(args, [](TSNode n) { return kind_is(n, "number"); })));
  EXPECT_TRUE(ts_node_is_null(first_child_where(TSNode{}, is_identifier)));
}

TEST(PluginHelpersText, NodeLineSpan) {
  const Parsed p("python", "def f():\n    return 1\n");
  // Lines count from 1, whereas tree-sitter rows count from 0, and the end line is inclusive: the
  // function covers rows 0 and 1 and gives (1, 2).
  EXPECT_EQ(node_line_span(p.find("identifier")), std::make_pair(1u, 1u));
  EXPECT_EQ(node_line_span(p.find("function_definition")), std::make_pair(1u, 2u));
  EXPECT_EQ(node_start_line(p.find("return_statement")), 2u);
}

// An absent child or field reads as empty text instead of a broken invariant.
TEST(PluginHelpersText, NodeTextOrEmpty) {
  const Parsed p("python", "def f(): pass\n");
  EXPECT_EQ(node_text_or_empty(p.find("identifier"), p.source()), "f");
  // The function has no return annotation, so the field look-up yields a null node. The 11 is the
  // length of "return_type", which the tree-sitter call takes separately and which must change
  // along with the name.
  EXPECT_EQ(node_text_or_empty(ts_node_child_by_field_name(p.find("function_definition"), "return_type", 11),
                               p.source()),
            "");
}

TEST(PluginHelpersText, QualifiedNames) {
  const std::vector<std::string> none;
  const std::vector<std::string> pkg = {"pkg", "Cls"};
  const std::vector<std::string> empty_entry = {"", "x"};
  const std::vector<std::string_view> ab = {"A", "B"};
  EXPECT_EQ(dotted_qualified_name(none, "run"), "run");
  EXPECT_EQ(dotted_qualified_name(pkg, "run"), "pkg.Cls.run");
  // An empty scope entry still brings its separator, hence the leading dot: "" + "." + "x" + "." +
  // "run".
  EXPECT_EQ(dotted_qualified_name(empty_entry, "run"), ".x.run");
  EXPECT_EQ(colon_qualified_name(ab, "m"), "A::B::m");
  EXPECT_EQ(colon_qualified_name(none, "m"), "m");
}

TEST(PluginHelpersText, SplitWordsUsesUnicodeWhiteSpace) {
  // Text of nothing but white space gives no words at all, unlike split_collect_char, which gives
  // one empty piece for empty text.
  EXPECT_EQ(split_words(" \t\n\xE2\x80\x83 "), Words{});  // U+2003 EM SPACE
  // The literal is broken before the d because a hex escape takes in every hex digit that follows;
  // unbroken, \x83d would be read as a single escape.
  EXPECT_EQ(split_words("a\tb\nc\xE2\x80\x83" "d  e"), (Words{"a", "b", "c", "d", "e"}));
  // U+3000 and U+0085 separate; U+200B (zero width space) is not White_Space.
  EXPECT_EQ(split_words("x\xE3\x80\x80y\xC2\x85z\xE2\x80\x8Bw"), (Words{"x", "y", "z\xE2\x80\x8Bw"}));
  // Invalid bytes are word characters.
  EXPECT_EQ(split_words("a\xFF b"), (Words{"a\xFF", "b"}));
  // Each inner run becomes one plain space, be it two no-break spaces plus a space or a newline
  // plus two spaces, and the runs at both ends vanish.
  EXPECT_EQ(collapse_whitespace("  def\xC2\xA0\xC2\xA0 f (x)\n  : Nat "), "def f (x) : Nat");
}

TEST(PluginHelpersText, SplitCollectChar) {
  // Empty pieces are kept, so n separators always give n + 1 pieces: the two dots here give three.
  EXPECT_EQ(split_collect_char("a..b", '.'), (Words{"a", "", "b"}));
  EXPECT_EQ(split_collect_char("a.", '.'), (Words{"a", ""}));
  EXPECT_EQ(split_collect_char("", '.'), Words{""});
  EXPECT_EQ(split_collect_char(".a", '.'), (Words{"", "a"}));
}

TEST(PluginHelpersText, SplitQuotedItems) {
  EXPECT_EQ(split_quoted_items("'Foo' | None", '|', ',').collect(), Words{"Foo"});
  // None is dropped even when quoted, so the comparison has to come after the quotes are removed.
  EXPECT_EQ(split_quoted_items("\"None\"", '|', ',').collect(), Words{});
  EXPECT_EQ(split_quoted_items("a,,b", '|', ',').collect(), (Words{"a", "b"}));
  // White space is trimmed outside the quotes only; what the quotes enclose keeps its spaces.
  EXPECT_EQ(split_quoted_items("' a '", '|', ',').collect(), Words{" a "});
  // The ideographic and no-break spaces have to go first, since only then do the doubled quotes
  // lie at the ends where they can be stripped.
  EXPECT_EQ(split_quoted_items("\xE3\x80\x80\"\"x\"\"\xC2\xA0|y", '|', ',').collect(), (Words{"x", "y"}));
  // Lazy: items come one per request, then none for good.
  QuotedItems items = split_quoted_items("A|B", '|', ',');
  EXPECT_EQ(items.next(), std::optional<std::string_view>("A"));
  EXPECT_EQ(items.next(), std::optional<std::string_view>("B"));
  EXPECT_FALSE(items.next().has_value());
  EXPECT_FALSE(items.next().has_value());
}

TEST(PluginHelpersText, StartsWithUppercase) {
  EXPECT_TRUE(starts_with_uppercase("Foo"));
  EXPECT_TRUE(starts_with_uppercase("\xC3\x89t\xC3\xA9"));   // É
  EXPECT_FALSE(starts_with_uppercase("\xC3\xA9t\xC3\xA9"));  // é
  EXPECT_FALSE(starts_with_uppercase("9abc"));
  EXPECT_FALSE(starts_with_uppercase(""));
  // An undecodable first byte settles the answer as false; the search does not move on to the A
  // behind it.
  EXPECT_FALSE(starts_with_uppercase("\xFF" "A"));
}

TEST(PluginHelpersText, IsMethodLikeName) {
  const struct {
    // The text is an owning string because the two length cases are built at run time; a view of
    // those temporaries would dangle once the table is initialised. They pin the limit: 100
    // letters pass, 101 do not.
    std::string text;
    bool expected;
  } cases[] = {
      {"valid?", true},  {"save!", true},          {"Foo", false},
      {"1a", false},     {"_", false},             {"a\xC3\xA9", true},
      {"\xC3\xA9", false}, {std::string(100, 'a'), true}, {std::string(101, 'a'), false},
      {"", false},       {"_x1", true},            {"a-b", false},
      {"__??", false},   {"a\xD9\xA3", true},  // ARABIC-INDIC DIGIT THREE is numeric
  };
  for (const auto& c : cases) EXPECT_EQ(is_method_like_name(c.text), c.expected) << c.text;
}

TEST(PluginHelpersText, LeanHelpers) {
  // The signature ends at the first := or where outside brackets, and its white space is then
  // collapsed. In the case of h the := inside the braces is passed over and the later one cuts. In
  // the case of k the unmatched closing parenthesis must not upset the nesting count, or the :=
  // after it would be missed.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"def f (x : Nat) : Nat := x + 1", "def f (x : Nat) : Nat"},
      {"def g {a : Type} (x : a) : a := x", "def g {a : Type} (x : a) : a"},
      {"structure S where\n  x : Nat", "structure S"},
      {"theorem t : p := by\n  simp", "theorem t : p"},
      {"instance :  Foo\n  Bar", "instance : Foo Bar"},
      {"def h (p : {x // x := 1}) := p", "def h (p : {x // x := 1})"},
      {"def k ) : T := v", "def k ) : T"},
  };
  for (const auto& c : cases) EXPECT_EQ(lean_signature_text(c.text), c.expected) << c.text;
  for (const char* word : {"at", "only", "with", "from", "using", "generalizing"}) {
    EXPECT_TRUE(is_lean_tactic_modifier(word)) << word;
  }
  EXPECT_FALSE(is_lean_tactic_modifier("At"));
  EXPECT_FALSE(is_lean_tactic_modifier("simp"));
  EXPECT_EQ(unknown_callable_name(), "<unknown>");
}

TEST(PluginHelpersText, CharClasses) {
  EXPECT_TRUE(is_alphabetic('a'));
  EXPECT_TRUE(is_alphabetic(0x00AA));   // FEMININE ORDINAL INDICATOR
  EXPECT_TRUE(is_alphabetic(0x0905));   // DEVANAGARI LETTER A
  // Some combining signs are alphabetic and others, such as U+0301 below, are not, so the general
  // category alone cannot decide.
  EXPECT_TRUE(is_alphabetic(0x093E));   // DEVANAGARI VOWEL SIGN AA: Other_Alphabetic, category Mc
  EXPECT_TRUE(is_alphabetic(0x2160));   // ROMAN NUMERAL ONE (Nl)
  EXPECT_FALSE(is_alphabetic(0x0301));  // COMBINING ACUTE ACCENT
  EXPECT_FALSE(is_alphabetic('1'));
  // A negative value is no code point and has to give false.
  EXPECT_FALSE(is_alphabetic(-1));
  EXPECT_TRUE(is_numeric(0x0663));
  EXPECT_TRUE(is_numeric(0x00BD));  // VULGAR FRACTION ONE HALF (No)
  EXPECT_FALSE(is_numeric('x'));
  EXPECT_TRUE(is_alphanumeric('7'));
  EXPECT_FALSE(is_alphanumeric('_'));
}

}  // namespace
}  // namespace qov
