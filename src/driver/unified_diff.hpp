// Reads the changed line ranges of each file out of the unified diff text that a zero-context
// diff prints: "+++ " file headers and "@@" hunk headers, with each hunk's lines counted off
// from its header so that an added line that looks like a header is never read as one.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qov {

// Compares paths component by component (walk order).
struct PathComponentLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Inclusive, 1-based.
struct LineRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// Changed file (the top level joined with the path the diff names) to its ranges in hunk order.
using ChangedLines = std::map<std::string, std::vector<LineRange>, PathComponentLess>;

// Never fails: a line that does not parse is ignored. A deleted file (new side "/dev/null")
// and a hunk that only removes lines contribute nothing. A header path in double quotes
// (git's C-style quoting of names with a tab, a line feed, a quote, a backslash or other
// control bytes) is unquoted first; one without quotes loses the tab git puts after a name
// holding a space. Then one leading "b/" (else "a/") is removed.
ChangedLines parse_unified_diff(std::string_view diff, std::string_view top_level);

// The name inside a C-style quoted path as git writes it ("a\tb.py" with its quotes): the
// escapes \a \b \t \n \v \f \r \" \\ and three octal digits are undone. None when the
// text is not one quoted string.
std::optional<std::string> unquote_git_path(std::string_view quoted);

// `top` and `rest` joined with one "/".
std::string join_path(std::string_view top, std::string_view rest);

}  // namespace qov
