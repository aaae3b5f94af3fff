#include "core/facts.hpp"

#include <vector>

#include "core/parallel.hpp"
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
  // Each file's names are gathered on the pool; the set takes them after, sized up front.
  std::vector<std::vector<std::string_view>> per_file(records.size());
  parallel_for_indexed(records.size(), [&](std::size_t i) {
    std::vector<std::string_view>& out = per_file[i];
    // The methods of a class come one after another and each names the class: a piece
    // equal to the last one its split took is not taken again, nor one equal to the
    // callable's own name, so the set is asked once for such a name.
    struct Split {
      std::string_view separator;
      std::string_view last;
      bool took = false;
    };
    Split splits[] = {{"::", {}, false}, {".", {}, false}};
    for (const auto& c : records[i].callables) {
      out.push_back(c.name);
      for (Split& split : splits) {
        for_each_piece(c.qualified_name, split.separator, [&](std::string_view piece) {
          if ((split.took && piece == split.last) || piece == c.name || !starts_upper(piece)) return;
          out.push_back(piece);
          split.last = piece;
          split.took = true;
        });
      }
    }
  });
  std::size_t total = 0;
  for (const auto& names : per_file) total += names.size();
  StringSet names;
  names.reserve(total);
  for (const auto& file : per_file) {
    for (const std::string_view name : file) names.insert(name);
  }
  return names;
}

}  // namespace qov
