/*
 * Reads JSON text on demand, moving one position forward as the caller asks for keys, elements and
 * values. A container is opened with `enter_level` and then stepped with `next_key` or
 * `next_element` until they return 0, with a value read or skipped after each 1. Per-level flags
 * remember whether a comma is due. A failure is recorded once and travels back as false or -1; its
 * line and column are worked out when the text of the error is asked for. Strings without escapes
 * are handed out as views into the source, others as views into a shared scratch buffer.
 */
#include "core/json_reader.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/json_text.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr bool is_ws(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes a string scan must stop at: the closing quote, a backslash, a control character.
// Bit 1 marks a byte of a multi-byte UTF-8 sequence (checked in bulk).
constexpr std::array<std::uint8_t, 256> make_string_table() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = 1;
  t['\\'] = 1;
  // Has the low bit clear, so such a byte does not stop the scan but is remembered for the UTF-8
  // check.
  for (int c = 0x80; c < 0x100; ++c) t[c] = 2;
  return t;
}
constexpr std::array<std::uint8_t, 256> kStringStop = make_string_table();

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
// The multiplication copies the blank, 0x20, into each of the eight bytes.
constexpr std::uint64_t kBlanks = kOnes * ' ';

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  // Copied rather than read through a cast pointer, because the position may not be aligned for a
  // word.
  std::memcpy(&w, p, sizeof w);
  return w;
}

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace {

// Whether a float written as `text` that did not fit in a double overflowed (true) or
// underflowed to zero (false): the decimal exponent of its first significant digit decides.
bool float_text_overflows(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  long long lead = 0;
  bool found = false;
  long long int_digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (!found && text[i] != '0') {
      found = true;
      // Holds minus the digits before this one; the total less one is added after the loop. For
      // "007" that is -2 + 3 - 1 = 0, for "250" it is 0 + 3 - 1 = 2.
      lead = -int_digits;  // corrected below once the count of integer digits is known
    }
    ++int_digits;
  }
  if (found) lead += int_digits - 1;
  if (i < text.size() && text[i] == '.') {
    ++i;
    long long frac = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      ++frac;
      if (!found && text[i] != '0') {
        found = true;
        // The first digit after the point has exponent -1, so "0.05" gives -2.
        lead = -frac;
      }
    }
  }
  long long exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    // Capped so that a very long exponent cannot overflow the accumulator.
    for (; i < text.size() && is_digit(text[i]); ++i) exp = std::min(exp * 10 + (text[i] - '0'), 1000000000LL);
    if (neg) exp = -exp;
  }
  // "1e400" gives 0 + 400 and overflows, "1e-400" gives -400 and does not. A text of zeros has no
  // significant digit and never counts as overflow.
  return found && lead + exp > 0;
}

}  // namespace

void describe_json_number(const JsonNumber& n, std::string& out) {
  // Enough for the longest shortest-form double (24 characters) and for any 64-bit integer.
  char buf[32];
  switch (n.kind) {
    case JsonNumber::Kind::Unsigned: {
      out += "integer `";
      out.append(buf, std::to_chars(buf, buf + sizeof buf, n.u).ptr);
      break;
    }
    case JsonNumber::Kind::Negative:
      out += "integer `";
      out.append(buf, std::to_chars(buf, buf + sizeof buf, n.i).ptr);
      break;
    case JsonNumber::Kind::BigInteger:
      out += "integer `";
      // Quoted from the source, since the value fits neither integer field.
      out += n.text;
      break;
    case JsonNumber::Kind::Float: {
      out += "floating point `";
      const char* end = std::to_chars(buf, buf + sizeof buf, n.f).ptr;
      const std::string_view shortest(buf, static_cast<std::size_t>(end - buf));
      out += shortest;
      // Keeps a whole float apart from an integer: 5.0 prints as "5" and becomes "5.0". The 'n'
      // leaves "inf" and "nan" as they are.
      if (shortest.find_first_of(".en") == std::string_view::npos) out += ".0";
      break;
    }
  }
  out.push_back('`');
}

// --- errors -------------------------------------------------------------------------------

bool JsonReader::fail_at(std::string message, std::size_t offset) {
  // The first failure wins, so callers can fail again while unwinding without hiding the cause.
  // The result is false so that it can be returned directly.
  if (!failed_) {
    failed_ = true;
    message_ = std::move(message);
    error_offset_ = std::min(offset, text_.size());
  }
  return false;
}

std::string JsonReader::error_text() const {
  const std::string_view before = text_.substr(0, error_offset_);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_lf = before.rfind('\n');
  // Counts bytes since the last line feed, not characters. With a line feed at offset 1 and the
  // error at offset 4, the column is 2.
  const std::size_t column = last_lf == std::string_view::npos ? error_offset_ : error_offset_ - last_lf - 1;
  return message_ + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

bool JsonReader::invalid_type(std::string_view expected) {
  std::string found;
  // Describing also reads the value, so a malformed one reports its syntax error instead of a type
  // mismatch.
  if (!describe_value(found)) return false;
  return fail("invalid type: " + found + ", expected " + std::string(expected));
}

bool JsonReader::invalid_value_number(const JsonNumber& number, std::string_view expected) {
  std::string found;
  describe_json_number(number, found);
  return fail("invalid value: " + found + ", expected " + std::string(expected));
}

bool JsonReader::invalid_length(std::size_t count, std::string_view expected) {
  return fail("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

bool JsonReader::missing_field(std::string_view key) { return fail("missing field `" + std::string(key) + "`"); }

bool JsonReader::duplicate_field(std::string_view key) {
  // Placed at the end of the key, because `next_key` has already moved past the colon.
  return fail_at("duplicate field `" + std::string(key) + "`", key_end_);
}

// Consumes the byte that cannot start a value and fails.
bool JsonReader::unopened_string_ahead(bool key) const {
  // Looks ahead, without moving, for a string that lacks its opening quote: a run free of control
  // and structural bytes, a closing quote, then what may follow a key or a value. `name": 1`
  // matches as a key.
  constexpr std::string_view kStructural = "{}[],";
  std::size_t i = pos_;
  const std::size_t n = text_.size();
  for (; i < n && text_[i] != '"'; ++i) {
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c < 0x20 || kStructural.find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  // No quote was found, or it stands right here and the string is opened after all.
  if (i == n || i == pos_) return false;
  for (++i; i < n && is_ws(static_cast<unsigned char>(text_[i])); ++i) {
  }
  if (key) return i < n && text_[i] == ':';
  return i == n || text_[i] == ',' || text_[i] == '}' || text_[i] == ']';
}

bool JsonReader::unexpected_value_byte() {
  // Must come before the step: for `a",` the quote would otherwise be at the position itself and
  // the answer would be false.
  const bool unopened = unopened_string_ahead(false);
  ++pos_;
  return fail(unopened ? "expected `\"`" : "expected value");
}

bool JsonReader::describe_value(std::string& out) {
  const int c = peek();
  switch (c) {
    case -1:
      return fail("EOF while parsing a value");
    case 'n':
      if (!read_literal("null")) return false;
      out += "null";
      return true;
    case 't':
      if (!read_literal("true")) return false;
      out += "boolean `true`";
      return true;
    case 'f':
      if (!read_literal("false")) return false;
      out += "boolean `false`";
      return true;
    case '"': {
      std::string_view s;
      if (!read_string(s)) return false;
      out += "string ";
      append_json_string(out, s);
      return true;
    }
    case '[':
      // The opening bracket is enough to name the kind, so the contents of a container stay
      // unread.
      ++pos_;
      out += "sequence";
      return true;
    case '{':
      ++pos_;
      out += "map";
      return true;
    default:
      if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
        JsonNumber n;
        if (!read_number(n)) return false;
        describe_json_number(n, out);
        return true;
      }
      return unexpected_value_byte();
  }
}

// --- structure ----------------------------------------------------------------------------

int JsonReader::peek() {
  const std::size_t n = text_.size();
  const char* s = text_.data();
  while (pos_ < n) {
    // Unsigned, so that byte 0xFF is not taken for the -1 that means the end of the text.
    const auto c = static_cast<unsigned char>(s[pos_]);
    if (c > ' ' || !is_ws(c)) return c;
    ++pos_;
    // Pretty-printed documents indent with runs of blanks: pass them a word at a time (on a
    // little-endian machine the first byte that is no blank is the lowest one set).
    if constexpr (std::endian::native == std::endian::little) {
      // Reached after one whitespace byte has been passed, so compact text skips this loop. The
      // bound keeps the load inside the text.
      while (pos_ + 8 <= n) {
        const std::uint64_t other = load_word(s + pos_) ^ kBlanks;
        if (other != 0) {
          // Blank bytes become zero under the XOR. Three blanks and a quote leave 0x02 in byte 3,
          // whose lowest set bit is 25, and 25 / 8 = 3 bytes are passed. The outer loop then
          // judges that byte, which may be a tab or line feed.
          pos_ += static_cast<std::size_t>(std::countr_zero(other)) / 8;
          break;
        }
        pos_ += 8;
      }
    }
  }
  return -1;
}

bool JsonReader::enter_level() {
  ++pos_;
  // Bounds `depth_`, and with it the index into `first_` and the level bits of `skip_value`.
  if (depth_ >= kJsonMaxDepth) return fail("recursion limit exceeded");
  first_[++depth_] = true;
  return true;
}

// Moves to the next item of the innermost container. Returns 1 when something other than the end
// follows, 0 when the container closed and its level was left, and -1 on failure. `enter_level`
// must have run for this container.
int JsonReader::advance(char close, const char* eof_inside, const char* eof_after_comma, const char* expected) {
  int c = peek();
  // No comma is due before the first item. One found there, as in `[,1]`, is left in place for the
  // key or value reader to refuse.
  if (first_[depth_]) {
    first_[depth_] = false;
  } else if (c == ',') {
    ++pos_;
    c = peek();
    // Checked here because the caller would otherwise try to read the closing bracket as an item.
    if (c == close) {
      ++pos_;
      fail("trailing comma");
      return -1;
    }
    if (c == -1) {
      fail(eof_after_comma);
      return -1;
    }
    return 1;
  } else if (c != close && c != -1) {
    ++pos_;
    fail(expected);
    return -1;
  }
  if (c == close) {
    ++pos_;
    --depth_;
    return 0;
  }
  if (c == -1) {
    fail(eof_inside);
    return -1;
  }
  return 1;
}

int JsonReader::next_key(std::string_view& key) {
  const int step = advance('}', "EOF while parsing an object", "EOF while parsing an object", "expected `,` or `}`");
  if (step <= 0) return step;
  int c = peek();
  if (c != '"') {
    const bool unopened = unopened_string_ahead(true);
    ++pos_;
    fail(unopened ? "expected `\"`" : "key must be a string");
    return -1;
  }
  // The key may point into the scratch buffer, so it must be used or copied before another string
  // is read.
  if (!read_string(key)) return -1;
  key_end_ = pos_;
  c = peek();
  if (c == ':') {
    ++pos_;
    return 1;
  }
  if (c == -1) {
    fail("EOF while parsing an object");
    return -1;
  }
  ++pos_;
  fail("expected `:`");
  return -1;
}

int JsonReader::next_element() {
  return advance(']', "EOF while parsing a list", "EOF while parsing a value", "expected `,` or `]`");
}

// Ends an array of fixed length once the caller has read its last element. It bypasses `advance`,
// so it must leave the level itself, and one more element is an error.
bool JsonReader::close_array_exact() {
  const int c = peek();
  if (c == ']') {
    ++pos_;
    --depth_;
    return true;
  }
  if (c == -1) return fail("EOF while parsing a list");
  ++pos_;
  if (c == ',') return fail("trailing characters");
  return fail("expected `,` or `]`");
}

bool JsonReader::finish() {
  // Called after the top-level value; trailing whitespace is accepted.
  if (peek() == -1) return true;
  ++pos_;
  return fail("trailing characters");
}

// --- scalars ------------------------------------------------------------------------------

bool JsonReader::check_utf8(std::size_t from, std::size_t to) {
  const std::string_view span = text_.substr(from, to - from);
  if (simdjson::validate_utf8(span.data(), span.size())) return true;
  // The bulk check tells only that something is wrong, so the span is decoded again to find where.
  // The position ends one byte past the start of the bad sequence.
  std::size_t p = 0;
  while (p < span.size()) {
    const std::size_t at = p;
    if (decode_utf8(span, p) < 0) {
      pos_ = from + at + 1;
      return fail("invalid unicode code point");
    }
  }
  return true;
}

bool JsonReader::read_hex4(std::uint32_t& out) {
  out = 0;
  for (int k = 0; k < 4; ++k) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    const int v = hex_value(static_cast<unsigned char>(text_[pos_++]));
    if (v < 0) return fail("invalid escape");
    out = out * 16 + static_cast<std::uint32_t>(v);
  }
  return true;
}

// The reader stands on a backslash inside a string; appends what the escape stands for.
bool JsonReader::decode_escape(std::string& out) {
  ++pos_;
  if (pos_ >= text_.size()) return fail("EOF while parsing a string");
  const char e = text_[pos_++];
  switch (e) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return fail("invalid escape");
  }
  std::uint32_t cp = 0;
  if (!read_hex4(cp)) return false;
  // A trailing surrogate with no leading one before it encodes no character.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("invalid unicode code point");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A leading surrogate must be followed at once by an escaped trailing one.
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    if (text_[pos_] != '\\') {
      ++pos_;
      return fail("unexpected end of hex escape");
    }
    ++pos_;
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    if (text_[pos_++] != 'u') return fail("unexpected end of hex escape");
    std::uint32_t low = 0;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, static_cast<std::int32_t>(cp));
  return true;
}

// Serves both reading and skipping, with the same validation. Without `decode` the escapes are
// still checked but their text is dropped, so a skipping caller must not rely on `out`.
bool JsonReader::scan_string(std::string_view& out, bool decode) {
  const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t n = text_.size();
  ++pos_;  // the opening quote
  // Start of the plain stretch since the opening quote or the last escape.
  std::size_t seg = pos_;
  bool escaped = false;
  std::uint8_t seen = 0;
  for (;;) {
    std::size_t p = pos_;
    std::uint8_t cls = 0;
    while (p < n && ((cls = kStringStop[s[p]]) & 1) == 0) {
      seen |= cls;
      ++p;
    }
    pos_ = p;
    if (p >= n) return fail("EOF while parsing a string");
    // Runs only if the stretch had a byte of 0x80 or above. Checking stretches apart is sound, as
    // a quote or backslash cannot occur inside a valid multi-byte sequence.
    if ((seen & 2) && !check_utf8(seg, p)) return false;
    seen = 0;
    const unsigned char c = s[p];
    if (c == '"') {
      if (!escaped) {
        out = text_.substr(seg, p - seg);
      } else {
        if (decode) scratch_.append(text_.data() + seg, p - seg);
        // This view lasts until the next string with an escape, read or skipped, clears the
        // buffer.
        out = scratch_;
      }
      ++pos_;
      return true;
    }
    if (c == '\\') {
      if (!escaped) {
        escaped = true;
        scratch_.clear();
      }
      if (decode) scratch_.append(text_.data() + seg, p - seg);
      if (!decode_escape(scratch_)) return false;
      // Keeps the buffer from growing with a long skipped string.
      if (!decode) scratch_.clear();
      seg = pos_;
      continue;
    }
    ++pos_;
    return fail("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool JsonReader::read_string(std::string_view& out) { return scan_string(out, true); }

bool JsonReader::read_literal(std::string_view word) {
  // The byte after the word is not examined: in `nullx` the `x` is left for the next step to
  // refuse.
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    if (text_[pos_++] != word[k]) return fail("expected ident");
  }
  return true;
}

bool JsonReader::read_number(JsonNumber& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t n = text_.size();
  const std::size_t start = pos_;
  // Read without a bounds check: the caller must have peeked a '-' or a digit here.
  const bool negative = s[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= n) return fail("EOF while parsing a value");
  std::uint64_t mag = 0;
  bool overflow = false;
  if (s[pos_] == '0') {
    ++pos_;
    // JSON allows no leading zeros: "0" and "0.5" pass, "01" fails.
    if (pos_ < n && is_digit(s[pos_])) {
      ++pos_;
      return fail("invalid number");
    }
  } else if (is_digit(s[pos_])) {
    while (pos_ < n && is_digit(s[pos_])) {
      const std::uint64_t d = s[pos_] - '0';
      // Exact test for mag * 10 + d passing the maximum. For 18446744073709551615 the last step
      // compares two equal numbers and passes; with a final 6 the limit is one lower and it
      // overflows. The wrapped magnitude is not used afterwards.
      if (mag > (UINT64_MAX - d) / 10) overflow = true;
      mag = mag * 10 + d;
      ++pos_;
    }
  } else {
    ++pos_;
    return fail("invalid number");
  }
  bool is_float = false;
  if (pos_ < n && s[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (pos_ >= n) return fail("EOF while parsing a value");
    if (!is_digit(s[pos_])) {
      ++pos_;
      return fail("invalid number");
    }
    while (pos_ < n && is_digit(s[pos_])) ++pos_;
  }
  if (pos_ < n && (s[pos_] == 'e' || s[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < n && (s[pos_] == '+' || s[pos_] == '-')) ++pos_;
    if (pos_ >= n) return fail("EOF while parsing a value");
    if (!is_digit(s[pos_])) {
      ++pos_;
      return fail("invalid number");
    }
    while (pos_ < n && is_digit(s[pos_])) ++pos_;
  }
  out = JsonNumber{};
  out.text = text_.substr(start, pos_ - start);
  if (!is_float && !overflow) {
    // "-0" counts as unsigned zero, so integer fields accept it, while the double keeps the sign.
    if (!negative || mag == 0) {
      out.kind = JsonNumber::Kind::Unsigned;
      out.u = mag;
      out.f = negative ? -0.0 : static_cast<double>(mag);
      return true;
    }
    if (mag <= (std::uint64_t{1} << 63)) {
      out.kind = JsonNumber::Kind::Negative;
      // The magnitude 2^63 has no positive signed counterpart to negate, so the minimum is named
      // directly. Larger magnitudes fall through to BigInteger.
      out.i = mag == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(mag);
      out.f = -static_cast<double>(mag);
      return true;
    }
  }
  out.kind = is_float ? JsonNumber::Kind::Float : JsonNumber::Kind::BigInteger;
  const auto r = std::from_chars(out.text.data(), out.text.data() + out.text.size(), out.f);
  // This code covers both directions and leaves the double unset. "1e400" fails, while "1e-400"
  // becomes a zero with the sign of the text.
  if (r.ec == std::errc::result_out_of_range) {
    if (float_text_overflows(out.text)) return fail("number out of range");
    out.f = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || std::isinf(out.f)) {
    return fail("number out of range");
  }
  return true;
}

// Validates and passes one value of any kind with a loop instead of recursion, so nesting costs
// bits rather than stack frames.
bool JsonReader::skip_value() {
  // One bit per open level of this skip: 1 for an object, 0 for an array.
  std::bitset<kJsonMaxDepth + 1> is_object;
  // Counts the levels opened by this skip; `depth_` also includes those the caller had open.
  std::size_t open = 0;
  std::string_view key;
  for (;;) {
    // A value starts here.
    const int c = peek();
    switch (c) {
      case -1:
        return fail("EOF while parsing a value");
      case '"':
        if (!scan_string(key, false)) return false;
        break;
      case 'n':
        if (!read_literal("null")) return false;
        break;
      case 't':
        if (!read_literal("true")) return false;
        break;
      case 'f':
        if (!read_literal("false")) return false;
        break;
      case '{':
      case '[': {
        const bool object = c == '{';
        if (!enter_level()) return false;
        const int r = object ? next_key(key) : next_element();
        if (r < 0) return false;
        // An item follows, and for an object its key and colon are already read, so the loop goes
        // on to a value.
        if (r == 1) {
          is_object[++open] = object;
          continue;
        }
        break;  // an empty container
      }
      default:
        if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
          JsonNumber num;
          if (!read_number(num)) return false;
          break;
        }
        return unexpected_value_byte();
    }
    // A value ended: move on in the enclosing containers of this skip.
    for (;;) {
      // The value that ended is the one the skip began with.
      if (open == 0) return true;
      const int r = is_object[open] ? next_key(key) : next_element();
      if (r < 0) return false;
      if (r == 1) break;
      // A closed container is itself a finished value of its parent, so the parent is asked next.
      // In `{"a":[1]}` the count goes 1, 2, then 1 after `]` and 0 after `}`.
      --open;
    }
  }
}

// --- typed values -------------------------------------------------------------------------

bool JsonReader::read_text(std::string& out) {
  // Peeking also passes leading whitespace, which leaves the position on the quote that
  // `read_string` steps over.
  if (peek() != '"') return invalid_type("a string");
  std::string_view s;
  if (!read_string(s)) return false;
  out.assign(s);
  return true;
}

bool JsonReader::read_bool(bool& out) {
  const int c = peek();
  if (c == 't') {
    if (!read_literal("true")) return false;
    out = true;
    return true;
  }
  if (c == 'f') {
    if (!read_literal("false")) return false;
    out = false;
    return true;
  }
  return invalid_type("a boolean");
}

// Separates two refusals: an integer that is negative or above `max` is an invalid value, while a
// float is an invalid type even when whole, such as 3.0.
bool JsonReader::read_unsigned(std::uint64_t max, std::uint64_t& out, std::string_view expected) {
  const int c = peek();
  if (c != '-' && !(c >= '0' && c <= '9')) return invalid_type(expected);
  JsonNumber n;
  if (!read_number(n)) return false;
  if (n.kind == JsonNumber::Kind::Unsigned && n.u <= max) {
    out = n.u;
    return true;
  }
  if (n.kind != JsonNumber::Kind::Float) return invalid_value_number(n, expected);
  std::string found;
  describe_json_number(n, found);
  // Built here because the number is already consumed; `invalid_type` would describe whatever
  // comes after it.
  return fail("invalid type: " + found + ", expected " + std::string(expected));
}

bool JsonReader::read_u64(std::uint64_t& out, std::string_view expected) {
  return read_unsigned(UINT64_MAX, out, expected);
}

bool JsonReader::read_u32(std::uint32_t& out, std::string_view expected) {
  // Read wide and range-checked before narrowing, so `out` stays untouched on failure.
  std::uint64_t wide = 0;
  if (!read_unsigned(UINT32_MAX, wide, expected)) return false;
  out = static_cast<std::uint32_t>(wide);
  return true;
}

bool JsonReader::read_f64(double& out) {
  const int c = peek();
  if (c != '-' && !(c >= '0' && c <= '9')) return invalid_type(kExpectF64);
  JsonNumber n;
  if (!read_number(n)) return false;
  // Integers are accepted too, since `read_number` fills the double for each kind; large ones are
  // rounded.
  out = n.f;
  return true;
}

bool JsonReader::take_null(bool& was_null) {
  // Decided by the first byte alone, so a misspelt null sets the flag and then fails. If it is not
  // null, the value remains for the caller to read.
  was_null = peek() == 'n';
  return !was_null || read_literal("null");
}

}  // namespace qov
