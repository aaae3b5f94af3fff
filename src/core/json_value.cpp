/*
 * Builds a tree of values by recursive descent over a `JsonReader`: the next byte picks the kind,
 * the reader checks the syntax, and a nested call reads each element or member value. The first
 * error ends the whole read with false and can leave `out` partly filled. A finished tree can be
 * searched by key or described for an error message.
 */
#include "core/json_value.hpp"

#include <unordered_map>

#include "core/json_text.hpp"

namespace qov {

const JsonValue* JsonValue::get(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  // A linear scan; the read below keeps keys unique, so the first match is the only one.
  for (const auto& [k, v] : members) {
    if (k == key) return &v;
  }
  return nullptr;
}

bool read_json_value(JsonReader& r, JsonValue& out) {
  // Drops whatever `out` held before, since elements and members are appended.
  out = JsonValue{};
  const int c = r.peek();
  switch (c) {
    case -1:
      return r.fail("EOF while parsing a value");
    case 'n':
      out.kind = JsonValue::Kind::Null;
      return r.read_literal("null");
    case 't':
    case 'f':
      out.kind = JsonValue::Kind::Bool;
      out.boolean = c == 't';
      return r.read_literal(c == 't' ? "true" : "false");
    case '"': {
      out.kind = JsonValue::Kind::String;
      std::string_view s;
      if (!r.read_string(s)) return false;
      out.text.assign(s);
      return true;
    }
    case '[': {
      out.kind = JsonValue::Kind::Array;
      if (!r.enter_array()) return false;
      for (;;) {
        const int step = r.next_element();
        if (step < 0) return false;
        if (step == 0) return true;
        out.items.emplace_back();
        // The reference stays valid during the call, which grows only the new element's own
        // vectors.
        if (!read_json_value(r, out.items.back())) return false;
      }
    }
    case '{': {
      out.kind = JsonValue::Kind::Object;
      if (!r.enter_object()) return false;
      std::unordered_map<std::string, std::size_t> where;
      for (;;) {
        std::string_view key_view;
        const int step = r.next_key(key_view);
        if (step < 0) return false;
        if (step == 0) return true;
        // Copied before the value is read, because the next string read invalidates the view.
        std::string key(key_view);
        JsonValue value;
        if (!read_json_value(r, value)) return false;
        // Maps a key to its index, which stays right when `members` reallocates. With
        // {"a":1,"b":2,"a":3} the second `a` finds index 0, giving a=3, b=2: the first position,
        // the last value.
        const auto [it, fresh] = where.try_emplace(key, out.members.size());
        if (fresh) {
          out.members.emplace_back(std::move(key), std::move(value));
        } else {
          out.members[it->second].second = std::move(value);
        }
      }
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        out.kind = JsonValue::Kind::Number;
        return r.read_number(out.number);
      }
      r.seek(r.offset() + 1);
      return r.fail("expected value");
  }
}

void describe_json_value(const JsonValue& v, std::string& out) {
  switch (v.kind) {
    case JsonValue::Kind::Null:
      out += "null";
      return;
    case JsonValue::Kind::Bool:
      out += v.boolean ? "boolean `true`" : "boolean `false`";
      return;
    case JsonValue::Kind::Number:
      describe_json_number(v.number, out);
      return;
    case JsonValue::Kind::String:
      out += "string ";
      append_json_string(out, v.text);
      return;
    // Containers are named by kind alone, so their contents never lengthen the message.
    case JsonValue::Kind::Array:
      out += "sequence";
      return;
    case JsonValue::Kind::Object:
      out += "map";
      return;
  }
}

}  // namespace qov
