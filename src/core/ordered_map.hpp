// An insertion-ordered hash map: iteration yields entries in the order they were inserted,
// lookup and position of a key are constant time on average. Each map draws its own random
// hash seed, so nothing can come to depend on hash order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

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
    auto [it, fresh] = index_.try_emplace(key, entries_.size());
    if (!fresh) return false;
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
  }

  // Inserts at the end, or gives an existing key the new value in its old position.
  void insert_or_assign(K key, V value) {
    auto [it, fresh] = index_.try_emplace(key, entries_.size());
    if (fresh) {
      entries_.emplace_back(std::move(key), std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }

  // The value for `key`, inserting a default one at the end when it is absent.
  V& get_or_insert(const K& key) {
    auto [it, fresh] = index_.try_emplace(key, entries_.size());
    if (fresh) entries_.emplace_back(key, V{});
    return entries_[it->second].second;
  }

  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const K& key) const { return index_.count(key) != 0; }
  std::optional<std::size_t> position(const K& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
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
  std::vector<Entry> entries_;
  std::unordered_map<K, std::size_t, SeededHash<K>> index_;
};

}  // namespace qov
