// A flat hash index of positions into a sequence that the caller owns: each slot holds a
// position and 32 bits of its key's hash, in one array probed linearly. The keys stay in
// the caller's sequence, so a look-up compares the stored hash first and asks the caller
// whether the position holds the key only on a hash match. No node is allocated per entry,
// and a reserve up front makes inserts allocation-free.
//
// Not safe for concurrent writers; concurrent readers are fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace qov {

class PositionIndex {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Room for `n` positions without growing.
  void reserve(std::size_t n) {
    std::size_t want = kMinSlots;
    while (want / 2 < n) want *= 2;  // at most half full
    if (want > slots_.size()) rehash(want);
  }

  // The position whose key hashes to `hash` and for which `holds(position)` is true; none
  // when there is no such position.
  template <class Holds>
  std::optional<std::uint32_t> find(std::size_t hash, Holds&& holds) const {
    if (size_ == 0) return std::nullopt;
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t at = home(tag);; at = (at + 1) & mask_) {
      const Slot& s = slots_[at];
      if (s.position_plus_one == 0) return std::nullopt;
      if (s.tag == tag && holds(s.position_plus_one - 1)) return s.position_plus_one - 1;
    }
  }

  // The position already holding the key (and false), or `position` newly filed under
  // `hash` (and true).
  template <class Holds>
  std::pair<std::uint32_t, bool> insert(std::size_t hash, std::size_t position, Holds&& holds) {
    if (position >= std::numeric_limits<std::uint32_t>::max()) {
      invariant_failed("a position index cannot hold more than 2^32 - 1 positions");
    }
    if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? kMinSlots : slots_.size() * 2);
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t at = home(tag);; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.position_plus_one == 0) {
        s.tag = tag;
        s.position_plus_one = static_cast<std::uint32_t>(position) + 1;
        ++size_;
        return {static_cast<std::uint32_t>(position), true};
      }
      if (s.tag == tag && holds(s.position_plus_one - 1)) return {s.position_plus_one - 1, false};
    }
  }

  // Files `position` under `hash` again: the slot of the key that `holds` recognises
  // now names `position`. The key must be present.
  template <class Holds>
  void repoint(std::size_t hash, std::size_t position, Holds&& holds) {
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t at = home(tag);; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.position_plus_one == 0) invariant_failed("a position index was asked to repoint a missing key");
      if (s.tag == tag && holds(s.position_plus_one - 1)) {
        s.position_plus_one = static_cast<std::uint32_t>(position) + 1;
        return;
      }
    }
  }

  // Calls fn(position) for every stored position, in slot order (not insertion order).
  template <class F>
  void for_each_position(F&& fn) const {
    for (const Slot& s : slots_) {
      if (s.position_plus_one != 0) fn(s.position_plus_one - 1);
    }
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t position_plus_one = 0;  // 0: empty
  };
  static constexpr std::size_t kMinSlots = 16;

  // The 32 bits kept of a hash: its high and low halves folded, so that hashes that vary
  // only in either half still spread.
  static std::uint32_t tag_of(std::size_t hash) {
    const auto h = static_cast<std::uint64_t>(hash);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  // A multiplicative spread of the tag over the table, so that weak hashes (identity
  // hashes of small integers) do not cluster.
  std::size_t home(std::uint32_t tag) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(tag) * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  void rehash(std::size_t slot_count) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slot_count, Slot{});
    mask_ = slot_count - 1;
    shift_ = 64;
    for (std::size_t n = slot_count; n > 1; n >>= 1) --shift_;
    for (const Slot& s : old) {
      if (s.position_plus_one == 0) continue;
      std::size_t at = home(s.tag);
      while (slots_[at].position_plus_one != 0) at = (at + 1) & mask_;
      slots_[at] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
};

}  // namespace qov
