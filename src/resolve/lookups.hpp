// The lookups every resolution pass shares: text-keyed indexes and sets of one, two or three
// texts, looked up by views without copying the key, and the positions of callables and
// files in the graph's insertion order; plus two small list helpers.
//
// A lookup never inserts and never changes what it reads; an empty index answers absent
// without hashing. Results are views of stored values, valid while the index is unchanged.
// Keys compare as exact bytes; a key of several texts matches only part by part, never
// joined. All lookups are safe to call from many threads on an index nobody writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/text_hash.hpp"

namespace qov {

// ---- Key types ---------------------------------------------------------------------------

// Hashes and compares a key of N texts, owned (std::string) or borrowed (std::string_view),
// part by part, so an owned key can be found with views.
template <std::size_t N>
struct TextTupleHash {
  using is_transparent = void;
  template <class Tuple>
  std::size_t operator()(const Tuple& key) const noexcept {
    std::size_t h = 0;
    for (std::size_t i = 0; i < N; ++i) {
      const std::size_t part = std::hash<std::string_view>{}(std::string_view(key[i]));
      h ^= part + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    }
    return h;
  }
};
template <std::size_t N>
struct TextTupleEqual {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    for (std::size_t i = 0; i < N; ++i) {
      if (std::string_view(a[i]) != std::string_view(b[i])) return false;
    }
    return true;
  }
};

using TextPair = std::array<std::string, 2>;
using TextTriple = std::array<std::string, 3>;
using TextPairView = std::array<std::string_view, 2>;
using TextTripleView = std::array<std::string_view, 3>;

// ---- Index types -------------------------------------------------------------------------

template <class V>
using TextIndex = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;
template <class V>
using TextPairIndex = std::unordered_map<TextPair, V, TextTupleHash<2>, TextTupleEqual<2>>;
template <class V>
using TextTripleIndex = std::unordered_map<TextTriple, V, TextTupleHash<3>, TextTupleEqual<3>>;
// Indexes whose keys borrow their texts from records that outlive the index (the graph and
// the per-file facts during one pass): built without copying a key.
template <class V>
using TextPairViewIndex = std::unordered_map<TextPairView, V, TextTupleHash<2>, TextTupleEqual<2>>;
template <class V>
using TextTripleViewIndex = std::unordered_map<TextTripleView, V, TextTupleHash<3>, TextTupleEqual<3>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
using TextPairSet = std::unordered_set<TextPair, TextTupleHash<2>, TextTupleEqual<2>>;
// A pair set whose texts borrow from records that outlive it.
using TextSlicePairSet = std::unordered_set<TextPairView, TextTupleHash<2>, TextTupleEqual<2>>;

// ---- Lookups -----------------------------------------------------------------------------

template <class Index>
const typename Index::mapped_type* map_get_by_name(const Index& index, std::string_view name) {
  if (index.empty()) return nullptr;
  const auto it = index.find(name);
  return it == index.end() ? nullptr : &it->second;
}

// Both work on owned-key and borrowed-key indexes alike.
template <class Index>
const typename Index::mapped_type* map_get_by_name_pair(const Index& index, std::string_view a, std::string_view b) {
  if (index.empty()) return nullptr;
  const auto it = index.find(TextPairView{a, b});
  return it == index.end() ? nullptr : &it->second;
}

template <class Index>
const typename Index::mapped_type* map_get_by_name_triple(const Index& index, std::string_view a, std::string_view b,
                                                          std::string_view c) {
  if (index.empty()) return nullptr;
  const auto it = index.find(TextTripleView{a, b, c});
  return it == index.end() ? nullptr : &it->second;
}

std::optional<std::uint64_t> map_get_by_name_pair_word(const TextPairIndex<std::uint64_t>& index, std::string_view a,
                                                       std::string_view b);

bool string_set_contains(const TextSet& set, std::string_view text);
bool name_pair_set_contains(const TextPairSet& set, std::string_view a, std::string_view b);
bool slice_pair_set_contains(const TextSlicePairSet& set, std::string_view a, std::string_view b);

// The position of the callable (file) in the graph's insertion order; none when absent.
std::optional<std::size_t> callable_index_of(const Graph& graph, CallableId id);
std::optional<std::size_t> file_index_of(const Graph& graph, FileId id);

// ---- List helpers ------------------------------------------------------------------------

// Removes every text equal to the one just before it (callers sort first).
void dedup_strings(std::vector<std::string>& texts);

// One entry of a list walked by `find_asm_entry`: a 64-bit value and a language id.
using LanguageTaggedEntry = std::pair<std::uint64_t, std::string>;

// A lazy walk over an optional list: each call returns the next entry whose language id is
// "asm", resuming after the last one returned (`cursor` keeps the place; start it at 0);
// none when the walk is exhausted or the list is absent.
const LanguageTaggedEntry* find_asm_entry(const std::vector<LanguageTaggedEntry>* entries, std::size_t& cursor);

}  // namespace qov
