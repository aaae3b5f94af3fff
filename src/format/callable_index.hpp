// Per-render lookup tables of the diagram writers. The graph's own index answers the same
// questions, but a rendering asks them millions of times; a flat table built once per
// rendering keeps each answer to about one cache miss.
#pragma once

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "format/render.hpp"

namespace qov {

// Spreads an id's bits over the whole word (the 64-bit finalizer of MurmurHash3), for the
// open-addressed tables of one render.
inline std::uint64_t mix_bits(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Callable id -> position in the graph's callable order. Built in one pass; read-only after.
class CallablePositions {
 public:
  static constexpr std::uint64_t npos = ~std::uint64_t{0};
  explicit CallablePositions(const Graph& graph);
  // The position of `id`, or npos when the graph does not hold it.
  std::uint64_t find(CallableId id) const;
  // Hints the cache to load the slot of `id`: a writer that will look up ids in a known
  // order asks ahead, so the lookups do not each wait for memory.
  void prefetch(CallableId id) const;

 private:
  struct Slot {
    std::uint64_t id = 0;
    std::uint64_t pos_plus_one = 0;  // 0: free
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Names nodes as `append_node_id` does, through a `CallablePositions` when the scheme needs
// positions.
class NodeNamer {
 public:
  NodeNamer(const CallablePositions* index, NodeIdScheme scheme, std::string_view hash_prefix,
            std::string_view short_prefix)
      : index_(index), scheme_(scheme), hash_prefix_(hash_prefix), short_prefix_(short_prefix) {}
  void append(std::string& out, CallableId id) const;
  // See `CallablePositions::prefetch`; does nothing when names need no lookup.
  void prefetch(CallableId id) const {
    if (scheme_ == NodeIdScheme::Short) index_->prefetch(id);
  }

  // Like `append`, for a callable of the graph whose position is known (the writers' pass
  // over the callables in graph order), without a lookup.
  void append_at(std::string& out, CallableId id, std::uint64_t position) const;

  // Like `append`, for the source ends of consecutive edges: edges are stored grouped by
  // caller, so the last source's name is kept and reused while the source repeats.
  void append_source(std::string& out, CallableId id);

 private:
  const CallablePositions* index_;
  NodeIdScheme scheme_;
  std::string_view hash_prefix_;
  std::string_view short_prefix_;
  bool have_last_ = false;
  CallableId last_source_;
  std::string last_source_name_;
};

// For each callable position, the path its calls are located in, or null when its calls
// have no location (synthesized callable, file not in the graph, empty path). Answers
// `edge_site_location` for the edges of one rendering.
class SitePaths {
 public:
  SitePaths(const Graph& graph, const CallablePositions& index);
  // The caller's path for an edge that has a site location, else null.
  const std::string* locate(const CallEdge& edge) const {
    return has_site(edge) ? path_of(edge.src) : nullptr;
  }
  // Whether the edge itself can have a site: it stands for one call and its line is known.
  static bool has_site(const CallEdge& edge) { return edge.weight == 1 && edge.site_line != 0; }
  // The path that the calls of `caller` are located in, or null.
  const std::string* path_of(CallableId caller) const;

 private:
  const CallablePositions& index_;
  std::vector<const std::string*> paths_;
};

// Appends `bytes` as text, each invalid UTF-8 sequence replaced by U+FFFD.
void append_lossy(std::string& out, std::string_view bytes);

// The lookups a diagram writer needs for one render: the position index (short ids or
// locations), the callers' site paths (locations) and the node namer over them. Built
// once per render; not copyable, since the namer and the site paths point into it.
struct DiagramLookups {
  DiagramLookups(const Graph& graph, NodeIdScheme scheme, bool locations, std::string_view hash_prefix,
                 std::string_view short_prefix)
      : index(make_index(graph, scheme, locations)),
        sites(locations ? std::optional<SitePaths>(std::in_place, graph, *index) : std::nullopt),
        names(index ? &*index : nullptr, scheme, hash_prefix, short_prefix) {}
  DiagramLookups(const DiagramLookups&) = delete;
  DiagramLookups& operator=(const DiagramLookups&) = delete;

  const SitePaths* site_paths() const { return sites ? &*sites : nullptr; }

  std::optional<CallablePositions> index;
  std::optional<SitePaths> sites;
  NodeNamer names;

 private:
  static std::optional<CallablePositions> make_index(const Graph& graph, NodeIdScheme scheme, bool locations) {
    if (scheme == NodeIdScheme::Short || locations) return std::optional<CallablePositions>(std::in_place, graph);
    return std::nullopt;
  }
};

}  // namespace qov
