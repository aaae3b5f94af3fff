// The fact helpers over extracted records: the set of names the analysed files define.
// Pure and thread-safe but `collect_defined_names`, which fills the set it returns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "core/extraction.hpp"
#include "core/position_index.hpp"
#include "core/text_hash.hpp"

namespace qov {

// A set of texts held as views: the texts stay where their owner keeps them (the records'
// names, literals), which must outlive the set, and the set files their positions in one
// flat index, so that a text costs it no allocation of its own.
class StringSet {
 public:
  StringSet() = default;
  StringSet(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) insert(text);
  }

  std::size_t size() const { return texts_.size(); }
  bool empty() const { return texts_.empty(); }
  // Room for `n` texts without growing.
  void reserve(std::size_t n) {
    texts_.reserve(n);
    index_.reserve(n);
  }
  bool contains(std::string_view text) const {
    return index_.find(TextHash{}(text), [&](std::uint32_t at) { return texts_[at] == text; }).has_value();
  }
  // Adds the text unless an equal one is there; whether it was added.
  bool insert(std::string_view text) {
    const bool added =
        index_.insert(TextHash{}(text), texts_.size(), [&](std::uint32_t at) { return texts_[at] == text; }).second;
    if (added) texts_.push_back(text);
    return added;
  }
  // The same texts, in whatever order.
  friend bool operator==(const StringSet& a, const StringSet& b) {
    return a.size() == b.size() &&
           std::all_of(a.texts_.begin(), a.texts_.end(), [&](std::string_view text) { return b.contains(text); });
  }

 private:
  std::vector<std::string_view> texts_;
  PositionIndex index_;
};

// Every simple name, and every piece of a qualified name (split at "::", and separately at
// ".") that begins with an upper-case letter, over all records in order: views into the
// records' callables, which must outlive the set and stay as they are.
StringSet collect_defined_names(std::span<const FileExtraction> records);

}  // namespace qov
