/*
 * Both measures depend on the given bytes alone and keep no state between calls.
 */
#include <blake3.h>

#include <algorithm>
#include <array>

#include "core/byte_scan.hpp"
#include "driver/file_measures.hpp"

namespace qov {

std::uint32_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  // Sixteen bytes at a time: the library's count reads them one by one.
  std::size_t n = count_byte(text, '\n');
  // The early return makes back() valid here. "a\nb" has one newline and counts 2; "a\nb\n" also
  // counts 2.
  if (text.back() != '\n') ++n;
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
}

std::string blake3_hex(std::string_view bytes) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, bytes.data(), bytes.size());
  std::array<std::uint8_t, BLAKE3_OUT_LEN> out{};
  blake3_hasher_finalize(&h, out.data(), out.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(out.size() * 2);
  for (std::uint8_t b : out) {
    // High half first: byte 0xAF becomes "af", and a small byte keeps its leading zero.
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

}  // namespace qov
