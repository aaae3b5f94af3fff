#include "core/facts.hpp"

#include "core/unicode.hpp"

namespace qov {
namespace {

bool starts_upper(std::string_view piece) {
  if (piece.empty()) return false;
  std::size_t pos = 0;
  return is_upper_case(decode_utf8(piece, pos));
}

template <class Fn>
void for_each_piece(std::string_view text, std::string_view sep, Fn&& fn) {
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      fn(text.substr(start));
      return;
    }
    fn(text.substr(start, at - start));
    start = at + sep.size();
  }
}

}  // namespace

StringSet collect_defined_names(std::span<const FileExtraction> records) {
  StringSet names;
  auto take_upper = [&](std::string_view piece) {
    if (starts_upper(piece)) string_set_insert(names, std::string(piece));
  };
  for (const auto& rec : records) {
    for (const auto& c : rec.callables) {
      string_set_insert(names, c.name);
      for_each_piece(c.qualified_name, "::", take_upper);
      for_each_piece(c.qualified_name, ".", take_upper);
    }
  }
  return names;
}

}  // namespace qov
