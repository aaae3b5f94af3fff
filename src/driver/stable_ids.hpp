// Stable ids for files and callables, read from the BLAKE3 extendable output of a key
// text. The id of a key depends only on the key bytes and on the values already given out
// in this run, so the single-threaded merge in input order makes ids reproducible.
//
// Not thread-safe: one allocator per run, used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ids.hpp"
#include "core/position_index.hpp"

namespace qov {

inline constexpr std::uint64_t kStableIdLimit = std::uint64_t{1} << 52;
inline constexpr std::uint64_t kMaxStableIdCollisions = 1'000'000;

// The ids given out so far: the ids in one vector, filed in a flat position index (no node
// per id: the merge draws one id per callable of the tree).
class UsedIdSet {
 public:
  // (the value, true) when `id` was not in the set and now is; (the value, false) else.
  std::pair<std::uint64_t, bool> insert(std::uint64_t id);
  bool contains(std::uint64_t id) const;
  std::size_t size() const { return ids_.size(); }
  void reserve(std::size_t n);

 private:
  std::vector<std::uint64_t> ids_;
  PositionIndex index_;
};

struct StableIdAllocator {
  UsedIdSet used_file_ids;
  UsedIdSet used_callable_ids;
};

// Candidate k of a key: stream bytes 7k..7k+6, little-endian, modulo 2^52.
std::uint64_t stable_id_candidate(std::string_view key, std::uint64_t k);

// The first candidate of `key` not in `used`; inserts it. Exhausting the stream is a broken
// invariant (practically impossible).
std::uint64_t allocate_stable_id(std::string_view key, std::unordered_set<std::uint64_t>& used);
std::uint64_t allocate_stable_id(std::string_view key, UsedIdSet& used);

// What allocate_stable_id(key(), used) gives, when the key's first candidate
// (stable_id_candidate(key, 0)) is already known: the key text is built only when that
// candidate is taken.
template <class KeyFn, class Used>
std::uint64_t allocate_stable_id_from(std::uint64_t first_candidate, KeyFn&& key, Used& used) {
  if (used.insert(first_candidate).second) return first_candidate;
  return allocate_stable_id(key(), used);
}

// "file" NUL path.
std::string file_key(std::string_view display_path);

// "callable" NUL language NUL path NUL owner NUL name NUL signature.
std::string callable_key(std::string_view language, std::string_view path, std::string_view owner,
                         std::string_view name, std::string_view signature);
// callable_key written into `key`, whose room serves the next key: for loops over many keys.
void assign_callable_key(std::string& key, std::string_view language, std::string_view path,
                         std::string_view owner, std::string_view name, std::string_view signature);

FileId file_stable_id(StableIdAllocator& alloc, std::string_view display_path);

CallableId callable_stable_id(StableIdAllocator& alloc, std::string_view language, std::string_view path,
                              std::string_view owner, std::string_view name, std::string_view signature);

// The owner field of an ordinary callable's key: type_head(qualifier_of(name)), empty when
// the name has no qualifier or the head is empty.
std::string_view callable_owner_for_key(std::string_view qualified_name);

}  // namespace qov
