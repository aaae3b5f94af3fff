/*
 * Answers membership and position questions over text-keyed tables and the graph's ordered maps,
 * testing for emptiness before any hashing. The pair lookups pass a borrowed TextPairView to
 * tables whose hash and equality accept views, so no key string is built. Absence comes back as
 * false, nullopt or a null pointer.
 */
#include "resolve/lookups.hpp"

#include <algorithm>

namespace qov {
namespace {

template <class Map, class Key>
std::optional<std::size_t> position_in(const Map& map, const Key& key, const Key& only_key) {
  if (map.empty()) return std::nullopt;
  // One entry: compare directly rather than hash.
  if (map.size() == 1) return only_key == key ? std::optional<std::size_t>(0) : std::nullopt;
  return map.position(key);
}

}  // namespace

std::optional<std::uint64_t> map_get_by_name_pair_word(const TextPairIndex<std::uint64_t>& index, std::string_view a,
                                                       std::string_view b) {
  const std::uint64_t* word = map_get_by_name_pair(index, a, b);
  if (word == nullptr) return std::nullopt;
  // A stored 0 is returned as a value, so callers can tell it from an absent pair.
  return *word;
}

bool string_set_contains(const TextSet& set, std::string_view text) {
  return !set.empty() && set.find(text) != set.end();
}

bool name_pair_set_contains(const TextPairSet& set, std::string_view a, std::string_view b) {
  return !set.empty() && set.find(TextPairView{a, b}) != set.end();
}

bool slice_pair_set_contains(const TextSlicePairSet& set, std::string_view a, std::string_view b) {
  return !set.empty() && set.find(TextPairView{a, b}) != set.end();
}

std::optional<std::size_t> callable_index_of(const Graph& graph, CallableId id) {
  // The argument `at_position(0)` below is evaluated before `position_in` can test for emptiness,
  // so the empty graph has to leave here.
  if (graph.callables.empty()) return std::nullopt;
  return position_in(graph.callables, id, graph.callables.at_position(0).first);
}

std::optional<std::size_t> file_index_of(const Graph& graph, FileId id) {
  if (graph.files.empty()) return std::nullopt;
  return position_in(graph.files, id, graph.files.at_position(0).first);
}

void dedup_strings(std::vector<std::string>& texts) {
  // Only neighbours are compared: a, a, b, a becomes a, b, a.
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

const LanguageTaggedEntry* find_asm_entry(const std::vector<LanguageTaggedEntry>* entries, std::size_t& cursor) {
  if (entries == nullptr) return nullptr;
  while (cursor < entries->size()) {
    const LanguageTaggedEntry& entry = (*entries)[cursor++];
    if (entry.second == "asm") return &entry;
  }
  return nullptr;
}

}  // namespace qov
