/*
 * Escapes text by copying whole runs of ordinary bytes at once, breaking a run only at a byte for
 * which the table built at compile time holds an escape.
 */
#include "core/json_text.hpp"

#include <array>

namespace qov {
namespace {

// Per byte: 0 when written as it is, else the letter of its short escape, or 'u' for \u00xx.
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  // Must follow the loop: these entries overwrite the 'u' it gave the same control bytes.
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}
constexpr std::array<char, 256> kEscape = make_escape_table();

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  // Unsigned, so that bytes from 0x80 up index the table's upper half instead of going negative.
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char e = kEscape[s[i]];
    if (e == 0) continue;
    out.append(text.data() + run, i - run);
    if (e == 'u') {
      const char esc[6] = {'\\', 'u', '0', '0', kHex[s[i] >> 4], kHex[s[i] & 0xF]};
      out.append(esc, 6);
    } else {
      const char esc[2] = {'\\', e};
      out.append(esc, 2);
    }
    // For `a`, newline, `b`, this becomes 2, leaving `b` to the append after the loop.
    run = i + 1;
  }
  out.append(text.data() + run, n - run);
  out.push_back('"');
}

}  // namespace qov
