// The JSON reader under untrusted input: every syntax refusal with its message and place,
// the nesting limit, escapes and UTF-8, the number kinds and their refusals.
#include <gtest/gtest.h>

#include <string>

#include "core/json_reader.hpp"
#include "core/json_value.hpp"

namespace qov {
namespace {

// The error of reading `doc` as one JSON value followed by white space, or "" when it reads.
std::string check(std::string_view doc) {
  JsonReader r(doc);
  // finish runs only after a value was read, so an error inside the value keeps its own message.
  // After a complete value it refuses anything but white space.
  if (r.skip_value() && r.finish()) return "";
  return r.error_text();
}

TEST(JsonReader, MalformedDocumentsFailWithTheirMessageAndPlace) {
  // Columns count from 1 and name the refused character: in `[1,]` that is the bracket at column
  // 4. When the text ends early the column is that of the last character read, so `[1,` gives 3
  // and an empty document gives 0. A number out of range is judged once it is complete, so 1e400
  // fails at its last digit, column 5. `x", "y"` is reported as a missing opening quote, while
  // `x"y"` is only an unexpected value.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n  }", "trailing characters at line 3 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
      // A string whose opening quote was left out, as a key and as a value.
      {"{\"a\": 1, b\": 2}", "expected `\"` at line 1 column 10"},
      {"{\n  skip:binary\" : 2}", "expected `\"` at line 2 column 3"},
      {"{\"a\": [x\", \"y\"]}", "expected `\"` at line 1 column 8"},
      {"{\"a\": x\"}", "expected `\"` at line 1 column 7"},
      {"{a: \"b\"}", "key must be a string at line 1 column 2"},
      {"[x\"y\"]", "expected value at line 1 column 2"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"[nul", "EOF while parsing a value at line 1 column 4"},
      {"[}", "expected value at line 1 column 2"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[-x]", "invalid number at line 1 column 3"},
      {"[1.e5]", "invalid number at line 1 column 4"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"[1.", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[123456789012345678901234567890e300]", "number out of range at line 1 column 35"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"ab\xFF\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xC3\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},  // an encoded surrogate
      {"[\"abc", "EOF while parsing a string at line 1 column 5"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\n  \"k\": [1,\n  2,,\n]}", "expected value at line 3 column 5"},
  };
  for (const auto& [doc, expected] : cases) EXPECT_EQ(check(doc), expected) << doc;
}

TEST(JsonReader, WellFormedOddities) {
  // 1e-400 is too small for a double but still reads, whereas 1e400 is refused.
  // 18446744073709551616 is 2^64, which no 64-bit integer holds, yet skipping a value does not
  // mind. A NUL may appear as an escape, although raw control characters are refused inside
  // strings.
  for (std::string_view doc : {"1e-400", "-0", "-9223372036854775808", "18446744073709551616", " [ ] ", "{}",
                               "\"\\ud83d\\ude00\\u0000\"", "\"\xF0\x9F\x98\x80\"", "[[], {}, [{}]]\r\n\t"}) {
    EXPECT_EQ(check(doc), "") << doc;
  }
}

TEST(JsonReader, NestingLimitCountsOpenContainers) {
  const std::string ok = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  EXPECT_EQ(check(ok), "");
  // The refused bracket is number kJsonMaxDepth + 1 and stands at column 128, so these
  // expectations hold for a limit of 127 and must change with it.
  const std::string deep = std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']');
  EXPECT_EQ(check(deep), "recursion limit exceeded at line 1 column 128");
  // Objects and arrays count alike, and closing one frees its level again.
  std::string mixed;
  // Even levels open an object with `{"k":`, five characters, and odd levels open an array with
  // one.
  for (std::size_t i = 0; i < kJsonMaxDepth; ++i) mixed += i % 2 ? "[" : "{\"k\":";
  mixed += "1";
  // The closers go in reverse order so that each matches its opener. The test comes before the
  // decrement, so the unsigned index still handles 0 and then stops.
  for (std::size_t i = kJsonMaxDepth; i-- > 0;) mixed += i % 2 ? "]" : "}";
  // The outer bracket takes one level, so the object at i = 126 is container 128. Before it stand
  // that bracket and 63 pairs of 5 + 1 characters, 379 in all, which puts its brace at column 380.
  EXPECT_EQ(check("[" + mixed + "," + mixed + "]"), "recursion limit exceeded at line 1 column 380");
  EXPECT_EQ(check(mixed), "");
  // A million open brackets stop at the limit, not at the end of the stack.
  EXPECT_EQ(check(std::string(1000000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, StringsDecodeEscapesAndKeepText) {
  JsonReader r("\"a\\u00e9\\ud83d\\ude00\\n\\\"\\/\\\\ \xE6\x97\xA5\" \"plain\"");
  std::string_view s;
  ASSERT_TRUE(r.read_string(s));
  // The surrogate pair d83d, de00 joins into the single code point U+1F600, written as the four
  // bytes F0 9F 98 80. The unescaped bytes E6 97 A5 pass through unchanged.
  EXPECT_EQ(s, "a\xC3\xA9\xF0\x9F\x98\x80\n\"/\\ \xE6\x97\xA5");
  // peek skips the space between the two strings and leaves the quote unread, so read_string can
  // start on it.
  ASSERT_EQ(r.peek(), '"');
  ASSERT_TRUE(r.read_string(s));
  EXPECT_EQ(s, "plain");
}

TEST(JsonReader, NumberKindsAndTheirRefusals) {
  std::uint32_t u32 = 0;
  const auto read_u32 = [](JsonReader& r, std::uint32_t& v) { return r.read_u32(v); };
  // A fraction or an exponent makes a number floating point even when its value is whole, and the
  // message shows the value read, so `3e0` is reported as 3.0. Scalars are read to their end
  // before the refusal, but an array or object is refused at its opening bracket, column 1.
  const std::pair<std::string_view, std::string_view> u32_cases[] = {
      {"4294967295", ""},
      {"0", ""},
      {"-1", "invalid value: integer `-1`, expected an unsigned 32-bit integer at line 1 column 2"},
      {"4294967296", "invalid value: integer `4294967296`, expected an unsigned 32-bit integer at line 1 column 10"},
      {"1.0", "invalid type: floating point `1.0`, expected an unsigned 32-bit integer at line 1 column 3"},
      {"3e0", "invalid type: floating point `3.0`, expected an unsigned 32-bit integer at line 1 column 3"},
      {"null", "invalid type: null, expected an unsigned 32-bit integer at line 1 column 4"},
      {"\"7\"", "invalid type: string \"7\", expected an unsigned 32-bit integer at line 1 column 3"},
      {"[7]", "invalid type: sequence, expected an unsigned 32-bit integer at line 1 column 1"},
      {"{}", "invalid type: map, expected an unsigned 32-bit integer at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected an unsigned 32-bit integer at line 1 column 4"},
  };
  for (const auto& [doc, expected] : u32_cases) {
    // Each case needs a fresh reader, because a reader keeps its first error.
    JsonReader r(doc);
    const bool ok = read_u32(r, u32) && r.finish();
    EXPECT_EQ(ok ? "" : r.error_text(), expected) << doc;
  }
  JsonReader max(" 4294967295 ");
  ASSERT_TRUE(max.read_u32(u32));
  EXPECT_EQ(u32, 4294967295u);

  std::uint64_t u64 = 0;
  JsonReader big("18446744073709551615");
  ASSERT_TRUE(big.read_u64(u64));
  EXPECT_EQ(u64, 18446744073709551615ull);
  // One above the largest unsigned 64-bit value. The message must quote the digits as written,
  // although the number fits no 64-bit integer.
  JsonReader over("18446744073709551616");
  EXPECT_FALSE(over.read_u64(u64));
  EXPECT_EQ(over.error_text(),
            "invalid value: integer `18446744073709551616`, expected an unsigned 64-bit integer at line 1 column 20");
  JsonReader neg("-9223372036854775809");
  EXPECT_FALSE(neg.read_u64(u64));
  // error_message leaves out the line and column that error_text adds.
  EXPECT_EQ(neg.error_message(), "invalid value: integer `-9223372036854775809`, expected an unsigned 64-bit integer");

  double f = 0;
  JsonReader twelve("12");
  ASSERT_TRUE(twelve.read_f64(f));
  EXPECT_EQ(f, 12.0);
  JsonReader frac("-0.000123e-2");
  ASSERT_TRUE(frac.read_f64(f));
  // The comparison is exact, so the reader must round to the same double as the compiler does for
  // this literal.
  EXPECT_EQ(f, -0.000123e-2);
  // A 1 with 300 zeros is far beyond 64-bit integers but below the largest double, about 1.8e308,
  // so read_f64 must accept it without a fraction or exponent.
  const std::string googol_cubed = "1" + std::string(300, '0');
  JsonReader huge_int(googol_cubed);
  ASSERT_TRUE(huge_int.read_f64(f));
  EXPECT_EQ(f, 1e300);
  JsonReader null_f("null");
  EXPECT_FALSE(null_f.read_f64(f));
  EXPECT_EQ(null_f.error_message(), "invalid type: null, expected a 64-bit float");
}

TEST(JsonReader, FirstErrorWinsAndStringsInMessagesAreEscaped) {
  JsonReader r("\"a\\\"b\\n\"");
  bool b = false;
  EXPECT_FALSE(r.read_bool(b));
  // The string is decoded and then escaped again for the message, so its quote and line break
  // cannot garble it. Column 8 is the closing quote.
  EXPECT_EQ(r.error_text(), "invalid type: string \"a\\\"b\\n\", expected a boolean at line 1 column 8");
  // A second failure leaves the first message in place, so a caller that fails again on its way
  // out does not hide the cause.
  r.fail("later");
  EXPECT_EQ(r.error_message(), "invalid type: string \"a\\\"b\\n\", expected a boolean");
}

TEST(JsonValue, RepeatedKeysKeepTheirLastValueAtAnyDepth) {
  JsonReader r("{\"a\": 1, \"b\": {\"x\": 1, \"x\": [true]}, \"a\": \"two\"}");
  JsonValue v;
  ASSERT_TRUE(read_json_value(r, v));
  // The second "a" replaces the first instead of adding a third member.
  ASSERT_EQ(v.members.size(), 2u);
  EXPECT_EQ(v.get("a")->text, "two");
  // The inner "x" is first 1 and then an array, so finding an array shows that the last value wins
  // in nested objects too.
  const JsonValue* x = v.get("b")->get("x");
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->kind, JsonValue::Kind::Array);
  std::string d;
  describe_json_value(*x, d);
  // An array is described by the same word that the type refusals use, as in `invalid type:
  // sequence`.
  EXPECT_EQ(d, "sequence");
}

}  // namespace
}  // namespace qov
