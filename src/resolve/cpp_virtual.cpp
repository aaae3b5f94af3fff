// C++ virtual-method linking: the calls that name lookup cannot follow in C++ code. A call
// through a member-function pointer (->* or .*) reaches every method the pointer was bound
// to; a call that reaches a virtual method may run an override in any class derived from
// its owner. Classes are known by their bare names, so two classes of one name in
// different namespaces share their bases and derived classes here.
//
// Both walks over the class hierarchy stop after 8 levels and never visit a class twice,
// so cyclic or very deep base lists cost no more than that.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/parallel.hpp"
#include "resolve/cross_file.hpp"
#include "resolve/lookups.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

constexpr std::string_view kCpp = "cpp";
constexpr int kMaxLevels = 8;

struct SiteEdge {
  std::uint64_t src;
  std::uint64_t dst;
  std::uint32_t site;
  friend bool operator==(const SiteEdge&, const SiteEdge&) = default;
};

struct SiteEdgeHash {
  std::size_t operator()(const SiteEdge& k) const noexcept {
    std::size_t h = std::hash<std::uint64_t>()(k.src);
    h ^= std::hash<std::uint64_t>()(k.dst) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::uint32_t>()(k.site) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

struct Hierarchy {
  TextPairViewIndex<char> virtual_methods;  // (class, method); the value is unused
  TextIndex<std::vector<std::string_view>> bases_by_class;
  TextIndex<std::vector<std::string>> derived_by_class;
  const FlatTextTripleMap<std::vector<CallableId>>& methods_by_owner;

  const std::vector<CallableId>* methods(std::string_view owner, std::string_view method) const {
    const auto it = methods_by_owner.find(TextTripleView{kCpp, owner, method});
    return it == methods_by_owner.end() ? nullptr : &it->second;
  }

  // Whether the method is declared virtual in the class or an ancestor within reach.
  bool is_virtual_in_ancestry(std::string_view cls, std::string_view method) const {
    std::vector<std::string_view> level{cls};
    std::unordered_set<std::string_view> visited;
    for (int depth = 0; depth < kMaxLevels && !level.empty(); ++depth) {
      std::vector<std::string_view> next;
      for (const std::string_view name : level) {
        if (!visited.insert(name).second) continue;
        if (virtual_methods.contains(TextPairView{name, method})) return true;
        const auto bases = bases_by_class.find(name);
        if (bases != bases_by_class.end()) next.insert(next.end(), bases->second.begin(), bases->second.end());
      }
      level = std::move(next);
    }
    return false;
  }

  // The methods of that name in the classes derived from `cls`, in the order found, each once.
  std::vector<CallableId> overrides_in_descendants(std::string_view cls, std::string_view method) const {
    std::vector<CallableId> out;
    std::unordered_set<std::uint64_t> seen_ids;
    std::unordered_set<std::string_view> visited{cls};
    std::vector<std::string_view> level;
    if (const auto d = derived_by_class.find(cls); d != derived_by_class.end()) level.assign(d->second.begin(), d->second.end());
    for (int depth = 0; depth < kMaxLevels && !level.empty(); ++depth) {
      std::vector<std::string_view> next;
      for (const std::string_view name : level) {
        if (!visited.insert(name).second) continue;
        if (const std::vector<CallableId>* ids = methods(name, method)) {
          for (const CallableId id : *ids) {
            if (seen_ids.insert(id.value).second) out.push_back(id);
          }
        }
        if (const auto d = derived_by_class.find(name); d != derived_by_class.end()) {
          next.insert(next.end(), d->second.begin(), d->second.end());
        }
      }
      level = std::move(next);
    }
    return out;
  }
};

// Which of `edges` end at a C++ callable, looked up in chunks on the pool. Every edge this
// step makes ends at a C++ method, and only an edge that ends at one can reach a virtual
// method: the others (in a C tree, nearly all) are neither expanded nor can they be made
// again.
std::vector<std::uint8_t> ends_at_cpp(const Graph& graph, std::span<const CallEdge> edges) {
  std::vector<std::uint8_t> out(edges.size(), 0);
  constexpr std::size_t kChunk = 4096;
  parallel_for_indexed((edges.size() + kChunk - 1) / kChunk, [&](std::size_t c) {
    for (std::size_t i = c * kChunk; i < std::min(edges.size(), (c + 1) * kChunk); ++i) {
      const CallableNode* target = graph.callables.find(edges[i].dst);
      out[i] = target != nullptr && target->language == kCpp ? 1 : 0;
    }
  });
  return out;
}

CallEdge virtual_edge(CallableId src, CallableId dst, std::uint32_t line, std::uint32_t byte) {
  CallEdge e;
  e.src = src;
  e.dst = dst;
  e.site_line = line;
  e.site_byte = byte;
  e.confidence = Confidence::Low;
  e.via = Via{ViaKind::Dynamic, ""};
  e.resolver = TagText::fixed("cross-file:cpp-virtual");
  e.weight = 1;
  return e;
}

}  // namespace

std::vector<CallEdge> link_cpp_virtual_cross_file(const Graph& graph, std::span<const FileExtraction> files,
                                                  std::span<const CallEdge> pending,
                                                  const FlatTextTripleMap<std::vector<CallableId>>& methods_by_owner) {
  Hierarchy h{{}, {}, {}, methods_by_owner};
  // (class_name, method_name) pairs per binding name, each pair once, in the order first seen.
  TextIndex<std::vector<std::pair<std::string_view, std::string_view>>> member_pointer_targets;

  // 1. The facts of the C++ files.
  for (const FileExtraction& f : files) {
    if (f.language != kCpp) continue;
    for (const ExtractedCallable& c : f.callables) {
      const std::optional<std::string_view> owner = owner_type_of(c.qualified_name);
      if (!owner) continue;
      if (std::find(c.attributes.begin(), c.attributes.end(), "virtual") != c.attributes.end()) {
        h.virtual_methods.try_emplace(TextPairView{*owner, c.name}, 0);
      }
      if (c.implemented_traits.empty()) continue;
      std::vector<std::string_view>& bases = h.bases_by_class[std::string(*owner)];
      for (const std::string& base : c.implemented_traits) push_base_name(bases, base);
    }
    for (const MemberPointer& m : f.member_pointers) {
      auto& targets = member_pointer_targets[m.holder];
      const std::pair<std::string_view, std::string_view> pair{m.owner, m.method};
      if (std::find(targets.begin(), targets.end(), pair) == targets.end()) targets.push_back(pair);
    }
  }
  // 2. Nothing to link.
  if (member_pointer_targets.empty() && h.virtual_methods.empty()) return {};

  // 3. Derived classes, each list sorted by bytes.
  for (const auto& [cls, bases] : h.bases_by_class) {
    for (const std::string_view base : bases) {
      std::vector<std::string>& derived = h.derived_by_class[std::string(base)];
      if (std::find(derived.begin(), derived.end(), cls) == derived.end()) derived.push_back(cls);
    }
  }
  for (auto& [base, derived] : h.derived_by_class) std::sort(derived.begin(), derived.end());

  // 4. Every edge known so far that ends at a C++ callable, whatever made it.
  const std::vector<std::uint8_t> graph_to_cpp = ends_at_cpp(graph, graph.edges);
  const std::vector<std::uint8_t> pending_to_cpp = ends_at_cpp(graph, pending);
  std::unordered_set<SiteEdge, SiteEdgeHash> known;
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    const CallEdge& e = graph.edges[i];
    if (graph_to_cpp[i] != 0) known.insert({e.src.value, e.dst.value, e.site_byte});
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const CallEdge& e = pending[i];
    if (pending_to_cpp[i] != 0) known.insert({e.src.value, e.dst.value, e.site_byte});
  }

  std::vector<CallEdge> made;
  auto make = [&](CallableId src, CallableId dst, std::uint32_t line, std::uint32_t byte) {
    if (!known.insert({src.value, dst.value, byte}).second) return;
    made.push_back(virtual_edge(src, dst, line, byte));
  };

  // 5. Calls through member pointers.
  if (!member_pointer_targets.empty() && !graph.callables.empty()) {
    // The graph's callables by file, in graph order, built when the first site needs them.
    std::unordered_map<std::uint64_t, std::vector<const CallableNode*>> by_file;
    bool grouped = false;
    for (const FileExtraction& f : files) {
      if (f.language != kCpp) continue;
      for (const CallSite& s : f.calls) {
        if (s.callee != "->*") continue;
        if (!grouped) {
          for (const auto& [id, c] : graph.callables) by_file[c.file.value].push_back(&c);
          grouped = true;
        }
        const CallableNode* enclosing = nullptr;
        if (const auto list = by_file.find(f.file.value); list != by_file.end()) {
          for (const CallableNode* c : list->second) {
            if (c->start_byte > s.byte || c->end_byte <= s.byte) continue;
            if (enclosing == nullptr || c->end_byte - c->start_byte < enclosing->end_byte - enclosing->start_byte) {
              enclosing = c;
            }
          }
        }
        if (enclosing == nullptr) continue;
        const auto targets = member_pointer_targets.find(s.receiver);
        if (targets == member_pointer_targets.end()) continue;
        for (const auto& [cls, method] : targets->second) {
          std::vector<CallableId> gathered;
          if (const std::vector<CallableId>* ids = h.methods(cls, method)) {
            for (const CallableId id : *ids) {
              if (std::find(gathered.begin(), gathered.end(), id) == gathered.end()) gathered.push_back(id);
            }
          }
          if (h.is_virtual_in_ancestry(cls, method)) {
            for (const CallableId id : h.overrides_in_descendants(cls, method)) {
              if (std::find(gathered.begin(), gathered.end(), id) == gathered.end()) gathered.push_back(id);
            }
          }
          for (const CallableId target : gathered) {
            if (target == enclosing->id) continue;
            make(enclosing->id, target, s.line, s.byte);
          }
        }
      }
    }
  }

  // 6. Calls that reach virtual methods: every edge so far that ends at a C++ callable,
  // expanded to the overrides.
  struct Snap {
    CallableId src;
    CallableId dst;
    std::uint32_t line;
    std::uint32_t byte;
  };
  std::vector<Snap> snapshot;
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    const CallEdge& e = graph.edges[i];
    if (graph_to_cpp[i] != 0) snapshot.push_back({e.src, e.dst, e.site_line, e.site_byte});
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const CallEdge& e = pending[i];
    if (pending_to_cpp[i] != 0) snapshot.push_back({e.src, e.dst, e.site_line, e.site_byte});
  }
  for (const CallEdge& e : made) snapshot.push_back({e.src, e.dst, e.site_line, e.site_byte});
  for (const Snap& e : snapshot) {
    const CallableNode* target = graph.callables.find(e.dst);
    if (target == nullptr || target->language != kCpp || target->simple_name.starts_with('~')) continue;
    const std::optional<std::string_view> owner = owner_type_of(target->qualified_name);
    if (!owner || *owner == target->simple_name) continue;
    if (!h.is_virtual_in_ancestry(*owner, target->simple_name)) continue;
    for (const CallableId id : h.overrides_in_descendants(*owner, target->simple_name)) {
      if (id == e.dst || id == e.src) continue;
      make(e.src, id, e.line, e.byte);
    }
  }

  // 7. In (src, dst, site) order.
  std::stable_sort(made.begin(), made.end(), [](const CallEdge& a, const CallEdge& b) {
    return std::tie(a.src.value, a.dst.value, a.site_byte) < std::tie(b.src.value, b.dst.value, b.site_byte);
  });
  return made;
}

}  // namespace qov
