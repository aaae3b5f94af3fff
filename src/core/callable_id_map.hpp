// The map from (file, position of a callable in its file's extraction list) to the stable
// id the merge gave that callable. The merge fills it before any resolution stage runs;
// the resolution stages only read it, from many threads at once.
//
// A flat table: the entries in one vector, filed in a position index, so that filling it
// allocates nothing per entry and a look-up reads no list node.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/ids.hpp"
#include "core/position_index.hpp"

namespace qov {

struct CallableIndexKey {
  FileId file;
  std::uint32_t index = 0;
  friend bool operator==(const CallableIndexKey&, const CallableIndexKey&) = default;
};
struct CallableIndexKeyHash {
  std::size_t operator()(const CallableIndexKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.file.value * 0x9E3779B97F4A7C15ULL ^ k.index);
  }
};

class CallableIdMap {
 public:
  using value_type = std::pair<CallableIndexKey, CallableId>;
  // A look-up's answer: the entry, or end() (null) when the key is absent. Entries stay put
  // only while nothing is added.
  using const_iterator = const value_type*;

 private:
  // Whether the entry at a position has `key`: the index keeps positions, the keys stay here.
  struct Holds {
    const std::vector<value_type>* entries;
    const CallableIndexKey* key;
    bool operator()(std::uint32_t at) const { return (*entries)[at].first == *key; }
  };
  Holds holds(const CallableIndexKey& key) const { return Holds{&entries_, &key}; }

 public:
  // Files `id` under `key` unless the key is present already (then the map is unchanged);
  // the key's entry, and whether it was filed now.
  std::pair<const_iterator, bool> emplace(const CallableIndexKey& key, CallableId id) {
    const auto [at, fresh] = index_.insert(CallableIndexKeyHash{}(key), entries_.size(), holds(key));
    if (fresh) entries_.emplace_back(key, id);
    return {&entries_[at], fresh};
  }

  const_iterator find(const CallableIndexKey& key) const {
    const auto at = index_.find(CallableIndexKeyHash{}(key), holds(key));
    return at ? &entries_[*at] : end();
  }
  const_iterator end() const { return nullptr; }

  // The id filed under `key`; std::out_of_range when there is none.
  CallableId at(const CallableIndexKey& key) const {
    const const_iterator it = find(key);
    if (it == end()) throw std::out_of_range("no callable id filed under this file and position");
    return it->second;
  }
  bool contains(const CallableIndexKey& key) const { return find(key) != end(); }

  // The entries filed from `it` (an entry of this map) on, in filing order. The merge files
  // a file's callables one after another by position, so a reader of one file can find each
  // next position's entry here without a look-up (checking its key, as filing order is not
  // promised).
  std::span<const value_type> entries_from(const_iterator it) const {
    return {it, entries_.data() + entries_.size()};
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }

 private:
  std::vector<value_type> entries_;
  PositionIndex index_;
};

}  // namespace qov
