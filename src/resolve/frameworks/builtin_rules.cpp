/*
 * Gives lookups over the static rule table and copies its rows into rules that own their text.
 * Table order carries meaning throughout: where rows share an id and language, lookups answer with
 * the earliest one. The registrar names and the pair index are built on first use and then kept,
 * while the rule and language lists are made anew on each call. The framework pass appends the
 * copied rules to the configured ones, and detection then comes back here for each rule's extra
 * calls.
 */
#include "resolve/frameworks/builtin_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>

#include "resolve/frameworks/rule_text.hpp"

namespace qov {
namespace {

bool less_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned so that bytes from 0x80 up sort after ASCII even where plain char is
    // signed.
    return static_cast<unsigned char>(ascii_lower(x)) < static_cast<unsigned char>(ascii_lower(y));
  });
}

std::vector<std::string> owned(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

std::vector<std::string_view> build_registrar_names() {
  std::vector<std::string_view> names;
  for (const BuiltinFrameworkRule& row : builtin_rule_table()) {
    names.insert(names.end(), row.registrars.begin(), row.registrars.end());
  }
  // Stable, so the entry kept of each case-insensitive run is the first one in table order.
  std::stable_sort(names.begin(), names.end(), less_ignoring_ascii_case);
  // Only neighbours are compared, so the sort must come first: "Get", "post", "get" becomes "Get",
  // "get", "post", and "Get", "post" remain.
  names.erase(std::unique(names.begin(), names.end(), equal_ignoring_ascii_case), names.end());
  return names;
}

// Row positions sorted by (id, language), then position, so the first row of a pair comes first.
std::vector<std::size_t> build_pair_index() {
  const auto table = builtin_rule_table();
  std::vector<std::size_t> order(table.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // The position as last key makes the order total, so an unstable sort still puts the earlier
    // of two equal pairs first.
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
  // Compares the pair without the position, so the search lands on the lowest position: if rows 3
  // and 7 share a pair, row 3 is found.
  auto it = std::lower_bound(index.begin(), index.end(), key, [&](std::size_t pos, const auto& k) {
    return std::tie(table[pos].id, table[pos].language) < k;
  });
  // The search yields the first pair not less than the key, which may be a different pair or the
  // end; the end must be ruled out before dereferencing.
  if (it == index.end() || std::tie(table[*it].id, table[*it].language) != key) return nullptr;
  return &table[*it];
}

std::optional<std::string_view> builtin_rule_notice(std::string_view id, std::string_view language) {
  const BuiltinFrameworkRule* row = find_builtin_rule(id, language);
  // Both cases give nullopt, which lets build_report fall back to its general text through
  // value_or.
  if (row == nullptr || row->notice.empty()) return std::nullopt;
  return row->notice;
}

std::span<const std::string_view> builtin_rule_extra_calls(std::string_view id, std::string_view language) {
  const BuiltinFrameworkRule* row = find_builtin_rule(id, language);
  return row == nullptr ? std::span<const std::string_view>{} : row->extra_calls;
}

std::vector<FrameworkRule> builtin_framework_rules() {
  const auto table = builtin_rule_table();
  std::vector<FrameworkRule> rules;
  rules.reserve(table.size());
  for (const BuiltinFrameworkRule& row : table) {
    // Fields are copied one by one, so a field added to both types must be added here too or the
    // rules keep its default.
    FrameworkRule r;
    r.id = row.id;
    r.language = row.language;
    r.kind = row.kind;
    r.detect = owned(row.detect);
    r.detect_paths = owned(row.detect_paths);
    r.attributes = owned(row.attributes);
    r.registrars = owned(row.registrars);
    r.base_types = owned(row.base_types);
    r.methods = owned(row.methods);
    r.string_targets = row.string_targets;
    r.node = row.node;
    r.observer_types = owned(row.observer_types);
    r.handler_on_enclosing_owner = row.handler_on_enclosing_owner;
    rules.push_back(std::move(r));
  }
  return rules;
}

// Detection also reads this mode: a rule without detect entries, paths or extra calls can then be
// shown by a public or external callable.
std::uint8_t is_solidity_public_rule(std::string_view id, std::string_view language) {
  return id == "solidity-public" && language == "solidity" ? kOwnMatchingStage : kMatchByLists;
}

std::uint8_t is_worker_threads_rule(std::string_view id, std::string_view language) {
  return id == "worker-threads" && (language == "javascript" || language == "typescript") ? kOwnMatchingStage
                                                                                          : kMatchByLists;
}

std::vector<std::string_view> builtin_rule_languages() {
  std::vector<std::string_view> languages;
  for (const BuiltinFrameworkRule& row : builtin_rule_table()) languages.push_back(row.language);
  // Needed twice: unique drops only adjacent duplicates, and build_report runs a binary search on
  // the result.
  std::sort(languages.begin(), languages.end());
  languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
  return languages;
}

}  // namespace qov
