// What the DOT, GraphML and Mermaid writers share: where an edge's call sits in the source,
// and the folding of edges into bundles (one drawn arrow per source, destination and kind).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.hpp"
#include "core/graph.hpp"

namespace qov {

// The caller's file and the line of one call. `path` views the graph's file record; it may
// hold bytes that are not UTF-8, which `path_text` replaces with U+FFFD.
struct SiteLocation {
  std::string_view path;
  std::uint32_t line = 0;
  std::string path_text() const;
};

// The site of an edge that stands for exactly one call (weight 1, site line known) made by
// a real callable of a file the graph holds, with a non-empty path; else nothing. Unknown
// callables and files give nothing, never an error.
std::optional<SiteLocation> edge_site_location(const Graph& graph, const CallEdge& edge);

// A bundle's list of sites; once one edge of the bundle has no site, the list is cleared
// and the bundle shows its count instead.
struct SiteList {
  std::vector<SiteLocation> sites;
  bool cleared = false;
};

void push_site_location(SiteList& list, const Graph& graph, const CallEdge& edge);

// Runs of equal paths, each as "path:l1,l2", joined by a blank; nothing for a cleared or
// empty list.
std::optional<std::string> format_site_locations(const SiteList& list);

// The kind label of an edge in DOT and Mermaid: "" for direct, "dyn", "ref", "ext", "std",
// "ffi", "desc", "entry".
std::string_view via_short_label(ViaKind kind);

// One drawn arrow. The key is (src, dst, short label); kinds and short labels map one to
// one, so the kind stands for the label. Families, resolvers, confidences and sites are not
// part of the key.
struct EdgeBundle {
  CallableId src;
  CallableId dst;
  ViaKind kind = ViaKind::Direct;
  std::uint32_t weight = 0;  // summed edge weights, saturating at the 32-bit maximum
};

class SitePaths;

// The graph's edges folded into bundles, in order of each bundle's first edge. With
// locations, each bundle's sites are kept as a chain through one shared list (no allocation
// per bundle). Linear in the number of edges; the order never depends on hashing.
struct BundleSet {
  struct SiteNode {
    const std::string* path;
    std::uint32_t line;
    std::size_t next;  // index + 1 of the bundle's next site; 0 ends the chain
  };
  struct SiteChain {
    std::size_t head = 0;  // index + 1 of the first site; 0 when empty
    std::size_t tail = 0;
    bool cleared = false;
  };
  std::vector<EdgeBundle> bundles;
  std::vector<SiteChain> chains;  // parallel to `bundles` with locations, else empty
  std::vector<SiteNode> sites;
};

// `sites` answers the site of each edge; null means no locations.
BundleSet bundle_edges(const Graph& graph, const SitePaths* sites);
// The same, building its own lookup tables.
BundleSet bundle_edges(const Graph& graph, bool locations);

// The label text of bundle `i` and whether it is in the location form (which the writers
// escape) rather than a count form (written as it is). An empty text means no label.
struct BundleLabel {
  std::string text;
  bool is_location = false;
};
BundleLabel bundle_label(const BundleSet& set, std::size_t i);

}  // namespace qov
