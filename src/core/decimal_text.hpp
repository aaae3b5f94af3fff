// Decimal texts of floating-point values that read the same whatever locale the host
// process has set: a program that embeds the module may switch the C library to a locale
// whose decimal separator is a comma, and the texts this module writes must not follow it.
#pragma once

#include <charconv>
#include <string>

namespace qov {

// The value with exactly one digit after the decimal point, rounded as printf's "%.1f"
// rounds, with a point as the separator: 12 gives "12.0", 5.06 gives "5.1".
inline std::string one_decimal_text(double value) {
  char buf[400];  // the longest double in fixed notation fits
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

}  // namespace qov
