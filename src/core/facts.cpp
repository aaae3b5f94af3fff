#include "core/facts.hpp"

#include <thread>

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

std::optional<std::string_view> split_generic_args(std::string_view type) {
  const std::size_t open = type.find('<');
  if (open == std::string_view::npos) return std::nullopt;
  int depth = 0;
  for (std::size_t i = open; i < type.size(); ++i) {
    const char c = type[i];
    bool end = false;
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      --depth;
      end = depth == 0;
    } else if (c == ',') {
      end = depth == 1;
    }
    if (end) {
      const std::string_view arg = trim_white_space(type.substr(open + 1, i - open - 1));
      if (arg.empty()) return std::nullopt;
      return arg;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> find_double_colon(std::string_view text) {
  const std::size_t at = text.find("::");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<std::size_t> rfind_double_colon(std::string_view text) {
  const std::size_t at = text.rfind("::");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

UnresolvedReason parse_unresolved_reason_text(std::string_view text) {
  UnresolvedReason r;
  if (text == "ambiguous" || text == "ambiguous-in-file") {
    r.kind = UnresolvedReasonKind::AmbiguousInFile;
  } else if (text == "no-candidate-in-scope") {
    r.kind = UnresolvedReasonKind::NoCandidateInFile;
  } else if (text == "no-enclosing-callable") {
    r.kind = UnresolvedReasonKind::NoEnclosingCallable;
  } else {
    r.kind = UnresolvedReasonKind::Other;
    r.detail = std::string(text);
  }
  return r;
}

std::size_t default_worker_count_for(std::size_t processors) {
  const std::size_t p = processors == 0 ? 1 : processors;
  std::size_t t = p / 2;
  if (t == 0) t = 1;
  const std::size_t h = t / 2;
  if (h == 0) return 1;
  const std::size_t cap = t < 32 ? 8 : 32;
  return h < cap ? h : cap;
}

std::size_t default_worker_count() { return default_worker_count_for(std::thread::hardware_concurrency()); }

}  // namespace qov
