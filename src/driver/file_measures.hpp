// What the per-file job measures of a source text: its line count and its digest.
// Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qov {

// Newline bytes, plus one when the text is not empty and does not end with a newline.
std::uint32_t count_lines(std::string_view text);

// 64 lowercase hex digits of the BLAKE3 digest.
std::string blake3_hex(std::string_view bytes);

}  // namespace qov
