#include "driver/dedup_edges.hpp"

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "driver/keep_chosen.hpp"

namespace qov {
namespace {

struct EdgeIdentity {
  CallableId src;
  CallableId dst;
  std::uint32_t site_byte = 0;
  friend bool operator==(const EdgeIdentity&, const EdgeIdentity&) = default;
};
struct EdgeIdentityHash {
  std::size_t operator()(const EdgeIdentity& k) const noexcept {
    std::uint64_t h = k.src.value * 0x9E3779B97F4A7C15ULL;
    h ^= k.dst.value + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
    h ^= k.site_byte + (h << 6) + (h >> 2);
    return std::hash<std::uint64_t>{}(h);
  }
};

// High beats medium beats low: a smaller code is better.
bool better(Confidence a, Confidence b) { return static_cast<int>(a) < static_cast<int>(b); }

}  // namespace

void dedup_edges(std::vector<CallEdge>& edges) {
  std::unordered_map<EdgeIdentity, std::size_t, EdgeIdentityHash> chosen;
  chosen.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const CallEdge& e = edges[i];
    auto [it, fresh] = chosen.emplace(EdgeIdentity{e.src, e.dst, e.site_byte}, i);
    if (!fresh && better(e.confidence, edges[it->second].confidence)) it->second = i;
  }
  keep_chosen(edges, chosen);
}

}  // namespace qov
