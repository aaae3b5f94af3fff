// A strict, streaming reader of JSON text held in memory, for documents that are untrusted
// input (saved graph documents).
//
// The reader walks the bytes once, front to back, and never builds more than the caller asks
// for: typed readers pull exactly the values they declare and skip the rest. Its rules:
// UTF-8 JSON text and nothing before the first value (a byte-order mark is an error); at most
// `kJsonMaxDepth` arrays and objects open at once; numbers kept exact (integers as integers,
// with their text when they pass the 64-bit range); every string checked for valid UTF-8 and
// well-formed escapes.
//
// Errors: the first error ends the read. `fail` records it with the offset where the reader
// stood and returns false, so every reading function returns bool and passes a false up
// unchanged; a later `fail` never replaces the first. `error_text` gives the message with its
// place, "{message} at line {L} column {C}": lines count from 1, the column counts the bytes
// of that line up to and including the last byte the reader consumed (0 at a line's start).
// An offending byte is consumed before the error is raised, so the column points at it.
//
// Not thread-safe; one reader per document and thread. The text must outlive the reader, and
// views handed out (`read_string`, `JsonNumber::text`) are valid until the next string read.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/error.hpp"

namespace qov {

// Opening a container while this many are open fails with "recursion limit exceeded".
inline constexpr std::size_t kJsonMaxDepth = 127;

// The expected texts of the number kinds in type and range errors.
inline constexpr std::string_view kExpectU32 = "an unsigned 32-bit integer";
inline constexpr std::string_view kExpectU64 = "an unsigned 64-bit integer";
inline constexpr std::string_view kExpectF64 = "a 64-bit float";

// A JSON number as written.
struct JsonNumber {
  enum class Kind : std::uint8_t {
    Unsigned,    // an integer from 0 to 2^64 - 1 (also "-0"): `u`
    Negative,    // a negative integer from -2^63: `i`
    BigInteger,  // an integer outside both ranges: only `text` and `f`
    Float,       // written with a fraction or an exponent: `f`
  };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;          // the value as a 64-bit float, for every kind
  std::string_view text;   // the number as written
};

// Appends the description of a number that a type or range error names: "integer `7`",
// "floating point `1.5`".
void describe_json_number(const JsonNumber& number, std::string& out);

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}
  // The reader keeps a view: a temporary string would not outlive it.
  template <class T, class = std::enable_if_t<std::is_same_v<T, std::string>>>
  explicit JsonReader(T&&) = delete;
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // --- errors ---------------------------------------------------------------------------
  // Records `message` at the current offset (or at `offset`) unless an error is already
  // recorded. Always returns false.
  bool fail(std::string message) { return fail_at(std::move(message), pos_); }
  bool fail_at(std::string message, std::size_t offset);
  bool failed() const { return failed_; }
  // "{message} at line {L} column {C}". Only meaningful once `failed()`.
  std::string error_text() const;
  Error error() const { return Error(error_text()); }
  const std::string& error_message() const { return message_; }

  // The frames of the reading rules. Each describes the value at the reader (consuming a
  // scalar whole, a container by its opening bracket) and fails with the frame.
  bool invalid_type(std::string_view expected);
  bool invalid_value_number(const JsonNumber& number, std::string_view expected);
  bool invalid_length(std::size_t count, std::string_view expected);
  bool missing_field(std::string_view key);
  bool duplicate_field(std::string_view key);  // placed just after the key that repeated

  // --- position -------------------------------------------------------------------------
  std::size_t offset() const { return pos_; }
  // Moves to `offset`, which must be where a value starts at the current depth (a typed
  // reader re-reads a member's value that it passed over before).
  void seek(std::size_t offset) { pos_ = offset; }
  std::size_t depth() const { return depth_; }
  std::string_view text() const { return text_; }

  // --- structure ------------------------------------------------------------------------
  // Skips white space; the next byte without consuming it, or -1 at the end of the text.
  int peek();
  // Consumes the opening bracket the caller peeked, counting one level against the limit.
  bool enter_object() { return enter_level(); }
  bool enter_array() { return enter_level(); }
  // The next member of the open object: 1 with `key` decoded and the colon consumed, 0 when
  // the object closed (its brace consumed), -1 on error.
  int next_key(std::string_view& key);
  // The next element of the open array: 1 when one follows (the reader stands before it), 0
  // when the array closed, -1 on error.
  int next_element();
  // After the last element a reader wants: the array must close here; a further element
  // fails with "trailing characters".
  bool close_array_exact();
  // Offset just after the last key that `next_key` read (where a duplicate is reported).
  std::size_t key_end() const { return key_end_; }

  // --- values ---------------------------------------------------------------------------
  // Each reads the value at the reader, which must be of its kind (the caller peeked it).
  bool read_string(std::string_view& out);
  bool read_number(JsonNumber& out);
  bool read_literal(std::string_view word);  // "null", "true" or "false"
  // Any one value, whatever it holds, fully checked; iterative.
  bool skip_value();
  // After the top-level value: only white space may follow.
  bool finish();

  // Typed values with the reading rules' refusals (expected texts "a string", "a boolean"
  // and the number kinds).
  bool read_text(std::string& out);
  bool read_bool(bool& out);
  bool read_u32(std::uint32_t& out, std::string_view expected = kExpectU32);
  bool read_u64(std::uint64_t& out, std::string_view expected = kExpectU64);
  bool read_f64(double& out);
  // True (and the null consumed) when the value at the reader is null.
  bool take_null(bool& was_null);

 private:
  bool enter_level();
  bool read_unsigned(std::uint64_t max, std::uint64_t& out, std::string_view expected);
  bool describe_value(std::string& out);
  bool scan_string(std::string_view& out, bool decode);
  bool decode_escape(std::string& out);
  bool read_hex4(std::uint32_t& out);
  bool check_utf8(std::size_t from, std::size_t to);
  bool unexpected_value_byte();
  // Whether the bytes from the read position are a string whose opening quote was left out:
  // plain text up to a '"' that is followed by what may follow a key (':') or, for a value,
  // what may follow a value (',', '}', ']' or the end).
  bool unopened_string_ahead(bool key) const;
  // Moves past the separator before the next member of the open container that `close`
  // ends: 1 when one follows, 0 when the container closed, -1 on error.
  int advance(char close, const char* eof_inside, const char* eof_after_comma, const char* expected);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t key_end_ = 0;
  // Per open level: true until the container's first member or element was read.
  std::bitset<kJsonMaxDepth + 1> first_;
  std::string scratch_;
  bool failed_ = false;
  std::string message_;
  std::size_t error_offset_ = 0;
};

}  // namespace qov
