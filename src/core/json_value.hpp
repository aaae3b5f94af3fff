// A generic JSON value, for the few places where a reader must see a whole value before it
// can interpret it (a tagged value whose tag may come after its content).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_reader.hpp"

namespace qov {

struct JsonValue {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  JsonNumber number;  // its text points into the document being read
  std::string text;   // String
  std::vector<JsonValue> items;
  // Object members. A key given more than once keeps one entry holding its last value.
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member under `key`, or null (also when this is not an object).
  const JsonValue* get(std::string_view key) const;
};

// Reads one whole value at the reader into `out`. The nesting limit of the reader applies;
// the recursion is bounded by it.
bool read_json_value(JsonReader& reader, JsonValue& out);

// The description a type or range error gives of a value: null, boolean `true`, integer `7`,
// floating point `1.5`, string "x", sequence, map.
void describe_json_value(const JsonValue& value, std::string& out);

}  // namespace qov
