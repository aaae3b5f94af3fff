// Searches of a text for the first or last of a few marks (a name's separators, brackets,
// quotes), byte by byte, a count of one byte in a whole text, and a forward search that
// answers a walk's questions about a fixed text in its spans. The library's
// find_first_of and find_last_of look each byte up in the marks with a search call of its
// own, which costs more than the short names searched here take to read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace qov {

// The position of the first byte of `text` that is one of `marks`; npos when none is.
constexpr std::size_t first_byte_of(std::string_view text, std::string_view marks) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (const char m : marks) {
      if (text[i] == m) return i;
    }
  }
  return std::string_view::npos;
}

// The position of the last byte of `text` that is one of `marks`; npos when none is.
constexpr std::size_t last_byte_of(std::string_view text, std::string_view marks) {
  for (std::size_t i = text.size(); i-- > 0;) {
    for (const char m : marks) {
      if (text[i] == m) return i;
    }
  }
  return std::string_view::npos;
}

// The part of `text` after its last byte that is one of `marks`: the whole text when none
// is, empty when it ends with one. A view into `text`.
constexpr std::string_view after_last_byte_of(std::string_view text, std::string_view marks) {
  const std::size_t at = last_byte_of(text, marks);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

// How many bytes of `text` equal `byte`, sixteen at a time: each lane of a vector of counts
// takes one for every match in its place, and the lanes are summed before any can pass 255.
inline std::size_t count_byte(std::string_view text, char byte) {
  using Lanes = unsigned char __attribute__((vector_size(16)));
  constexpr std::size_t kWidth = sizeof(Lanes);
  constexpr std::size_t kRounds = 255;  // a lane's count stays below 256
  Lanes spread;
  for (std::size_t k = 0; k < kWidth; ++k) spread[k] = static_cast<unsigned char>(byte);
  const std::size_t whole = text.size() - text.size() % kWidth;
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < whole) {
    Lanes counts{};
    const std::size_t stop = std::min(whole, i + kWidth * kRounds);
    for (; i < stop; i += kWidth) {
      Lanes chunk;
      std::memcpy(&chunk, text.data() + i, kWidth);
      counts -= reinterpret_cast<Lanes>(chunk == spread);  // a match compares as all ones
    }
    for (std::size_t k = 0; k < kWidth; ++k) n += counts[k];
  }
  for (; i < text.size(); ++i) n += text[i] == byte ? 1 : 0;
  return n;
}

// Whether spans of one text hold a fixed needle whole, asked by a walk that meets its spans
// in the order of their starts. The next occurrence found is kept, and the text is searched
// again only for a span that starts before the last search did or past that occurrence, so
// one forward search serves the whole text.
class ForwardFind {
 public:
  explicit constexpr ForwardFind(std::string_view needle) : needle_(needle) {}

  // Whether `text`[from, end) holds the needle whole.
  bool holds(std::string_view text, std::size_t from, std::size_t end) {
    if (from < scan_from_ || from > next_) {
      const std::size_t start = std::min(from, text.size());
      const std::size_t found = text.find(needle_, start);
      scan_from_ = start;
      next_ = found == std::string_view::npos ? text.size() : found;
    }
    return next_ + needle_.size() <= end;
  }

 private:
  std::string_view needle_;
  std::size_t scan_from_ = std::string_view::npos;  // nothing searched yet
  std::size_t next_ = 0;  // the occurrence found, or the text's size when there is none
};

// The [start, end) of each line of `text`, its line feed left out; a text ending in a line
// feed has an empty last line.
inline std::vector<std::pair<std::size_t, std::size_t>> line_spans(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(start, end);
    start = end + 1;
  }
  return lines;
}

}  // namespace qov
