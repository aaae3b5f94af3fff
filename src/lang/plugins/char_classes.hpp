// Character classes of the extraction rules over decoded code points: Unicode Alphabetic,
// numeric general categories, and their union. Pure and thread-safe; a negative code point
// (an invalid UTF-8 sequence from `decode_utf8`) belongs to no class.
#pragma once

#include <cstdint>

namespace qov {

// The Alphabetic property (letters, letter numbers and the Other_Alphabetic marks).
bool is_alphabetic(std::int32_t cp);

// General category Nd, Nl or No.
bool is_numeric(std::int32_t cp);

// Alphabetic or numeric: what the extraction rules call alphanumeric.
bool is_alphanumeric(std::int32_t cp);

}  // namespace qov
