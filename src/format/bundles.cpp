#include "format/bundles.hpp"

#include <array>
#include <charconv>
#include <limits>

#include "core/unicode.hpp"
#include "format/callable_index.hpp"

namespace qov {
namespace {

constexpr std::array<std::string_view, 8> kShortLabels = {"", "dyn", "ref", "ext", "std", "ffi", "desc", "entry"};

std::uint64_t bundle_hash(CallableId src, CallableId dst, ViaKind kind) {
  return mix_bits(src.value * 0x9e3779b97f4a7c15ULL ^ mix_bits(dst.value + static_cast<std::uint64_t>(kind) + 1));
}

// An open-addressing index from bundle key to bundle position. The bundles themselves hold
// the keys; the table holds position + 1 (0 marks a free slot). Only the bundle list is
// ever iterated, so the table's layout never reaches the output.
class BundleIndex {
 public:
  explicit BundleIndex(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap <<= 1;
    slots_.assign(cap, 0);
    mask_ = cap - 1;
  }

  // The slot holding the bundle with this key, or the free slot where it would go.
  std::uint64_t* find_slot(const std::vector<EdgeBundle>& bundles, CallableId src, CallableId dst, ViaKind kind) {
    std::size_t i = bundle_hash(src, dst, kind) & mask_;
    for (;;) {
      std::uint64_t& slot = slots_[i];
      if (slot == 0) return &slot;
      const EdgeBundle& b = bundles[slot - 1];
      if (b.src == src && b.dst == dst && b.kind == kind) return &slot;
      i = (i + 1) & mask_;
    }
  }

  void prefetch(CallableId src, CallableId dst, ViaKind kind) const {
    __builtin_prefetch(&slots_[bundle_hash(src, dst, kind) & mask_]);
  }

  // Called after a slot was filled; keeps the load at most one half.
  void note_insert(const std::vector<EdgeBundle>& bundles) {
    if (bundles.size() * 2 <= slots_.size()) return;
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (std::uint64_t v : old) {
      if (v == 0) continue;
      const EdgeBundle& b = bundles[v - 1];
      std::size_t i = bundle_hash(b.src, b.dst, b.kind) & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = v;
    }
  }

 private:
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

void append_u32(std::string& out, std::uint32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Writes sites as runs of equal path text: "path:l1,l2 other:l3". Distinct bytes that read
// as the same text (invalid sequences replaced) belong to one run.
class SiteRunWriter {
 public:
  explicit SiteRunWriter(std::string& out) : out_(out) {}
  void add(std::string_view path, std::uint32_t line) {
    bool new_run = first_;
    if (!first_ && path != run_path_) {
      std::string text;
      append_lossy(text, path);
      new_run = text != run_text_;
    }
    if (new_run) {
      if (!first_) out_.push_back(' ');
      run_text_.clear();
      append_lossy(run_text_, path);
      out_ += run_text_;
      out_.push_back(':');
    } else {
      out_.push_back(',');
    }
    first_ = false;
    run_path_ = path;
    append_u32(out_, line);
  }

 private:
  std::string& out_;
  bool first_ = true;
  std::string_view run_path_;
  std::string run_text_;
};

}  // namespace

std::string SiteLocation::path_text() const { return to_lossy_text(path); }

std::optional<SiteLocation> edge_site_location(const Graph& graph, const CallEdge& edge) {
  if (edge.weight != 1 || edge.site_line == 0) return std::nullopt;
  const CallableNode* caller = graph.callables.find(edge.src);
  if (caller == nullptr || caller->synthetic) return std::nullopt;
  const FileRecord* file = graph.files.find(caller->file);
  if (file == nullptr || file->path.empty()) return std::nullopt;
  return SiteLocation{file->path, edge.site_line};
}

void push_site_location(SiteList& list, const Graph& graph, const CallEdge& edge) {
  if (list.cleared) return;
  if (auto site = edge_site_location(graph, edge)) {
    list.sites.push_back(*site);
  } else {
    list.cleared = true;
    list.sites.clear();
  }
}

std::optional<std::string> format_site_locations(const SiteList& list) {
  if (list.cleared || list.sites.empty()) return std::nullopt;
  std::string out;
  SiteRunWriter runs(out);
  for (const SiteLocation& s : list.sites) runs.add(s.path, s.line);
  return out;
}

std::string_view via_short_label(ViaKind kind) { return kShortLabels[static_cast<std::size_t>(kind)]; }

BundleSet bundle_edges(const Graph& graph, const SitePaths* sites) {
  constexpr std::size_t kLookAhead = 16;  // edges whose index slots are requested ahead of use
  BundleSet set;
  BundleIndex index(graph.edges.size());
  // At most one bundle per edge; untouched reserved pages cost nothing.
  set.bundles.reserve(graph.edges.size());
  if (sites != nullptr) {
    set.chains.reserve(graph.edges.size());
    set.sites.reserve(graph.edges.size());
  }
  // Edges are stored grouped by caller, so the caller's path is looked up once per run.
  CallableId cached_src;
  const std::string* cached_path = nullptr;
  bool have_cached = false;
  const std::size_t n = graph.edges.size();
  for (std::size_t k = 0; k < n; ++k) {
    const CallEdge& e = graph.edges[k];
    if (k + kLookAhead < n) {
      const CallEdge& ahead = graph.edges[k + kLookAhead];
      index.prefetch(ahead.src, ahead.dst, ahead.via.kind);
    }
    std::uint64_t* slot = index.find_slot(set.bundles, e.src, e.dst, e.via.kind);
    std::size_t pos;
    if (*slot == 0) {
      pos = set.bundles.size();
      set.bundles.push_back(EdgeBundle{e.src, e.dst, e.via.kind, 0});
      if (sites != nullptr) set.chains.emplace_back();
      *slot = pos + 1;
      index.note_insert(set.bundles);
    } else {
      pos = *slot - 1;
    }
    EdgeBundle& b = set.bundles[pos];
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - b.weight;
    b.weight = e.weight > room ? std::numeric_limits<std::uint32_t>::max() : b.weight + e.weight;
    if (sites == nullptr) continue;
    BundleSet::SiteChain& chain = set.chains[pos];
    if (chain.cleared) continue;
    const std::string* path = nullptr;
    if (SitePaths::has_site(e)) {
      if (!have_cached || e.src != cached_src) {
        cached_path = sites->path_of(e.src);
        cached_src = e.src;
        have_cached = true;
      }
      path = cached_path;
    }
    if (path != nullptr) {
      set.sites.push_back(BundleSet::SiteNode{path, e.site_line, 0});
      const std::size_t node = set.sites.size();
      if (chain.tail == 0) {
        chain.head = node;
      } else {
        set.sites[chain.tail - 1].next = node;
      }
      chain.tail = node;
    } else {
      chain.cleared = true;  // the bundle shows its count instead; its collected sites are unused
    }
  }
  return set;
}

BundleSet bundle_edges(const Graph& graph, bool locations) {
  if (!locations) return bundle_edges(graph, static_cast<const SitePaths*>(nullptr));
  const CallablePositions index(graph);
  const SitePaths sites(graph, index);
  return bundle_edges(graph, &sites);
}

BundleLabel bundle_label(const BundleSet& set, std::size_t i) {
  const EdgeBundle& bundle = set.bundles[i];
  const std::string_view k = via_short_label(bundle.kind);
  BundleLabel label;
  if (!set.chains.empty()) {
    const BundleSet::SiteChain& chain = set.chains[i];
    if (!chain.cleared && chain.head != 0) {
      if (!k.empty()) {
        label.text += k;
        label.text.push_back(' ');
      }
      SiteRunWriter runs(label.text);
      for (std::size_t n = chain.head; n != 0; n = set.sites[n - 1].next) {
        runs.add(*set.sites[n - 1].path, set.sites[n - 1].line);
      }
      label.is_location = true;
      return label;
    }
  }
  if (bundle.weight > 1) {
    if (!k.empty()) {
      label.text += k;
      label.text.push_back(' ');
    }
    append_u32(label.text, bundle.weight);
    label.text.push_back('x');
  } else {
    label.text = k;
  }
  return label;
}

}  // namespace qov
