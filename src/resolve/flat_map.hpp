// Flat hash tables for the read-mostly indexes of cross-file resolution, and the hashes they
// use.
//
// A table keeps its entries in one vector, in insertion order, and files their positions in
// a `PositionIndex` (a slot holds a position and 32 bits of the hash), so a probe touches
// one slot line and, on a tag match, one entry. Built once, then only read:
// there is no erase. Compared with a node-based map a lookup costs one or two cache misses
// instead of three or four, building allocates twice in all instead of once per key, and
// iteration follows insertion order, so nothing read from a table depends on hashing.
//
// Lookups never insert and are safe from many threads while nobody writes. Keys are
// hashed by `Hash` and compared by `Eq`; both may be transparent, so a table keyed by
// owned texts can be asked with views.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ids.hpp"
#include "core/position_index.hpp"

namespace qov {

// ---- Hashes ------------------------------------------------------------------------------

// The folded 128-bit product of two words: every input bit reaches both halves.
inline std::uint64_t quick_mix(std::uint64_t a, std::uint64_t b) noexcept {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline constexpr std::uint64_t kQuickSeed = 0x9E3779B97F4A7C15ULL;
inline constexpr std::uint64_t kQuickWordMul = 0xBF58476D1CE4E5B9ULL;
inline constexpr std::uint64_t kQuickLastMul = 0x94D049BB133111EBULL;

// A fast hash of a text, continued from `seed`: whole words in a loop, the last one to
// eight bytes read as overlapping halves. The length enters first, so texts that differ
// only in trailing zero bytes still differ.
inline std::uint64_t quick_text_hash(std::string_view text, std::uint64_t seed = kQuickSeed) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::uint64_t h = quick_mix(seed ^ n, kQuickWordMul);
  while (n > 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = quick_mix(h ^ w, kQuickWordMul);
    p += 8;
    n -= 8;
  }
  std::uint64_t w = 0;
  if (n >= 4) {
    std::uint32_t lo;
    std::uint32_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    w = (static_cast<std::uint64_t>(lo) << 32) | hi;
  } else if (n > 0) {
    w = (static_cast<std::uint64_t>(p[0]) << 16) | (static_cast<std::uint64_t>(p[n >> 1]) << 8) | p[n - 1];
  }
  return quick_mix(h ^ w, kQuickLastMul);
}

inline std::uint64_t quick_word_hash(std::uint64_t value, std::uint64_t seed = kQuickSeed) noexcept {
  return quick_mix(value ^ seed, kQuickLastMul);
}

// Texts, and keys of N texts (arrays of strings or views), hashed part by part.
struct QuickTextHash {
  using is_transparent = void;
  std::uint64_t operator()(std::string_view text) const noexcept { return quick_text_hash(text); }
};
template <std::size_t N>
struct QuickTextTupleHash {
  using is_transparent = void;
  template <class Tuple>
  std::uint64_t operator()(const Tuple& key) const noexcept {
    std::uint64_t h = kQuickSeed;
    for (std::size_t i = 0; i < N; ++i) h = quick_text_hash(std::string_view(key[i]), h);
    return h;
  }
};
struct QuickIdHash {
  std::uint64_t operator()(CallableId id) const noexcept { return quick_word_hash(id.value); }
  std::uint64_t operator()(FileId id) const noexcept { return quick_word_hash(id.value); }
};

// ---- The table ---------------------------------------------------------------------------

// The probing shared by maps and sets: `KeyOf` reads an entry's key.
template <class Entry, class KeyOf, class Hash, class Eq>
class FlatTable {
 public:
  using value_type = Entry;
  using iterator = Entry*;
  using const_iterator = const Entry*;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.data(); }
  const_iterator end() const noexcept { return entries_.data() + entries_.size(); }
  iterator begin() noexcept { return entries_.data(); }
  iterator end() noexcept { return entries_.data() + entries_.size(); }

  // Room for `n` entries without growing.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }

  template <class Q>
  const_iterator find(const Q& key) const {
    const std::size_t at = position(key);
    return at == kNone ? end() : entries_.data() + at;
  }
  template <class Q>
  iterator find(const Q& key) {
    const std::size_t at = position(key);
    return at == kNone ? end() : entries_.data() + at;
  }
  template <class Q>
  bool contains(const Q& key) const {
    return position(key) != kNone;
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The insertion position of `key` (its place in iteration order), or `kNone`: lets a
  // caller keep facts about entries in a vector beside the table.
  template <class Q>
  std::size_t index_of(const Q& key) const {
    return position(key);
  }
  const Entry& entry_at(std::size_t i) const { return entries_[i]; }

 protected:
  template <class Q>
  std::size_t position(const Q& key) const {
    const auto at = index_.find(Hash{}(key), [&](std::uint32_t p) { return Eq{}(KeyOf{}(entries_[p]), key); });
    return at ? *at : kNone;
  }

  // The position of `key`, appending `make()` when it is absent; whether it was appended.
  template <class Q, class Make>
  std::pair<std::size_t, bool> find_or_append(const Q& key, Make&& make) {
    const auto [at, added] = index_.insert(Hash{}(key), entries_.size(),
                                           [&](std::uint32_t p) { return Eq{}(KeyOf{}(entries_[p]), key); });
    if (added) entries_.push_back(make());
    return {at, added};
  }

  std::vector<Entry> entries_;

 private:
  PositionIndex index_;
};

struct FlatFirst {
  template <class Pair>
  const auto& operator()(const Pair& p) const noexcept {
    return p.first;
  }
};
struct FlatSelf {
  template <class K>
  const K& operator()(const K& k) const noexcept {
    return k;
  }
};

// A map: entries are (key, value) pairs in insertion order.
template <class K, class V, class Hash, class Eq>
class FlatMap : public FlatTable<std::pair<K, V>, FlatFirst, Hash, Eq> {
  using Base = FlatTable<std::pair<K, V>, FlatFirst, Hash, Eq>;

 public:
  using key_type = K;
  using mapped_type = V;

  // The value under `key`, made by value-initialization when absent.
  V& operator[](const K& key) {
    return this->entries_[this->find_or_append(key, [&] { return std::pair<K, V>(key, V{}); }).first].second;
  }
  // Adds (key, V(args...)) unless `key` is present; the entry and whether it was added.
  template <class... Args>
  std::pair<typename Base::iterator, bool> try_emplace(const K& key, Args&&... args) {
    const auto [at, added] = this->find_or_append(key, [&] {
      return std::pair<K, V>(std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(std::forward<Args>(args)...));
    });
    return {this->entries_.data() + at, added};
  }
  // Sets the value under `key`, adding it when absent.
  void insert_or_assign(const K& key, V value) {
    const auto [at, added] = this->find_or_append(key, [&] { return std::pair<K, V>(key, value); });
    if (!added) this->entries_[at].second = std::move(value);
  }
  // Non-template, so a braced key converts: `at({"python", "f"})`. Throws when absent.
  const V& at(const K& key) const {
    const auto it = this->find(key);
    if (it == this->end()) throw std::out_of_range("FlatMap::at: no such key");
    return it->second;
  }
  auto find(const K& key) const { return Base::find(key); }
  template <class Q>
  auto find(const Q& key) const {
    return Base::find(key);
  }
  bool contains(const K& key) const { return Base::contains(key); }
  template <class Q>
  bool contains(const Q& key) const {
    return Base::contains(key);
  }
};

// A set: entries are the keys, in insertion order.
template <class K, class Hash, class Eq>
class FlatSet : public FlatTable<K, FlatSelf, Hash, Eq> {
  using Base = FlatTable<K, FlatSelf, Hash, Eq>;

 public:
  using key_type = K;

  // Adds `key` unless present; whether it was added.
  bool insert(const K& key) {
    return this->find_or_append(key, [&] { return key; }).second;
  }
  bool contains(const K& key) const { return Base::contains(key); }
  template <class Q>
  bool contains(const Q& key) const {
    return Base::contains(key);
  }
};

template <std::size_t N>
struct FlatTextTupleEqual {
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    for (std::size_t i = 0; i < N; ++i) {
      if (std::string_view(a[i]) != std::string_view(b[i])) return false;
    }
    return true;
  }
};
struct FlatEqual {
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return a == b;
  }
};

using TextPairViewKey = std::array<std::string_view, 2>;
using TextTripleViewKey = std::array<std::string_view, 3>;

// Keys of two or three texts that borrow from records outliving the table.
template <class V>
using FlatTextPairMap = FlatMap<TextPairViewKey, V, QuickTextTupleHash<2>, FlatTextTupleEqual<2>>;
template <class V>
using FlatTextTripleMap = FlatMap<TextTripleViewKey, V, QuickTextTupleHash<3>, FlatTextTupleEqual<3>>;
using FlatTextPairSet = FlatSet<TextPairViewKey, QuickTextTupleHash<2>, FlatTextTupleEqual<2>>;
template <class V>
using FlatTextMap = FlatMap<std::string_view, V, QuickTextHash, FlatEqual>;
using FlatTextSet = FlatSet<std::string_view, QuickTextHash, FlatEqual>;
template <class V>
using FlatIdMap = FlatMap<CallableId, V, QuickIdHash, FlatEqual>;
using FlatIdSet = FlatSet<CallableId, QuickIdHash, FlatEqual>;

}  // namespace qov
