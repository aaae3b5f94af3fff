/*
 * Turns the text of a TOML file into a DeadcodeConfig, or into an error that shows the offending
 * place. The text is first parsed whole; then the root table's keys are walked in document order
 * and small readers fill the config. A reader returns nothing on success and a ShapeError at the
 * first mismatch, which passes straight up and ends the walk, so a half-filled config is never
 * returned. Readers are handed the dotted path of their value, which names the place when no
 * position is known. Errors with a position, from the parser or the readers, go through the same
 * echo of the source line.
 */
#include "resolve/deadcode/config.hpp"

#include <algorithm>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "core/unicode.hpp"

namespace qov {
namespace {

// A shape error found while mapping the parsed document: its message and, when known,
// the source region it points at.
struct ShapeError {
  std::string message;
  std::optional<toml::source_region> where;
  std::string key_path;  // dotted path, for errors without a position
};

// Exactly two names are joined with "or"; any other number follows "one of " with commas. The two
// fields of an allow entry take the first form, the four top-level keys the second.
std::string backticked_list(std::initializer_list<std::string_view> names) {
  std::string out;
  if (names.size() == 2) {
    auto it = names.begin();
    out = "`" + std::string(*it) + "` or `" + std::string(*(it + 1)) + "`";
    return out;
  }
  out = "one of ";
  bool first = true;
  for (auto n : names) {
    if (!first) out += ", ";
    first = false;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
    out += '`';
    out += n;
    out += '`';
  }
  return out;
}

// How a TOML value reads in an "invalid type" message.
std::string describe(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "string \"" + std::string(node.as_string()->get()) + "\"";
    case toml::node_type::integer:
      return "integer `" + std::to_string(node.as_integer()->get()) + "`";
    case toml::node_type::floating_point: {
      std::ostringstream s;
      s.imbue(std::locale::classic());  // a point, whatever locale the host has made global
      s << node.as_floating_point()->get();
      return "floating point `" + s.str() + "`";
    }
    case toml::node_type::boolean:
      return std::string("boolean `") + (node.as_boolean()->get() ? "true" : "false") + "`";
    case toml::node_type::array:
      return "sequence";
    case toml::node_type::table:
      return "map";
    // TOML's date, time and date-time values share this one word.
    default:
      return "datetime";
  }
}

bool has_region(const toml::source_region& r) { return r.begin.line != 0; }

ShapeError invalid_type(const toml::node& node, std::string_view expected, std::string path) {
  return ShapeError{"invalid type: " + describe(node) + ", expected " + std::string(expected), node.source(),
                    std::move(path)};
}

// Keys of a table in document order (the reader's own order is sorted by name).
std::vector<std::pair<const toml::key*, const toml::node*>> keys_in_order(const toml::table& table) {
  // The pairs point into the table, so they are valid only while it lives unchanged.
  std::vector<std::pair<const toml::key*, const toml::node*>> out;
  for (const auto& [k, v] : table) out.emplace_back(&k, &v);
  // The first error ends the reading, so this order decides which of several mistakes in a table
  // is reported: the topmost.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    const auto& ra = a.first->source().begin;
    const auto& rb = b.first->source().begin;
    return std::pair(ra.line, ra.column) < std::pair(rb.line, rb.column);
  });
  return out;
}

std::optional<ShapeError> read_string(const toml::node& node, std::string& out, const std::string& path) {
  if (!node.is_string()) return invalid_type(node, "a string", path);
  out = node.as_string()->get();
  return std::nullopt;
}

std::optional<ShapeError> read_bool(const toml::node& node, bool& out, const std::string& path) {
  if (!node.is_boolean()) return invalid_type(node, "a boolean", path);
  out = node.as_boolean()->get();
  return std::nullopt;
}

std::optional<ShapeError> read_strings(const toml::node& node, std::vector<std::string>& out,
                                       const std::string& path) {
  if (!node.is_array()) return invalid_type(node, "a sequence", path);
  const auto& arr = *node.as_array();
  // The file's list replaces whatever the field held. After an error the elements before the bad
  // one remain in it.
  out.clear();
  for (std::size_t i = 0; i < arr.size(); ++i) {
    std::string s;
    // The index counts from zero, so the third element of "roots" is reported as "roots[2]".
    if (auto err = read_string(arr[i], s, path + "[" + std::to_string(i) + "]")) return err;
    out.push_back(std::move(s));
  }
  return std::nullopt;
}

std::optional<ShapeError> read_allow_entry(const toml::node& node, AllowEntry& entry, const std::string& path) {
  if (!node.is_table()) return invalid_type(node, "struct AllowEntry", path);
  const auto& table = *node.as_table();
  // A flag, not a test for an empty string, so a name given as "" still counts as present.
  bool has_name = false;
  for (const auto& [key, value] : keys_in_order(table)) {
    const std::string k(key->str());
    const std::string sub = path + "." + k;
    if (k == "name") {
      if (auto err = read_string(*value, entry.name, sub)) return err;
      has_name = true;
    } else if (k == "reason") {
      if (auto err = read_string(*value, entry.reason, sub)) return err;
    } else {
      // The position is that of the key, since the key is what is wrong, not its value.
      return ShapeError{"unknown field `" + k + "`, expected " + backticked_list({"name", "reason"}), key->source(),
                        sub};
    }
  }
  // Tested after the loop, so a mistyped or unknown field is reported before a missing one.
  if (!has_name) return ShapeError{"missing field `name`", table.source(), path};
  return std::nullopt;
}

std::optional<ShapeError> read_framework_rule(const toml::node& node, FrameworkRule& rule, const std::string& path) {
  if (!node.is_table()) return invalid_type(node, "struct FrameworkRule", path);
  const auto& table = *node.as_table();
  bool has_id = false, has_language = false;
  for (const auto& [key, value] : keys_in_order(table)) {
    const std::string k(key->str());
    const std::string sub = path + "." + k;
    std::optional<ShapeError> err;
    if (k == "id") {
      err = read_string(*value, rule.id, sub);
      // Set even if the read failed, which does no harm: the error is returned at the end of this
      // round.
      has_id = true;
    } else if (k == "language") {
      err = read_string(*value, rule.language, sub);
      has_language = true;
    } else if (k == "kind") {
      std::string text;
      err = read_string(*value, text, sub);
      if (!err) {
        if (auto kind = enum_from_text<EntryKind>(text)) {
          rule.kind = *kind;
        } else {
          // This list is written out by hand, so a new EntryKind text must be added here to appear
          // in the message. The position is that of the value, as the key itself is right.
          err = ShapeError{"unknown variant `" + text + "`, expected " +
                               backticked_list({"network", "queue", "schedule", "cli", "ffi", "lifecycle", "test",
                                                "public"}),
                           value->source(), sub};
        }
      }
    } else if (k == "detect") {
      err = read_strings(*value, rule.detect, sub);
    } else if (k == "detect_paths") {
      err = read_strings(*value, rule.detect_paths, sub);
    } else if (k == "attributes") {
      err = read_strings(*value, rule.attributes, sub);
    } else if (k == "registrars") {
      err = read_strings(*value, rule.registrars, sub);
    } else if (k == "base_types") {
      err = read_strings(*value, rule.base_types, sub);
    } else if (k == "methods") {
      err = read_strings(*value, rule.methods, sub);
    } else if (k == "string_targets") {
      err = read_bool(*value, rule.string_targets, sub);
    } else if (k == "node") {
      err = read_bool(*value, rule.node, sub);
    } else if (k == "observer_types") {
      err = read_strings(*value, rule.observer_types, sub);
    } else if (k == "handler_on_enclosing_owner") {
      err = read_bool(*value, rule.handler_on_enclosing_owner, sub);
    }
    // Unknown keys of a framework table are ignored: rules may carry notes of their own.
    if (err) return err;
  }
  // When both are missing, only the id is reported.
  if (!has_id) return ShapeError{"missing field `id`", table.source(), path};
  if (!has_language) return ShapeError{"missing field `language`", table.source(), path};
  return std::nullopt;
}

// Shared by the allow and framework lists. Tables written under repeated double-bracket headers
// parse to an array node too, so they pass the same test as an inline array.
template <class T, class Reader>
std::optional<ShapeError> read_table_list(const toml::node& node, std::vector<T>& out, const std::string& path,
                                          Reader&& reader) {
  if (!node.is_array()) return invalid_type(node, "a sequence", path);
  const auto& arr = *node.as_array();
  for (std::size_t i = 0; i < arr.size(); ++i) {
    // A fresh item for each entry, so a field left out falls back to its default and not to the
    // previous entry's value.
    T item;
    if (auto err = reader(arr[i], item, path + "[" + std::to_string(i) + "]")) return err;
    out.push_back(std::move(item));
  }
  return std::nullopt;
}

// Finds a line by its number, counted from 1. A number past the end gives an empty view, and a
// last line without a newline ends with the text.
std::string_view line_of(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t l = 1; l < line; ++l) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view out = text.substr(start, end - start);
  // The carriage return of a Windows line ending would otherwise be printed inside the framed
  // echo.
  if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
  return out;
}

// The offending line as echoed, with the caret's offset and width in that echo. A line
// longer than `kEchoWidth` characters (a minified or generated file) is cut to a window of
// that many around the error, its cut ends marked with "..."; shorter lines are echoed
// whole. Columns count characters, as the reader's positions do.
constexpr std::size_t kEchoWidth = 120;
constexpr std::string_view kCutMark = "...";

struct Echo {
  std::string line;
  // Counted in characters from the start of the echoed text, a leading cut mark included.
  std::size_t caret_offset = 0;
  std::size_t caret_width = 1;
};

Echo echo_line(std::string_view line, std::size_t column, std::size_t width) {
  // Byte offset of every character start, plus the end.
  std::vector<std::size_t> starts;
  // decode_utf8 moves pos past one character. Cutting only at the collected starts keeps a
  // multi-byte character from being split.
  for (std::size_t pos = 0; pos < line.size();) {
    starts.push_back(pos);
    decode_utf8(line, pos);
  }
  const std::size_t chars = starts.size();
  // The extra entry makes starts[last] valid when the window reaches the end of the line.
  starts.push_back(line.size());
  const std::size_t at = column > 0 ? column - 1 : 0;  // the caret's character index
  // No cut, so the caret index needs no shift.
  if (chars <= kEchoWidth) return Echo{std::string(line), at, width};

  // The window keeps a third of its width before the caret where the line allows.
  const std::size_t anchor = std::min(at, chars);
  // For 300 characters and column 200, the caret index is 199 and the window runs from 159 to 279.
  // Both ends are marked, and the caret lands at 3 + 40 = 43.
  std::size_t first = anchor > kEchoWidth / 3 ? anchor - kEchoWidth / 3 : 0;
  // Near the end the window is pulled back to stay full: in that same line, column 290 would start
  // it at 249, but it starts at 180 and has no closing mark.
  first = std::min(first, chars - kEchoWidth);
  const std::size_t last = first + kEchoWidth;
  Echo echo;
  if (first > 0) echo.line += kCutMark;
  echo.line += line.substr(starts[first], starts[last] - starts[first]);
  if (last < chars) echo.line += kCutMark;
  echo.caret_offset = (first > 0 ? kCutMark.size() : 0) + (at - first);
  // Carets stop at the window's end, but at least one is drawn. An error just past the last
  // character has no room left, and for a caret further out the unsigned difference would wrap
  // around without the test.
  echo.caret_width = std::max<std::size_t>(1, std::min(width, last > at ? last - at : 1));
  return echo;
}

// The reader's report: position, the offending line framed with " | ", carets under the
// span, then the message.
std::string report(std::string_view text, const toml::source_region& where, std::string_view message) {
  const auto line = where.begin.line;
  const auto column = where.begin.column;
  std::string out = "TOML parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + "\n";
  const std::string number = std::to_string(line);
  const std::string pad(number.size(), ' ');
  std::size_t width = 1;
  // A span that ends on a later line has no width within this one and gets a single caret.
  if (where.end.line == line && where.end.column > column) width = where.end.column - column;
  const Echo echo = echo_line(line_of(text, line), column, width);
  out += pad + " |\n";
  out += number + " | " + echo.line + "\n";
  out += pad + " | " + std::string(echo.caret_offset, ' ') + std::string(echo.caret_width, '^') + "\n";
  out += message;
  return out;
}

}  // namespace

Result<DeadcodeConfig> parse_deadcode_config(std::string_view text) {
  // Dropped before parsing, and the report is given the same shortened text, so the columns of the
  // first line agree with the echo.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  toml::table root;
  // toml++ reports a syntax error by throwing; it is caught here so that callers see only the
  // Result.
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& err) {
    const auto& where = err.source();
    // Without a position there is no line to echo, so the description stands alone.
    if (!has_region(where)) return Error(std::string(err.description()));
    return Error(report(text, where, err.description()));
  }

  DeadcodeConfig config;
  std::optional<ShapeError> err;
  for (const auto& [key, value] : keys_in_order(root)) {
    const std::string k(key->str());
    if (k == "roots") {
      err = read_strings(*value, config.roots, k);
    } else if (k == "root_attributes") {
      err = read_strings(*value, config.root_attributes, k);
    } else if (k == "allow") {
      err = read_table_list(*value, config.allow, k, read_allow_entry);
    } else if (k == "framework") {
      err = read_table_list(*value, config.framework, k, read_framework_rule);
    } else {
      // Unknown keys are refused at the top level, so a misspelt one is reported instead of
      // silently having no effect.
      err = ShapeError{"unknown field `" + k + "`, expected " +
                           backticked_list({"roots", "root_attributes", "allow", "framework"}),
                       key->source(), k};
    }
    if (err) break;
  }
  if (err) {
    // Without a usable position the message names the dotted path instead, such as
    // "framework[0].id".
    if (err->where && has_region(*err->where)) return Error(report(text, *err->where, err->message));
    return Error(err->message + " in `" + err->key_path + "`");
  }
  return config;
}

}  // namespace qov
