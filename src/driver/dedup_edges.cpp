#include "driver/dedup_edges.hpp"

#include <array>
#include <cstdint>

#include "core/parallel.hpp"
#include "core/position_index.hpp"

namespace qov {
namespace {

std::size_t identity_hash(const CallEdge& e) {
  std::uint64_t h = e.src.value * 0x9E3779B97F4A7C15ULL;
  h ^= e.dst.value + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
  h ^= e.site_byte + (h << 6) + (h >> 2);
  // splitmix64 finalizer: the index keeps 32 bits of the hash, so all bits must count.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return static_cast<std::size_t>(h);
}

bool same_identity(const CallEdge& a, const CallEdge& b) {
  return a.src == b.src && a.dst == b.dst && a.site_byte == b.site_byte;
}

// High beats medium beats low: a smaller code is better.
bool better(Confidence a, Confidence b) { return static_cast<int>(a) < static_cast<int>(b); }

// Edges are split into shards by identity, so that all edges of one identity fall in one
// shard and each shard's job makes its choices alone, in edge order.
constexpr std::size_t kShards = 64;

}  // namespace

void dedup_edges(std::vector<CallEdge>& edges) {
  const std::size_t n = edges.size();
  std::vector<std::size_t> hash(n);
  parallel_for_indexed(n, [&](std::size_t i) { hash[i] = identity_hash(edges[i]); });
  // The positions of each shard, ascending: a counting sort.
  std::array<std::size_t, kShards + 1> start{};
  for (std::size_t i = 0; i < n; ++i) ++start[(hash[i] >> 58) + 1];
  for (std::size_t s = 0; s < kShards; ++s) start[s + 1] += start[s];
  std::vector<std::uint32_t> by_shard(n);
  {
    std::array<std::size_t, kShards> next{};
    for (std::size_t s = 0; s < kShards; ++s) next[s] = start[s];
    for (std::size_t i = 0; i < n; ++i) by_shard[next[hash[i] >> 58]++] = static_cast<std::uint32_t>(i);
  }
  // Per shard, one slot per identity naming the position chosen so far: a flat table.
  std::vector<std::uint8_t> keep(n, 0);
  std::array<std::uint8_t, kShards> any_duplicate{};
  parallel_for_indexed(kShards, [&](std::size_t s) {
    PositionIndex chosen;
    chosen.reserve(start[s + 1] - start[s]);
    for (std::size_t k = start[s]; k < start[s + 1]; ++k) {
      const std::size_t i = by_shard[k];
      const CallEdge& e = edges[i];
      const auto same = [&](std::uint32_t at) { return same_identity(edges[at], e); };
      const auto [at, fresh] = chosen.insert(hash[i], i, same);
      if (fresh) continue;
      any_duplicate[s] = 1;
      if (better(e.confidence, edges[at].confidence)) chosen.repoint(hash[i], i, same);
    }
    chosen.for_each_position([&](std::uint32_t at) { keep[at] = 1; });
  });
  bool duplicates = false;
  for (const std::uint8_t d : any_duplicate) duplicates = duplicates || d != 0;
  if (!duplicates) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i] == 0) continue;
    if (out != i) edges[out] = std::move(edges[i]);
    ++out;
  }
  edges.resize(out);
}

}  // namespace qov
