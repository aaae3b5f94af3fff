#include "driver/dedup_edges.hpp"

#include <cstdint>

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

}  // namespace

void dedup_edges(std::vector<CallEdge>& edges) {
  // One slot per identity naming the position chosen so far: a flat table, no node per edge.
  PositionIndex chosen;
  chosen.reserve(edges.size());
  bool any_duplicate = false;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const CallEdge& e = edges[i];
    const std::size_t h = identity_hash(e);
    const auto same = [&](std::uint32_t at) { return same_identity(edges[at], e); };
    const auto [at, fresh] = chosen.insert(h, i, same);
    if (fresh) continue;
    any_duplicate = true;
    if (better(e.confidence, edges[at].confidence)) chosen.repoint(h, i, same);
  }
  if (!any_duplicate) return;
  std::vector<bool> keep(edges.size(), false);
  chosen.for_each_position([&](std::uint32_t at) { keep[at] = true; });
  std::size_t out = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!keep[i]) continue;
    if (out != i) edges[out] = std::move(edges[i]);
    ++out;
  }
  edges.resize(out);
}

}  // namespace qov
