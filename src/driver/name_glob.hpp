// Shell-style globs over callable names: the "glob:" form of a name pattern and the
// `exclude_glob` option.
//
// A glob matches the whole name, character by character (UTF-8 code points; an invalid
// byte sequence counts as one U+FFFD):
// - "?" matches any one character; "*" any run of characters, empty included, and it
//   crosses every separator ("::", ".", "/");
// - "[...]" matches one character of its set, ranges such as "a-z" included; "[!...]"
//   one character outside it; a "]" right after "[" or "[!" belongs to the set, and a "-"
//   first or last in the set is literal;
// - "**" is allowed only as a whole "/"-separated component or at either end: "**/x"
//   also matches "x", "a/**/b" also matches "a/b", "a/**" matches anything below "a/";
// - every other character, backslash included, stands for itself; matching is
//   case-sensitive and a leading "." is like any other character.
//
// A refused glob gives "Pattern syntax error near position {}: {}", the position being the
// 0-based character index where the offending token starts, with one of the reasons
// "wildcards are either regular `*` or recursive `**`" (three or more "*" in a row),
// "recursive wildcards must form a single path component" ("**" inside a component) or
// "invalid range pattern" (an unclosed bracket or a range whose end is below its start).
//
// A compiled glob is immutable; matching only reads it, so one glob may be shared by
// several threads. Matching takes time proportional to the name's length times the
// glob's, never more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qov {

class NameGlob {
 public:
  // Compiles `pattern`, or returns the refusal message.
  static std::variant<NameGlob, std::string> parse(std::string_view pattern);

  // True when the glob covers the whole of `subject`.
  bool matches(std::string_view subject) const;

 private:
  enum class Op : std::uint8_t { Char, AnyChar, Class, Star, Split };
  struct Node {
    Op op = Op::Char;
    bool negated = false;       // Class
    std::int32_t ch = 0;        // Char
    std::uint32_t target = 0;   // Split: the alternative to the next node
    std::uint32_t ranges = 0;   // Class: first index into ranges_
    std::uint32_t count = 0;    // Class: number of ranges
  };
  struct Range {
    std::int32_t lo;
    std::int32_t hi;
  };

  bool class_matches(const Node& node, std::int32_t c) const;

  std::vector<Node> nodes_;  // reaching nodes_.size() means the whole glob matched
  std::vector<Range> ranges_;
};

}  // namespace qov
