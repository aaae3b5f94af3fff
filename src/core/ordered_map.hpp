// An insertion-ordered hash map: iteration yields entries in the order they were inserted,
// lookup and position of a key are constant time on average. Each map draws its own random
// hash seed, so nothing can come to depend on hash order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "core/parallel.hpp"
#include "core/position_index.hpp"

namespace qov {

// A hasher that mixes a per-instance random seed into the key's own hash.
template <class K>
class SeededHash {
 public:
  SeededHash() : seed_(fresh_seed()) {}
  std::size_t operator()(const K& key) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(std::hash<K>{}(key)) ^ seed_;
    // splitmix64 finalizer: spreads identity hashes of integers over all bits.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return static_cast<std::size_t>(h);
  }

 private:
  static std::uint64_t fresh_seed() {
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    return gen();
  }
  std::uint64_t seed_;
};

template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;

  // Inserts at the end. Returns false (and leaves the map unchanged) when the key exists.
  bool insert(K key, V value) {
    const std::size_t h = hash_(key);
    if (!index_.insert(h, entries_.size(), holds(key)).second) return false;
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
  }

  // Appends `count` entries at the end, in item order: make(i) gives item i's entry, built
  // on the pool into its own slot; the keys are then filed on this thread. On a key that is
  // present already (in the map or among the items before it), the map keeps the items
  // before that one and the item's position is returned; none when every item was filed.
  // Entry must be default-constructible.
  template <class Make>
  std::optional<std::size_t> append_all(std::size_t count, Make&& make) {
    const std::size_t base = entries_.size();
    entries_.resize(base + count);
    return fill_appended(base, make);
  }

  // append_all of room.size() items into `room`, default entries the caller made beforehand
  // (say beside other work): an empty map takes over room's storage (and its capacity), so
  // the entries are not made here; a map that holds entries makes its own room.
  template <class Make>
  std::optional<std::size_t> append_all_into(std::vector<Entry> room, Make&& make) {
    if (!entries_.empty()) return append_all(room.size(), make);
    entries_ = std::move(room);
    return fill_appended(0, make);
  }

  // Inserts at the end, or gives an existing key the new value in its old position.
  void insert_or_assign(K key, V value) {
    const std::size_t h = hash_(key);
    const auto [at, fresh] = index_.insert(h, entries_.size(), holds(key));
    if (fresh) {
      entries_.emplace_back(std::move(key), std::move(value));
    } else {
      entries_[at].second = std::move(value);
    }
  }

  // The value for `key`, inserting a default one at the end when it is absent.
  V& get_or_insert(const K& key) {
    const auto [at, fresh] = index_.insert(hash_(key), entries_.size(), holds(key));
    if (fresh) entries_.emplace_back(key, V{});
    return entries_[at].second;
  }

  const V* find(const K& key) const {
    const auto at = index_.find(hash_(key), holds(key));
    return at ? &entries_[*at].second : nullptr;
  }
  V* find(const K& key) {
    const auto at = index_.find(hash_(key), holds(key));
    return at ? &entries_[*at].second : nullptr;
  }
  bool contains(const K& key) const { return index_.find(hash_(key), holds(key)).has_value(); }
  std::optional<std::size_t> position(const K& key) const {
    const auto at = index_.find(hash_(key), holds(key));
    if (!at) return std::nullopt;
    return *at;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }

  const Entry& at_position(std::size_t i) const { return entries_[i]; }
  Entry& at_position(std::size_t i) { return entries_[i]; }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }

 private:
  // Fills the entries from `base` to the end (made already) on the pool, item i from
  // make(i - base), then files their keys on this thread, as append_all says.
  template <class Make>
  std::optional<std::size_t> fill_appended(std::size_t base, Make& make) {
    const std::size_t count = entries_.size() - base;
    std::vector<std::size_t> hashes(count);
    parallel_for_indexed(count, [&](std::size_t i) {
      entries_[base + i] = make(i);
      hashes[i] = hash_(entries_[base + i].first);
    });
    index_.reserve(base + count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!index_.insert(hashes[i], base + i, holds(entries_[base + i].first)).second) {
        entries_.resize(base + i);
        return i;
      }
    }
    return std::nullopt;
  }

  // Whether the entry at a position has `key`: the index keeps positions, the keys stay here.
  auto holds(const K& key) const {
    return [this, &key](std::uint32_t at) { return entries_[at].first == key; };
  }

  std::vector<Entry> entries_;
  SeededHash<K> hash_;
  PositionIndex index_;
};

}  // namespace qov
