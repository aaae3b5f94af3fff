/*
 * Hashes a key text with BLAKE3 and walks the extendable output in 7-byte candidates until one is
 * not yet in the caller's used set. The stable-id functions build a key from their fields and hand
 * it to the shared allocation loop, which also records the chosen value in that set. A taken
 * candidate pushes a key on to its next one, so call order decides who keeps a contested value,
 * and asking twice for the same key yields two different ids.
 */
#include "driver/stable_ids.hpp"

#include <blake3.h>

#include <array>

#include "core/error.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

constexpr std::size_t kCandidateBytes = 7;
constexpr std::size_t kBlockCandidates = 16;

std::uint64_t read_candidate(const std::uint8_t* bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < kCandidateBytes; ++i) v |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  // Seven bytes give 56 bits; the mask drops the top 4. It equals a modulo only while the limit is
  // a power of two.
  return v & (kStableIdLimit - 1);
}

blake3_hasher hasher_for(std::string_view key) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, key.data(), key.size());
  return h;
}

}  // namespace

std::uint64_t stable_id_candidate(std::string_view key, std::uint64_t k) {
  blake3_hasher h = hasher_for(key);
  std::array<std::uint8_t, kCandidateBytes> out{};
  blake3_hasher_finalize_seek(&h, k * kCandidateBytes, out.data(), out.size());
  return read_candidate(out.data());
}

void UsedIdSet::reserve(std::size_t n) {
  ids_.reserve(n);
  index_.reserve(n);
}

std::pair<std::uint64_t, bool> UsedIdSet::insert(std::uint64_t id) {
  // Ids are hash output already: they serve as their own hash.
  const bool added = index_.insert(id, ids_.size(), [&](std::uint32_t p) { return ids_[p] == id; }).second;
  // The index was given the position ids_.size() before this push, so the push must follow at once
  // for that position to name the new id.
  if (added) ids_.push_back(id);
  return {id, added};
}

bool UsedIdSet::contains(std::uint64_t id) const {
  return index_.find(id, [&](std::uint32_t p) { return ids_[p] == id; }).has_value();
}

namespace {

template <class Used>
std::uint64_t allocate_in(std::string_view key, Used& used) {
  blake3_hasher h = hasher_for(key);
  std::array<std::uint8_t, kCandidateBytes * kBlockCandidates> block{};
  std::uint64_t collisions = 0;
  for (std::uint64_t k = 0;; ++k) {
    const std::size_t slot = static_cast<std::size_t>(k % kBlockCandidates);
    // Refills once per 16 candidates: k = 16 seeks to byte 112, just past the first block.
    // Finalizing leaves the hasher unchanged, so one hasher serves every refill, and candidate k
    // matches stable_id_candidate(key, k), which allocate_stable_id_from relies on.
    if (slot == 0) blake3_hasher_finalize_seek(&h, k * kCandidateBytes, block.data(), block.size());
    const std::uint64_t value = read_candidate(block.data() + slot * kCandidateBytes);
    if (used.insert(value).second) return value;
    if (++collisions >= kMaxStableIdCollisions) {
      invariant_failed(
          "stable id allocator exhausted its hash stream without finding a free slot; this should be "
          "statistically impossible and indicates a bug");
    }
  }
}

}  // namespace

std::uint64_t allocate_stable_id(std::string_view key, std::unordered_set<std::uint64_t>& used) {
  return allocate_in(key, used);
}

std::uint64_t allocate_stable_id(std::string_view key, UsedIdSet& used) { return allocate_in(key, used); }

std::string file_key(std::string_view display_path) {
  std::string key("file");
  key.push_back('\0');
  key.append(display_path);
  return key;
}

// The NUL before each field keeps owner "ab", name "c" apart from owner "a", name "bc", as long as
// no field holds a NUL itself. Changing the field order or separator changes the ids.
void assign_callable_key(std::string& key, std::string_view language, std::string_view path,
                         std::string_view owner, std::string_view name, std::string_view signature) {
  key.assign("callable");
  for (std::string_view field : {language, path, owner, name, signature}) {
    key.push_back('\0');
    key.append(field);
  }
}

std::string callable_key(std::string_view language, std::string_view path, std::string_view owner,
                         std::string_view name, std::string_view signature) {
  std::string key;
  assign_callable_key(key, language, path, owner, name, signature);
  return key;
}

// Files and callables draw from separate sets, so a file and a callable may share a number.
FileId file_stable_id(StableIdAllocator& alloc, std::string_view display_path) {
  return FileId{allocate_stable_id(file_key(display_path), alloc.used_file_ids)};
}

CallableId callable_stable_id(StableIdAllocator& alloc, std::string_view language, std::string_view path,
                              std::string_view owner, std::string_view name, std::string_view signature) {
  return CallableId{
      allocate_stable_id(callable_key(language, path, owner, name, signature), alloc.used_callable_ids)};
}

std::string_view callable_owner_for_key(std::string_view qualified_name) {
  const auto q = qualifier_of(qualified_name);
  return q ? type_head(*q) : std::string_view{};
}

}  // namespace qov
