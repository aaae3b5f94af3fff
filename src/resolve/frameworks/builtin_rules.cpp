#include "resolve/frameworks/builtin_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace qov {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool less_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(ascii_lower(x)) < static_cast<unsigned char>(ascii_lower(y));
  });
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::vector<std::string_view> build_registrar_names() {
  std::vector<std::string_view> names;
  for (const BuiltinFrameworkRule& row : builtin_rule_table()) {
    names.insert(names.end(), row.registrars.begin(), row.registrars.end());
  }
  // Stable, so the entry kept of each case-insensitive run is the first one in table order.
  std::stable_sort(names.begin(), names.end(), less_ignoring_ascii_case);
  names.erase(std::unique(names.begin(), names.end(), equal_ignoring_ascii_case), names.end());
  return names;
}

// Row positions sorted by (id, language), then position, so the first row of a pair comes first.
std::vector<std::size_t> build_pair_index() {
  const auto table = builtin_rule_table();
  std::vector<std::size_t> order(table.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::tie(table[a].id, table[a].language, a) < std::tie(table[b].id, table[b].language, b);
  });
  return order;
}

}  // namespace

const std::vector<std::string_view>& registrar_name_set() {
  static const std::vector<std::string_view> names = build_registrar_names();
  return names;
}

const BuiltinFrameworkRule* find_builtin_rule(std::string_view id, std::string_view language) {
  static const std::vector<std::size_t> index = build_pair_index();
  const auto table = builtin_rule_table();
  const auto key = std::tie(id, language);
  auto it = std::lower_bound(index.begin(), index.end(), key, [&](std::size_t pos, const auto& k) {
    return std::tie(table[pos].id, table[pos].language) < k;
  });
  if (it == index.end() || std::tie(table[*it].id, table[*it].language) != key) return nullptr;
  return &table[*it];
}

std::optional<std::string_view> builtin_rule_notice(std::string_view id, std::string_view language) {
  const BuiltinFrameworkRule* row = find_builtin_rule(id, language);
  if (row == nullptr || row->notice.empty()) return std::nullopt;
  return row->notice;
}

std::span<const std::string_view> builtin_rule_extra_calls(std::string_view id, std::string_view language) {
  const BuiltinFrameworkRule* row = find_builtin_rule(id, language);
  return row == nullptr ? std::span<const std::string_view>{} : row->extra_calls;
}

std::vector<std::string_view> builtin_rule_languages() {
  std::vector<std::string_view> languages;
  for (const BuiltinFrameworkRule& row : builtin_rule_table()) languages.push_back(row.language);
  std::sort(languages.begin(), languages.end());
  languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
  return languages;
}

}  // namespace qov
