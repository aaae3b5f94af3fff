// Stable identifiers of files and callables and their text forms.
//
// Ids are plain 64-bit values wrapped in distinct types, so a file id can never be passed
// where a callable id is expected. Allocated ids stay below 2^52; the text form ("F" or
// "C" and lowercase base-36 digits) is what documents and messages show.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace qov {

struct FileId {
  std::uint64_t value = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

struct CallableId {
  std::uint64_t value = 0;
  friend auto operator<=>(const CallableId&, const CallableId&) = default;
};

// Lowercase base-36 digits, most significant first; "0" for zero. At most 13 digits. The
// one writer of id text: every form below and every writer's node name use it.
void append_base36(std::string& out, std::uint64_t value);
std::string to_base36(std::uint64_t value);

// Appends "C"/"F" and the base-36 digits to `sink`. Cannot fail.
void display_callable_id(CallableId id, std::string& sink);
void display_file_id(FileId id, std::string& sink);

// Convenience forms that return the text.
std::string callable_id_text(CallableId id);
std::string file_id_text(FileId id);

// Strict parsers of the text forms. The prefix must be the upper-case letter; digits may
// be of either case; leading zeros are accepted; values above 2^64 - 1 are rejected. On
// rejection the result holds an owned copy of the text. Pure, thread-safe.
std::variant<CallableId, std::string> parse_callable_id(std::string_view text);
std::variant<FileId, std::string> parse_file_id(std::string_view text);

}  // namespace qov

template <>
struct std::hash<qov::FileId> {
  std::size_t operator()(qov::FileId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
template <>
struct std::hash<qov::CallableId> {
  std::size_t operator()(qov::CallableId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
