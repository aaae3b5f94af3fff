// Unicode helpers over UTF-8 byte strings: decoding, the White_Space set, lossy
// conversion, full lower-casing and the upper-case test. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qov {

// Decodes the code point at `pos`. On a valid sequence returns it and advances `pos` past
// it; on an invalid one returns -1 and advances `pos` past the maximal invalid prefix (the
// unit that a lossy conversion replaces with one U+FFFD).
std::int32_t decode_utf8(std::string_view text, std::size_t& pos);

// The code point that ends just before `pos` (-1 when the bytes there are not one).
std::int32_t code_point_before(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD.
std::string to_lossy_text(std::string_view bytes);

// The Unicode White_Space property (25 code points).
bool is_white_space(std::int32_t cp);

// A word character as Unicode regular expressions have it: a letter, mark, decimal digit,
// letter number or connector punctuation (the underscore among them), or one of the two
// joiners U+200C and U+200D.
bool is_word_character(std::int32_t cp);

// Full Unicode lower-casing (special casing of U+0130 and final sigma included). Invalid
// sequences are kept byte for byte.
std::string to_lower_full(std::string_view text);

// True for upper-case letters: general category Lu, or a cased character whose only case
// mapping is to lower case.
bool is_upper_case(std::int32_t cp);

// True for lower-case letters: general category Ll, or a cased character whose only case
// mapping is to upper case.
bool is_lower_case(std::int32_t cp);

// Appends the UTF-8 encoding of `cp`.
void append_utf8(std::string& out, std::int32_t cp);

// White-space trim on both ends, over the Unicode White_Space set.
std::string_view trim_white_space(std::string_view text);

// Leading White_Space removed; stops at the first invalid sequence.
std::string_view trim_start_white_space(std::string_view text);

}  // namespace qov
