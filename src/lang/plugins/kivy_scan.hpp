// The text and tree scanners of the Kivy plugin: the calls written in a property value, a
// Python block or a stretch the grammar could not parse, and the class a call's receiver
// stands for.
//
// Kivy values are Python, and the grammar keeps them as flat token runs; these scanners
// find dotted call chains in them. Both scanners are iterative: a value with any number of
// nested parentheses costs no call stack, and the text scan matches every parenthesis once.
// Pure functions of their arguments; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace qov {

// A call found by a scan: the callee (the last segment of a dotted chain), the other
// segments joined with ".", the callee's line (1-based) and byte offset.
struct KvCall {
  std::string name;
  std::string receiver;
  std::uint32_t line = 0;
  std::uint32_t byte = 0;
  friend bool operator==(const KvCall&, const KvCall&) = default;
};

// Line numbers of byte offsets: 1 plus the newlines before min(offset, size).
class KvLines {
 public:
  explicit KvLines(std::string_view source);
  std::uint32_t line_of(std::uint64_t offset) const;

 private:
  std::vector<std::uint32_t> newlines_;
  std::uint64_t size_ = 0;
};

// The identifier run [A-Za-z0-9_]* at `pos` (possibly empty) and the position after it.
std::pair<std::string_view, std::size_t> kivy_identifier_at(std::string_view source, std::size_t pos);

// One of the 21 Python keywords the plugin knows ("if", "and", "lambda", "True", ...).
bool is_python_keyword(std::string_view text);

// One of the 34 names never recorded as callees (dp, sp, str, len, print, super, ...).
bool is_kivy_builtin_name(std::string_view text);

// The calls in source[a, b) (clamped to the source), in text order; a call's argument
// calls follow it. Skips string literals and "#" comments.
std::vector<KvCall> kivy_text_calls(std::string_view source, const KvLines& lines, std::uint64_t a, std::uint64_t b);

// Appends the calls found in the token runs under `node`: "expression" nodes whose
// identifiers, joined by "." punctuation, are followed by a parenthesized expression.
void kivy_expression_calls(std::string_view source, TSNode node, std::vector<KvCall>& out);

// The class that `receiver` stands for: the default (empty or "root"), the widget ("self"),
// "App" ("app"), else the last segment that is none of parent/root/self/app/ids, its first
// ASCII letter upper-cased; "app.root" for an app. chain of such words alone; else empty.
std::string kivy_receiver_owner(std::string_view receiver, std::string_view default_owner,
                                std::optional<std::string_view> widget);

}  // namespace qov
