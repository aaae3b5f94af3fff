// The reading rules every record of a saved graph document follows, written once: a record
// is a JSON object of its keys (any order; keys it does not declare skipped with their value;
// a declared key given twice refused as soon as it repeats; required keys looked for at the
// closing brace in declaration order) or a JSON array of its values in declaration order
// (trailing defaulted fields may be left off; an element past the last field is refused).
//
// A record is described by a table: one row per field in declaration order, with its key,
// whether it must be present and the function that reads its value into the record. A field
// left out keeps the value the record type's default constructor gives it, which is the
// field's absent value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/json_reader.hpp"
#include "core/sparse_text.hpp"

namespace qov {

enum class FieldNeed : std::uint8_t {
  Required,         // must be present in both forms
  Defaulted,        // may be absent in both forms
  RequiredInArray,  // may be absent from an object, but holds its place in an array
};

template <class T>
struct FieldRow {
  std::string_view key;
  FieldNeed need;
  bool (*read)(JsonReader&, T&);
};

template <class T, std::size_t N>
struct RecordShape {
  std::string_view expecting;    // "struct CallEdge": what any other JSON value is refused with
  std::string_view length_text;  // "struct CallEdge with 8 elements": a too-short array
  std::array<FieldRow<T>, N> fields;
};

// Field readers for the plain kinds, by member pointer: `text_field<CallEdge, &CallEdge::resolver>`.
// A string into a text of any kind the records hold (a string, a one-pointer or a tag text).
template <class Text>
bool read_text_as(JsonReader& r, Text& out) {
  if constexpr (std::is_same_v<Text, std::string>) {
    return r.read_text(out);
  } else {
    std::string text;
    if (!r.read_text(text)) return false;
    out = std::move(text);
    return true;
  }
}
template <class T, auto Member>
bool text_field(JsonReader& r, T& out) { return read_text_as(r, out.*Member); }
template <class T, auto Member>
bool u32_field(JsonReader& r, T& out) { return r.read_u32(out.*Member); }
template <class T, auto Member>
bool u64_field(JsonReader& r, T& out) { return r.read_u64(out.*Member); }
template <class T, auto Member>
bool f64_field(JsonReader& r, T& out) { return r.read_f64(out.*Member); }

// Reads one record at the reader into `out`, which the caller default-constructed.
template <class T, std::size_t N>
bool read_record(JsonReader& r, const RecordShape<T, N>& shape, T& out) {
  static_assert(N <= 32, "the seen-set below holds 32 fields");
  const int c = r.peek();
  if (c == '{') {
    if (!r.enter_object()) return false;
    std::uint32_t seen = 0;
    std::size_t guess = 0;  // documents usually give the keys in declaration order
    for (;;) {
      std::string_view key;
      const int step = r.next_key(key);
      if (step < 0) return false;
      if (step == 0) break;
      std::size_t found = N;
      for (std::size_t k = 0; k < N; ++k) {
        const std::size_t i = guess + k < N ? guess + k : guess + k - N;
        if (shape.fields[i].key == key) {
          found = i;
          break;
        }
      }
      if (found == N) {
        if (!r.skip_value()) return false;
        continue;
      }
      if (seen & (std::uint32_t{1} << found)) return r.duplicate_field(key);
      seen |= std::uint32_t{1} << found;
      if (!shape.fields[found].read(r, out)) return false;
      guess = found + 1 < N ? found + 1 : 0;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (shape.fields[i].need == FieldNeed::Required && !(seen & (std::uint32_t{1} << i))) {
        return r.missing_field(shape.fields[i].key);
      }
    }
    return true;
  }
  if (c == '[') {
    if (!r.enter_array()) return false;
    for (std::size_t i = 0; i < N; ++i) {
      const int step = r.next_element();
      if (step < 0) return false;
      if (step == 0) {
        for (std::size_t j = i; j < N; ++j) {
          if (shape.fields[j].need != FieldNeed::Defaulted) return r.invalid_length(j, shape.length_text);
        }
        return true;
      }
      if (!shape.fields[i].read(r, out)) return false;
    }
    return r.close_array_exact();
  }
  return r.invalid_type(shape.expecting);
}

// An optional value: null gives none, anything else is read by `read_value`.
template <class T, class ReadValue>
bool read_nullable(JsonReader& r, std::optional<T>& out, ReadValue read_value) {
  bool was_null = false;
  if (!r.take_null(was_null)) return false;
  if (was_null) {
    out.reset();
    return true;
  }
  T value{};
  if (!read_value(r, value)) return false;
  out = std::move(value);
  return true;
}

// Reads a JSON object member by member: `on_member(key)` is called with the reader standing
// before the member's value, which it must consume. Anything but an object is refused with
// "a map".
template <class OnMember>
bool read_members(JsonReader& r, OnMember on_member) {
  if (r.peek() != '{') return r.invalid_type("a map");
  if (!r.enter_object()) return false;
  for (;;) {
    std::string_view key;
    const int step = r.next_key(key);
    if (step < 0) return false;
    if (step == 0) return true;
    if (!on_member(key)) return false;
  }
}

// Reads a JSON array of values, each by `read_one`, appending to `out` in document order.
// Anything but an array is refused with "a sequence".
template <class Vec, class ReadOne>
bool read_list(JsonReader& r, Vec& out, ReadOne read_one) {
  if (r.peek() != '[') return r.invalid_type("a sequence");
  if (!r.enter_array()) return false;
  for (;;) {
    const int step = r.next_element();
    if (step < 0) return false;
    if (step == 0) return true;
    out.emplace_back();
    if (!read_one(r, out.back())) return false;
  }
}

}  // namespace qov
