/*
 * Turns UTF-8 bytes into code points and back, and builds validation, repair, lower-casing,
 * character tests and trimming on that. Forward scans go through decode_utf8, which moves its
 * position by at least one byte per call even on bad input, so loops over it end. Backward scans
 * first step over continuation bytes to a likely lead byte, then decode forward and check that the
 * sequence ends where expected. A failed decode is -1, which the public character tests answer
 * with false.
 */
#include "core/unicode.hpp"

#include <utf8proc.h>

namespace qov {

// `pos` must be below text.size(), as the lead byte is read without a check. The lead byte gives
// the length and the top bits, and each continuation byte adds six: E2 82 AC goes 0x2, 0x82,
// 0x20AC.
std::int32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b0 = s[pos];
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len;
  std::int32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they fall
  // to the last branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    // Narrowing the second byte shuts out overlong forms after E0 and F0, surrogates after ED and
    // values above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return -1;
  }
  std::size_t i = 1;
  for (; i < len; ++i) {
    if (pos + i >= n) break;
    const unsigned char b = s[pos + i];
    const unsigned char l = (i == 1) ? lo : 0x80;
    const unsigned char h = (i == 1) ? hi : 0xBF;
    if (b < l || b > h) break;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (i < len) {
    // With E2 82 41 the loop stops at i = 2, so two bytes are skipped and the 41 is decoded next
    // as "A".
    pos += i;  // the maximal invalid prefix: the lead byte and the continuation bytes seen
    return -1;
  }
  pos += len;
  return cp;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (decode_utf8(text, pos) < 0) return false;
  }
  return true;
}

// `cp` must be a valid code point, since the range is not checked here. U+03C3 takes the second
// branch: 0xC0 | 0x0F and 0x80 | 0x03 give CF 83.
void append_utf8(std::string& out, std::int32_t cp) {
  auto u = static_cast<std::uint32_t>(cp);
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

std::string to_lossy_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A replacement takes three bytes and may stand for a single bad one, so the output can outgrow
  // the input.
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    const std::int32_t cp = decode_utf8(bytes, pos);
    if (cp < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

bool is_white_space(std::int32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool is_word_character(std::int32_t cp) {
  // The joiners are format characters, a category the switch below rejects, so they are answered
  // first.
  if (cp == 0x200C || cp == 0x200D) return true;
  if (cp < 0 || cp > 0x10FFFF) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT: case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_PC:
      return true;
    default:
      return false;
  }
}

namespace {

bool is_cased(std::int32_t cp) {
  const auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT ||
         utf8proc_tolower(cp) != cp || utf8proc_toupper(cp) != cp;
}

bool is_case_ignorable(std::int32_t cp) {
  const auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF ||
         cat == UTF8PROC_CATEGORY_LM || cat == UTF8PROC_CATEGORY_SK || cp == '\'' || cp == '.' || cp == ':' ||
         cp == 0x00B7 || cp == 0x2019;
}

// Final sigma: a capital sigma preceded by a cased letter and not followed by one (case-
// ignorable characters skipped on both sides) lower-cases to the final form.
bool is_final_sigma(std::string_view text, std::size_t start, std::size_t end) {
  bool before = false;
  {
    // Walk backwards over code points by scanning from the beginning: texts are short
    // names, and this keeps the decoder in one place.
    std::size_t pos = 0;
    std::int32_t last_relevant = -1;
    while (pos < start) {
      const std::int32_t cp = decode_utf8(text, pos);
      if (cp < 0) {
        // An invalid sequence breaks the word: letters before it no longer count as preceding the
        // sigma.
        last_relevant = -1;
        continue;
      }
      if (!is_case_ignorable(cp)) last_relevant = cp;
    }
    before = last_relevant >= 0 && is_cased(last_relevant);
  }
  if (!before) return false;
  std::size_t pos = end;
  while (pos < text.size()) {
    const std::int32_t cp = decode_utf8(text, pos);
    // Bad bytes or the end of the text close the word, so the sigma is final. With a dot and then
    // "B" after it, the dot is skipped and the "B" makes it non-final.
    if (cp < 0) return true;
    if (is_case_ignorable(cp)) continue;
    return !is_cased(cp);
  }
  return true;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const std::int32_t cp = decode_utf8(text, pos);
    if (cp < 0) {
      out.append(text.substr(start, pos - start));
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
    } else if (cp == 0x0130) {
      out += "i\xCC\x87";  // LATIN CAPITAL I WITH DOT ABOVE -> i + COMBINING DOT ABOVE
    } else if (cp == 0x03A3) {
      append_utf8(out, is_final_sigma(text, start, pos) ? 0x03C2 : 0x03C3);
    } else {
      // This mapping is one-to-one, so U+0130, which needs two code points, and the
      // context-dependent sigma are taken out above.
      append_utf8(out, utf8proc_tolower(cp));
    }
  }
  return out;
}

bool is_upper_case(std::int32_t cp) {
  if (cp < 0) return false;
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z';
  // The second test adds cased characters outside Lu, such as U+24B6, a circled capital in
  // category So.
  return utf8proc_category(cp) == UTF8PROC_CATEGORY_LU || utf8proc_isupper(cp);
}

bool is_lower_case(std::int32_t cp) {
  if (cp < 0) return false;
  if (cp < 0x80) return cp >= 'a' && cp <= 'z';
  return utf8proc_category(cp) == UTF8PROC_CATEGORY_LL || utf8proc_islower(cp);
}

namespace {

// What `is_white_space` answers for a byte below 0x80, which is its own code point.
bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

// The result is a view into the caller's bytes and is valid only as long as they are.
std::string_view trim_start_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Most texts trimmed are ASCII and start with no space: no code point to decode.
    if (const auto c = static_cast<unsigned char>(text[pos]); c < 0x80) {
      if (!is_ascii_white_space(c)) break;
      ++pos;
      continue;
    }
    std::size_t next = pos;
    const std::int32_t cp = decode_utf8(text, next);
    if (cp < 0 || !is_white_space(cp)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_start_white_space(text);
  const std::size_t begin = 0;
  std::size_t end = text.size();
  while (end > begin) {
    if (const auto c = static_cast<unsigned char>(text[end - 1]); c < 0x80) {
      if (!is_ascii_white_space(c)) break;
      --end;
      continue;
    }
    // Step back to the start of the previous code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    // For a trailing U+3000 (E3 80 80), `start` is now on E3 and the decode ends at `end`. Stray
    // or broken bytes fail the check below, count as content and stop the trim.
    std::size_t pos = start;
    const std::int32_t cp = decode_utf8(text, pos);
    if (pos != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// In 61 C3 A9, pos 3 steps back to C3 and decodes U+00E9, ending at 3. With pos 2 the decode also
// starts at C3 and ends at 3, so the answer is -1.
std::int32_t code_point_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos;
  while (start > 0 && pos - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  std::size_t at = start;
  const std::int32_t cp = decode_utf8(text, at);
  return at == pos ? cp : -1;
}

}  // namespace qov
