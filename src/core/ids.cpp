/*
 * Writes ids as a letter and base-36 digits and reads them back. The two kinds share one digit
 * writer and one parser and differ in their prefix, so a file's text is refused as a callable's.
 */
#include "core/ids.hpp"

#include <limits>
#include <optional>

namespace qov {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Needs the prefix and at least one digit, so "C" alone is refused. "C1a" gives 1 * 36 + 10 = 46.
std::optional<std::uint64_t> parse_with_prefix(std::string_view text, char prefix) {
  if (text.size() < 2 || text[0] != prefix) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text.substr(1)) {
    std::uint64_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<std::uint64_t>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'Z') {
      digit = static_cast<std::uint64_t>(c - 'A') + 10;
    } else {
      return std::nullopt;
    }
    // Tested before multiplying, since unsigned arithmetic would wrap silently; the second test
    // covers the added digit.
    if (value > kMax / 36) return std::nullopt;
    value *= 36;
    if (value > kMax - digit) return std::nullopt;
    value += digit;
  }
  return value;
}

}  // namespace

void append_base36(std::string& out, std::uint64_t value) {
  // The largest 64-bit value takes 13 digits, so 16 bytes suffice.
  char buf[16];
  char* p = buf + sizeof buf;
  // Digits come least significant first, so the buffer fills from its end: 46 stores 'a', then
  // '1'. Testing after the first digit gives zero its "0".
  do {
    *--p = kDigits[value % 36];
    value /= 36;
  } while (value != 0);
  out.append(p, buf + sizeof buf);
}

std::string to_base36(std::uint64_t value) {
  std::string out;
  append_base36(out, value);
  return out;
}

void display_callable_id(CallableId id, std::string& sink) {
  sink.push_back('C');
  append_base36(sink, id.value);
}

void display_file_id(FileId id, std::string& sink) {
  sink.push_back('F');
  append_base36(sink, id.value);
}

std::string callable_id_text(CallableId id) {
  std::string s;
  display_callable_id(id, s);
  return s;
}

std::string file_id_text(FileId id) {
  std::string s;
  display_file_id(id, s);
  return s;
}

std::variant<CallableId, std::string> parse_callable_id(std::string_view text) {
  if (auto v = parse_with_prefix(text, 'C')) return CallableId{*v};
  return std::string(text);
}

std::variant<FileId, std::string> parse_file_id(std::string_view text) {
  if (auto v = parse_with_prefix(text, 'F')) return FileId{*v};
  return std::string(text);
}

}  // namespace qov
