#include "resolve/ffi_linker.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/parallel.hpp"
#include "resolve/ffi_marker.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

// Every callable of the graph by simple name: (id, language), graph order.
using NameIndex = TextIndex<std::vector<LanguageTaggedEntry>>;

struct Site {
  CallableId src;
  CallableId dst;
  std::uint32_t byte = 0;
  bool operator==(const Site&) const = default;
};
struct SiteHash {
  std::size_t operator()(const Site& s) const noexcept {
    std::size_t h = std::hash<std::uint64_t>{}(s.src.value);
    h ^= std::hash<std::uint64_t>{}(s.dst.value) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::uint32_t>{}(s.byte) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
using SiteSet = std::unordered_set<Site, SiteHash>;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool is_c_family(std::string_view language) { return language == "c" || language == "cpp" || language == "objc"; }

bool is_method_like(CallableKind kind) {
  return kind == CallableKind::Method || kind == CallableKind::Constructor || kind == CallableKind::Destructor ||
         kind == CallableKind::Property;
}

std::string_view last_dot_segment(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

const CallableNode* node_of(const Graph& graph, CallableId id) {
  const auto at = callable_index_of(graph, id);
  return at ? &graph.callables.at_position(*at).second : nullptr;
}

CallEdge ffi_edge(CallableId src, CallableId dst, std::string_view family, std::uint32_t line, std::uint32_t byte,
                  Confidence confidence) {
  CallEdge e;
  e.src = src;
  e.dst = dst;
  e.site_line = line;
  e.site_byte = byte;
  e.confidence = confidence;
  e.via = Via{ViaKind::Ffi, std::string(family)};
  e.resolver = TagText::fixed("ffi-linker");
  e.weight = 1;
  return e;
}

// The graph's callables of each file, in graph order: where the enclosing callable of a
// site is looked for. Scanning one file's list gives the same choice as scanning the graph.
//
// A file's answers are a step function of the byte: they change only where a span starts
// or just after one ends. On the first question about a file, one sweep over those points
// (a heap of the spans that have started, narrowest and then earliest first, dropping those
// that have ended) records the answer of each step; every question is then a binary
// search. Scanning every callable for every site cost their product (a Kivy file of 40,000
// handlers: 20 s).
class EnclosingFinder {
 public:
  // Given the callables, in graph order, of the files that are asked for: no other file is.
  void add(const CallableNode& c) { by_file_[c.file.value].push_back(&c); }

  // The narrowest callable of `file` whose span holds `byte` (both ends included); the
  // first in graph order on a tie; none when no span holds it.
  const CallableNode* at(FileId file, std::uint32_t byte) {
    const auto it = by_file_.find(file.value);
    if (it == by_file_.end()) return nullptr;
    const std::vector<Step>& steps = steps_of(file.value, it->second);
    // The last step that starts at or before `byte`.
    auto after = std::upper_bound(steps.begin(), steps.end(), byte,
                                  [](std::uint32_t b, const Step& step) { return b < step.from; });
    if (after == steps.begin()) return nullptr;
    return std::prev(after)->answer;
  }

 private:
  struct Step {
    std::uint64_t from;  // the first byte of the step
    const CallableNode* answer;
  };

  const std::vector<Step>& steps_of(std::uint64_t file, const std::vector<const CallableNode*>& callables) {
    if (const auto done = steps_.find(file); done != steps_.end()) return done->second;
    std::vector<Step>& steps = steps_[file];
    fill_steps(callables, steps);
    return steps;
  }

 public:
  // Answers the questions about `files` from here on without writing anything: their steps
  // are recorded now, each file's on its own job, and `at` may then be asked from any thread.
  void prepare(std::span<const std::uint64_t> files) {
    std::vector<std::pair<const std::vector<const CallableNode*>*, std::vector<Step>*>> work;
    for (const std::uint64_t file : files) {
      const auto it = by_file_.find(file);
      if (it == by_file_.end() || steps_.contains(file)) continue;
      work.emplace_back(&it->second, &steps_[file]);
    }
    parallel_for_indexed(work.size(), [&](std::size_t i) { fill_steps(*work[i].first, *work[i].second); });
  }

 private:
  static void fill_steps(const std::vector<const CallableNode*>& callables, std::vector<Step>& steps) {
    // By start; a span holds bytes start..end, so it stops holding at end + 1.
    std::vector<std::size_t> by_start;
    std::vector<std::uint64_t> points;
    for (std::size_t i = 0; i < callables.size(); ++i) {
      const CallableNode* c = callables[i];
      if (c->start_byte > c->end_byte) continue;  // holds no byte
      by_start.push_back(i);
      points.push_back(c->start_byte);
      points.push_back(std::uint64_t{c->end_byte} + 1);
    }
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::size_t a, std::size_t b) { return callables[a]->start_byte < callables[b]->start_byte; });
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // The heap's top is the narrowest span, the first in graph order among equals.
    const auto later = [&](std::size_t a, std::size_t b) {
      const std::uint32_t wa = callables[a]->end_byte - callables[a]->start_byte;
      const std::uint32_t wb = callables[b]->end_byte - callables[b]->start_byte;
      return wa != wb ? wa > wb : a > b;
    };
    std::vector<std::size_t> heap;
    std::size_t next = 0;
    for (const std::uint64_t point : points) {
      while (next < by_start.size() && callables[by_start[next]]->start_byte <= point) {
        heap.push_back(by_start[next++]);
        std::push_heap(heap.begin(), heap.end(), later);
      }
      while (!heap.empty() && std::uint64_t{callables[heap.front()]->end_byte} < point) {
        std::pop_heap(heap.begin(), heap.end(), later);
        heap.pop_back();
      }
      const CallableNode* answer = heap.empty() ? nullptr : callables[heap.front()];
      if (steps.empty() || steps.back().answer != answer) steps.push_back(Step{point, answer});
    }
  }

  std::unordered_map<std::uint64_t, std::vector<const CallableNode*>> by_file_;
  std::unordered_map<std::uint64_t, std::vector<Step>> steps_;
};

// The look-ups the stages share. The asm labels are gathered up front (a scan of the graph
// with no hashing); the rest is built on the first site that needs it, since most trees
// have none and building it costs a pass over every callable and edge.
struct Tables {
  const Graph& graph;
  TextSet asm_labels;
  bool built = false;
  bool names_built = false;
  NameIndex site_names;  // for stages 1 and 2
  NameIndex names;       // for stage 3
  SiteSet linked;
  std::optional<EnclosingFinder> enclosing;
  std::unordered_set<std::uint64_t> enclosing_files;  // the files `enclosing` was given

  explicit Tables(const Graph& g) : graph(g) {
    for (const auto& [id, c] : g.callables) {
      if (c.language == "asm") asm_labels.insert(c.simple_name);
    }
  }

  // The graph positions of the callables that `wanted(callable)` picks, in graph order: the
  // callables are looked at in stretches on the pool.
  template <class Pick>
  std::vector<std::uint32_t> positions_where(Pick wanted) const {
    return parallel_collect<std::uint32_t>(
        graph.callables.size(), 8192, [&](std::size_t from, std::size_t to, std::vector<std::uint32_t>& found) {
          for (std::size_t i = from; i < to; ++i) {
            if (wanted(graph.callables.at_position(i).second)) found.push_back(static_cast<std::uint32_t>(i));
          }
        });
  }

  // The callables named by one of `wanted`, in graph order under each name.
  void build_names(const TextSet& wanted) {
    if (names_built) return;
    names_built = true;
    const auto named = [&](const CallableNode& c) { return string_set_contains(wanted, c.simple_name); };
    for (const std::uint32_t i : positions_where(named)) {
      const auto& [id, c] = graph.callables.at_position(i);
      names[c.simple_name].emplace_back(id.value, c.language);
    }
  }

  // What stages 1 and 2 need. Every site's source is a callable of the site's own file, so
  // of the graph's edges only those from the files of `files` whose sites the stages link
  // can hold a site's triple; the others are left out of `linked`. A triple the stages ask
  // about always has an assembly or Kivy end (a C call to an assembly label, an assembly or
  // Kivy call to anything), so an edge between two callables of other languages is left out
  // too: in a C tree, nearly all of them. Of the C-family callables, the names index holds
  // only those an assembly call may name (by its name or its name without underscores): no
  // other look-up of a C-family name is made.
  void build(FileFacts files) {
    if (built) return;
    built = true;
    std::unordered_set<std::uint64_t> site_files;
    TextSet asm_callees;
    for (const FileExtraction& x : files) {
      if (links_sites_of(x.language)) site_files.insert(x.file.value);
      if (x.language != "asm") continue;
      for (const CallSite& site : x.calls) {
        asm_callees.insert(site.callee);
        asm_callees.insert(std::string(trim_leading_underscores(site.callee)));
      }
    }
    enclosing.emplace();
    std::unordered_set<CallableId> asm_or_kivy;
    const auto named_at_sites = [&](const CallableNode& c) {
      return c.language == "asm" || c.language == "python" ||
             (is_c_family(c.language) && string_set_contains(asm_callees, c.simple_name));
    };
    const auto picked = [&](const CallableNode& c) { return named_at_sites(c) || c.language == "kivy"; };
    for (const std::uint32_t i : positions_where(picked)) {
      const auto& [id, c] = graph.callables.at_position(i);
      if (named_at_sites(c)) site_names[c.simple_name].emplace_back(id.value, c.language);
      if (c.language == "asm" || c.language == "kivy") asm_or_kivy.insert(id);
    }
    if (asm_or_kivy.empty()) return;
    std::vector<std::uint8_t> from_site_file(graph.edges.size(), 0);
    parallel_for_indexed(graph.edges.size(), [&](std::size_t i) {
      const CallEdge& e = graph.edges[i];
      if (!asm_or_kivy.contains(e.src) && !asm_or_kivy.contains(e.dst)) return;
      const CallableNode* src = node_of(graph, e.src);
      from_site_file[i] = src != nullptr && site_files.contains(src->file.value);
    });
    for (std::size_t i = 0; i < graph.edges.size(); ++i) {
      if (from_site_file[i] == 0) continue;
      const CallEdge& e = graph.edges[i];
      linked.insert(Site{e.src, e.dst, e.site_byte});
    }
  }

  // Gives the finder of enclosing callables the callables of `files` (those it has not
  // been given yet), in graph order.
  void find_enclosing_in(const std::unordered_set<std::uint64_t>& files) {
    std::unordered_set<std::uint64_t> fresh;
    for (const std::uint64_t f : files) {
      if (enclosing_files.insert(f).second) fresh.insert(f);
    }
    if (fresh.empty()) return;
    const auto in_fresh_file = [&](const CallableNode& c) { return fresh.contains(c.file.value); };
    for (const std::uint32_t i : positions_where(in_fresh_file)) {
      enclosing->add(graph.callables.at_position(i).second);
    }
  }

  // The languages whose files' sites stages 1 and 2 link.
  static bool links_sites_of(std::string_view language) {
    return language == "asm" || is_c_family(language) || language == "kivy";
  }

  const std::vector<LanguageTaggedEntry>* site_named(std::string_view name) const {
    return map_get_by_name(site_names, name);
  }
  const std::vector<LanguageTaggedEntry>* named(std::string_view name) const { return map_get_by_name(names, name); }
};

// ---- Stage 1: assembly and C-family symbols ----------------------------------------------

std::string_view without_leading_underscores(std::string_view name) { return trim_leading_underscores(name); }

// The C, C++ and Objective-C callables an assembly call may reach: by its name, then by its
// name without leading underscores (both lookups always made).
std::vector<CallableId> c_family_candidates(const Tables& t, std::string_view name) {
  std::vector<CallableId> out;
  for (const std::string_view text : {name, without_leading_underscores(name)}) {
    if (const auto* entries = t.site_named(text)) {
      for (const auto& [id, language] : *entries) {
        if (is_c_family(language)) out.push_back(CallableId{id});
      }
    }
  }
  return out;
}

// The next assembly label a C-family call may reach: the labels of its name, then of its
// name without leading underscores. `step` and `cursor` keep the place (start both at 0).
std::optional<CallableId> next_asm_candidate(const Tables& t, std::string_view name, std::size_t& step,
                                             std::size_t& cursor) {
  const std::array<std::string_view, 2> texts = {name, without_leading_underscores(name)};
  for (; step < texts.size(); ++step, cursor = 0) {
    if (!string_set_contains(t.asm_labels, texts[step])) continue;
    if (const LanguageTaggedEntry* entry = find_asm_entry(t.site_named(texts[step]), cursor)) return CallableId{entry->first};
  }
  return std::nullopt;
}

// How many leading directories two paths share.
std::size_t shared_directories(std::string_view a, std::string_view b) {
  std::size_t shared = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '/') ++shared;
  }
  return shared;
}

// The candidates whose files lie nearest the call site's file: those sharing the most
// leading directories with it. One symbol is often defined once per port of a program
// (arch/x86/lib/memcpy_64.S, arch/arm/lib/memcpy.S), and a call is linked with its own.
std::vector<CallableId> nearest_candidates(const Tables& t, FileId site_file, const std::vector<CallableId>& candidates) {
  const FileRecord* from = t.graph.files.find(site_file);
  if (from == nullptr) return candidates;
  std::vector<std::pair<CallableId, std::size_t>> scored;
  std::size_t best = 0;
  for (const CallableId candidate : candidates) {
    const CallableNode* node = node_of(t.graph, candidate);
    const FileRecord* file = node != nullptr ? t.graph.files.find(node->file) : nullptr;
    const std::size_t shared = file != nullptr ? shared_directories(from->path, file->path) : 0;
    best = std::max(best, shared);
    scored.emplace_back(candidate, shared);
  }
  std::vector<CallableId> nearest;
  for (const auto& [candidate, shared] : scored) {
    if (shared == best) nearest.push_back(candidate);
  }
  return nearest;
}

// A site of stage 1 with what it may link: its source and its candidates, in order.
struct StageOneSite {
  const FileExtraction* file;
  const CallSite* site;
  CallableId src;
  std::vector<CallableId> candidates;
  std::string_view family;
};

std::size_t distinct_count(const std::vector<CallableId>& ids) {
  std::unordered_set<CallableId> seen(ids.begin(), ids.end());
  return seen.size();
}

// The site's source and candidates, or none when it links nothing. A name defined in more
// places than the fan-out cap allows is narrowed to the nearest definitions; a site that
// still has too many links to none of them. (The look-ups by the name and by the name
// without underscores can find one candidate twice: it counts once.)
std::optional<StageOneSite> stage_one_site(Tables& t, const FileExtraction& x, const CallSite& site,
                                           std::vector<CallableId> candidates, std::string_view family,
                                           std::uint32_t fanout_cap) {
  if (candidates.empty()) return std::nullopt;
  const CallableNode* src = t.enclosing->at(x.file, site.byte);
  if (src == nullptr) return std::nullopt;
  if (candidates.size() > fanout_cap && distinct_count(candidates) > fanout_cap) {
    candidates = nearest_candidates(t, x.file, candidates);
    if (distinct_count(candidates) > fanout_cap) return std::nullopt;
  }
  return StageOneSite{&x, &site, src->id, std::move(candidates), family};
}

// The targets the graph's edges already give each (source, site byte) of `sites`: the
// cross-file pass may have linked a C call to C functions of its name that the labels
// would join.
using SiteKey = std::pair<std::uint64_t, std::uint32_t>;
struct SiteKeyHash {
  std::size_t operator()(const SiteKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.first * 0x9E3779B97F4A7C15ULL ^ k.second);
  }
};
std::unordered_map<SiteKey, std::vector<CallableId>, SiteKeyHash> targets_linked_at(
    const Graph& graph, const std::vector<StageOneSite>& sites) {
  std::unordered_map<SiteKey, std::vector<CallableId>, SiteKeyHash> out;
  for (const StageOneSite& s : sites) out.try_emplace(SiteKey{s.src.value, s.site->byte});
  std::vector<std::uint8_t> at_a_site(graph.edges.size(), 0);
  parallel_for_indexed(graph.edges.size(), [&](std::size_t i) {
    const CallEdge& e = graph.edges[i];
    at_a_site[i] = out.contains(SiteKey{e.src.value, e.site_byte});
  });
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    if (at_a_site[i] == 0) continue;
    const CallEdge& e = graph.edges[i];
    std::vector<CallableId>& targets = out.find(SiteKey{e.src.value, e.site_byte})->second;
    if (std::find(targets.begin(), targets.end(), e.dst) == targets.end()) targets.push_back(e.dst);
  }
  return out;
}

// How many targets the site reaches with `candidates` added to those it already has.
std::size_t targets_with(const std::vector<CallableId>& linked, const std::vector<CallableId>& candidates) {
  std::unordered_set<CallableId> all(linked.begin(), linked.end());
  all.insert(candidates.begin(), candidates.end());
  return all.size();
}

// Links the sites in order. A site keeps to the fan-out cap with the targets it already
// has: past it, its candidates are narrowed to the nearest definitions, and when the site
// is still past it they are left out (the targets it has stay). A site's source is a
// callable of the site's own file, so a triple made at one file's sites is never made at
// another's: each file's sites are linked on their own job, a triple left out when the graph
// has it or the file made it already, and the files' edges are joined in order. The
// triples are not entered in the shared set: no later stage links a site whose source is
// an assembly or C-family callable.
void link_stage_one_sites(Tables& t, std::vector<StageOneSite>& sites, std::uint32_t fanout_cap,
                          std::vector<CallEdge>& edges) {
  if (sites.empty()) return;
  const auto linked = targets_linked_at(t.graph, sites);
  parallel_for_indexed(sites.size(), [&](std::size_t i) {
    StageOneSite& s = sites[i];
    const std::vector<CallableId>& has = linked.find(SiteKey{s.src.value, s.site->byte})->second;
    if (!has.empty() && targets_with(has, s.candidates) > fanout_cap) {
      s.candidates = nearest_candidates(t, s.file->file, s.candidates);
      if (targets_with(has, s.candidates) > fanout_cap) s.candidates.clear();
    }
  });
  std::vector<std::size_t> file_starts;  // where each file's run of sites starts
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (i == 0 || sites[i].file != sites[i - 1].file) file_starts.push_back(i);
  }
  file_starts.push_back(sites.size());
  auto per_file = parallel_map_indexed<std::vector<CallEdge>>(file_starts.size() - 1, [&](std::size_t f) {
    std::vector<CallEdge> out;
    SiteSet made;
    for (std::size_t i = file_starts[f]; i < file_starts[f + 1]; ++i) {
      const StageOneSite& s = sites[i];
      for (const CallableId candidate : s.candidates) {
        const Site triple{s.src, candidate, s.site->byte};
        if (candidate == s.src || t.linked.contains(triple) || !made.insert(triple).second) continue;
        out.push_back(ffi_edge(s.src, candidate, s.family, s.site->line, s.site->byte, Confidence::Medium));
      }
    }
    return out;
  });
  for (std::vector<CallEdge>& of_file : per_file) {
    std::move(of_file.begin(), of_file.end(), std::back_inserter(edges));
  }
}

// Whether stage 1 can find anything: an assembly file with calls, or a C-family file with
// calls while the graph holds an assembly label.
bool asm_and_c_may_link(const Tables& t, FileFacts files) {
  return std::any_of(files.begin(), files.end(), [&](const FileExtraction& x) {
    if (x.calls.empty()) return false;
    return x.language == "asm" || (!t.asm_labels.empty() && is_c_family(x.language));
  });
}

void link_asm_and_c(Tables& t, FileFacts files, std::uint32_t fanout_cap, std::vector<CallEdge>& edges) {
  if (!asm_and_c_may_link(t, files)) return;
  t.build(files);
  // The candidates of every site, each file's on its own job (most sites of a C tree have
  // none); then, in file and site order, the sources and the narrowing.
  struct Candidates {
    std::uint32_t site = 0;
    std::vector<CallableId> ids;
  };
  const auto found = parallel_map_indexed<std::vector<Candidates>>(files.size(), [&](std::size_t f) {
    std::vector<Candidates> out;
    const FileExtraction& x = files[f];
    const bool from_asm = x.language == "asm";
    if (!from_asm && !is_c_family(x.language)) return out;
    for (std::size_t i = 0; i < x.calls.size(); ++i) {
      const CallSite& site = x.calls[i];
      std::vector<CallableId> candidates;
      if (from_asm) {
        candidates = c_family_candidates(t, site.callee);
      } else {
        std::size_t step = 0;
        std::size_t cursor = 0;
        while (const auto next = next_asm_candidate(t, site.callee, step, cursor)) candidates.push_back(*next);
      }
      if (!candidates.empty()) out.push_back(Candidates{static_cast<std::uint32_t>(i), std::move(candidates)});
    }
    return out;
  });
  std::unordered_set<std::uint64_t> site_files;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!found[f].empty()) site_files.insert(files[f].file.value);
  }
  t.find_enclosing_in(site_files);
  const std::vector<std::uint64_t> asked(site_files.begin(), site_files.end());
  t.enclosing->prepare(asked);
  auto per_file = parallel_map_indexed<std::vector<StageOneSite>>(files.size(), [&](std::size_t f) {
    std::vector<StageOneSite> out;
    const FileExtraction& x = files[f];
    const std::string_view family = x.language == "asm" ? "asm-c" : "c-asm";
    for (const Candidates& c : found[f]) {
      auto site = stage_one_site(t, x, x.calls[c.site], c.ids, family, fanout_cap);
      if (site) out.push_back(std::move(*site));
    }
    return out;
  });
  std::vector<StageOneSite> sites;
  for (std::vector<StageOneSite>& of_file : per_file) {
    for (StageOneSite& site : of_file) sites.push_back(std::move(site));
  }
  link_stage_one_sites(t, sites, fanout_cap, edges);
}

// ---- Stage 2: Kivy rule files ------------------------------------------------------------

// The class-level attribute types of the Python files, `text = StringProperty('')`, in the
// order their keys first appear; a later fact for the same (owner, attribute) replaces the
// type in place.
class AttributeTypes {
 public:
  void set(const std::string& owner, const std::string& attribute, const std::string& type) {
    const auto [it, fresh] = at_.try_emplace(TextPairView{owner, attribute}, rows_.size());
    if (fresh) {
      rows_.push_back(Row{owner, attribute, type});
    } else {
      rows_[it->second].type = type;
    }
  }
  bool empty() const { return rows_.empty(); }

  // The type of `attribute` that names the class a receiver stands for: the first row (in
  // fact order) of that attribute whose type is not a property declaration and whose owner,
  // cut to its last "." segment, is `context`; failing that, the first such row of any
  // owner; none when no row qualifies.
  std::optional<std::string_view> expected_owner(std::string_view attribute, std::string_view context) const {
    std::optional<std::string_view> any;
    for (const Row& row : rows_) {
      if (row.attribute != attribute || row.type.ends_with("Property")) continue;
      if (last_dot_segment(row.owner) == context) return row.type;
      if (!any) any = row.type;
    }
    return any;
  }

 private:
  struct Row {
    std::string_view owner;
    std::string_view attribute;
    std::string_view type;
  };
  std::vector<Row> rows_;
  TextPairViewIndex<std::size_t> at_;
};

struct KivyClasses {
  TextSet app_classes;
  TextSet root_widget_classes;
  AttributeTypes attribute_types;
};

bool is_app_base(std::string_view base) { return equals_ignoring_ascii_case(last_dot_segment(base), "app"); }

KivyClasses collect_kivy_classes(const Graph& graph, FileFacts files) {
  KivyClasses k;
  // 1. App classes (a `build` method of a class with an App base) and the widgets their
  // `build` constructs with a bare call of a capitalised name.
  for (const FileExtraction& x : files) {
    if (x.language != "python") continue;
    for (const ExtractedCallable& c : x.callables) {
      if (c.name != "build" || std::none_of(c.implemented_traits.begin(), c.implemented_traits.end(), is_app_base)) {
        continue;
      }
      if (const auto owner = owner_type_of(c.qualified_name)) k.app_classes.emplace(*owner);
      for (const CallSite& site : x.calls) {
        if (site.byte < c.start_byte || site.byte >= c.end_byte || !site.receiver.empty()) continue;
        if (!site.callee.empty() && site.callee.front() >= 'A' && site.callee.front() <= 'Z') {
          k.root_widget_classes.insert(site.callee);
        }
      }
    }
  }
  // 2. Failing that, the classes whose constructors the edges show an App's build calling.
  if (k.root_widget_classes.empty() && !k.app_classes.empty()) {
    for (const auto& [id, c] : graph.callables) {
      if (c.language != "python" || c.simple_name != "build") continue;
      const auto owner = owner_type_of(c.qualified_name);
      if (!owner || !string_set_contains_any_case(k.app_classes, *owner)) continue;
      for (const CallEdge& e : graph.edges) {
        if (e.src != id) continue;
        const CallableNode* target = node_of(graph, e.dst);
        if (target == nullptr || (target->simple_name != "__init__" && target->kind != CallableKind::Constructor)) {
          continue;
        }
        if (const auto widget = owner_type_of(target->qualified_name)) k.root_widget_classes.emplace(*widget);
      }
    }
  }
  // 3. Class-level attribute types.
  for (const FileExtraction& x : files) {
    if (x.language != "python") continue;
    for (const ClassAttributeCall& fact : x.class_attribute_calls) {
      k.attribute_types.set(fact.class_name, fact.attribute, fact.callee);
    }
  }
  return k;
}

constexpr std::array<std::string_view, 5> kContextWords = {"app", "ids", "root", "self", "parent"};
constexpr std::array<std::string_view, 4> kPlainReceivers = {"app", "App", "root", "self"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view text) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

// The class the site's receiver stands for: the plugin's call context, or the declared type
// of the attribute the receiver ends in (`root.ids.editor.save()` with `editor = Editor()`).
std::string_view expected_owner_of(const CallSite& site, const AttributeTypes& types) {
  const std::string_view context = site.consumer;
  if (context.empty() || site.receiver.empty() || types.empty()) return context;
  const std::string_view receiver = site.receiver;
  const std::size_t dot = receiver.rfind('.');
  if (dot == std::string_view::npos) return context;
  const std::string_view last = receiver.substr(dot + 1);
  if (one_of(kContextWords, last)) return context;
  return types.expected_owner(last, context).value_or(context);
}

std::optional<int> kivy_score(const KivyClasses& k, std::string_view expected, std::string_view owner) {
  if (expected.empty() || owner.empty()) return std::nullopt;
  if (expected == "app.root") {
    if (string_set_contains_any_case(k.root_widget_classes, owner)) return 4;
    return std::nullopt;
  }
  if (expected == "App") {
    if (string_set_contains_any_case(k.app_classes, owner)) return 4;
    if (owner.ends_with("App")) return 2;
    return std::nullopt;
  }
  if (owner == expected) return 4;
  if (equals_ignoring_ascii_case(owner, expected)) return 3;
  return std::nullopt;
}

AuditUnresolvedCall kivy_unresolved(const FileExtraction& x, const CallSite& site, std::optional<CallableId> src,
                                    UnresolvedReason reason) {
  AuditUnresolvedCall u;
  u.src = src;
  u.file = x.file;
  u.site_line = site.line;
  u.site_byte = site.byte;
  u.name = site.callee;
  u.receiver_hint = site.receiver;
  u.reason = std::move(reason);
  return u;
}

void link_kivy_site(Tables& t, const KivyClasses& k, const FileExtraction& x, const CallSite& site,
                    std::uint32_t fanout_cap, PassEdges& out) {
  std::vector<CallableId> candidates;
  if (const auto* entries = t.site_named(site.callee)) {
    for (const auto& [id, language] : *entries) {
      if (language == "python") candidates.push_back(CallableId{id});
    }
  }
  const CallableNode* enclosing = t.enclosing->at(x.file, site.byte);
  const std::optional<CallableId> src = enclosing ? std::optional(enclosing->id) : std::nullopt;
  if (candidates.empty()) {
    out.unresolved.push_back(kivy_unresolved(x, site, src, {UnresolvedReasonKind::NoCandidateCrossFile, 0, {}}));
    return;
  }
  if (!src) {
    out.unresolved.push_back(kivy_unresolved(x, site, std::nullopt, {UnresolvedReasonKind::NoEnclosingCallable, 0, {}}));
    return;
  }
  const std::string_view expected = expected_owner_of(site, k.attribute_types);

  std::vector<std::pair<CallableId, int>> scored;
  for (const CallableId candidate : candidates) {
    if (candidate == *src) continue;
    const CallableNode* node = node_of(t.graph, candidate);
    if (node == nullptr) continue;
    const auto owner = owner_type_of(node->qualified_name);
    if (const auto score = kivy_score(k, expected, owner.value_or(std::string_view()))) {
      scored.emplace_back(candidate, *score);
    }
  }

  if (scored.empty()) {
    const std::string_view receiver = site.receiver;
    const std::string_view head = receiver.substr(0, receiver.find('.'));
    const CallableNode* only = candidates.size() == 1 ? node_of(t.graph, candidates.front()) : nullptr;
    if (only != nullptr && only->id != *src && !only->test_role && (head.empty() || one_of(kPlainReceivers, head))) {
      if (t.linked.insert(Site{*src, only->id, site.byte}).second) {
        const Confidence confidence = receiver.find('.') == std::string_view::npos ? Confidence::Medium : Confidence::Low;
        out.edges.push_back(ffi_edge(*src, only->id, "kv-python", site.line, site.byte, confidence));
      }
      return;
    }
    std::string detail = "kv-python: " + std::to_string(candidates.size()) + " candidates, no owner match";
    out.unresolved.push_back(kivy_unresolved(x, site, src, {UnresolvedReasonKind::Other, 0, std::move(detail)}));
    return;
  }

  int best = 0;
  for (const auto& [id, score] : scored) best = std::max(best, score);
  std::vector<CallableId> top;
  for (const auto& [id, score] : scored) {
    if (score == best) top.push_back(id);
  }
  if (top.size() > fanout_cap) {
    const auto count = static_cast<std::uint32_t>(top.size());
    out.unresolved.push_back(kivy_unresolved(x, site, src, {UnresolvedReasonKind::FanoutCapExceeded, count, {}}));
    return;
  }
  const Confidence confidence = top.size() == 1 && best >= 3 ? Confidence::High : Confidence::Medium;
  for (const CallableId target : top) {
    if (!t.linked.insert(Site{*src, target, site.byte}).second) continue;
    out.edges.push_back(ffi_edge(*src, target, "kv-python", site.line, site.byte, confidence));
  }
}

void link_kivy(Tables& t, FileFacts files, std::uint32_t fanout_cap, PassEdges& out) {
  const bool any_kivy = std::any_of(files.begin(), files.end(), [](const FileExtraction& x) { return x.language == "kivy"; });
  if (!any_kivy) return;
  t.build(files);
  std::unordered_set<std::uint64_t> kivy_files;
  for (const FileExtraction& x : files) {
    if (x.language == "kivy") kivy_files.insert(x.file.value);
  }
  t.find_enclosing_in(kivy_files);
  const KivyClasses classes = collect_kivy_classes(t.graph, files);
  for (const FileExtraction& x : files) {
    if (x.language != "kivy") continue;
    for (const CallSite& site : x.calls) {
      if (!site.callee.empty()) link_kivy_site(t, classes, x, site, fanout_cap, out);
    }
  }
}

// ---- Stage 3: export markers -------------------------------------------------------------

bool family_admits(std::string_view family, std::string_view language) {
  if (family == "c-abi") return is_c_family(language);
  if (family == "napi") return language == "javascript" || language == "typescript";
  if (family == "pyo3") return language == "python";
  return true;
}

struct IdPairHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
    return std::hash<std::uint64_t>{}(p.first) ^ (std::hash<std::uint64_t>{}(p.second) * 0x9E3779B97F4A7C15ULL);
  }
};

// A marked callable's export: the callable and its marker.
struct MarkedExport {
  CallableId id;
  const CallableNode* node = nullptr;
  FfiMarker marker;
};

void link_exports(Tables& t, std::vector<CallEdge>& edges) {
  // The markers are read in stretches of the graph on the pool, then joined in graph order.
  std::vector<MarkedExport> marked = parallel_collect<MarkedExport>(
      t.graph.callables.size(), 4096, [&](std::size_t from, std::size_t to, std::vector<MarkedExport>& found) {
        for (std::size_t i = from; i < to; ++i) {
          const auto& [id, x] = t.graph.callables.at_position(i);
          if (x.attributes.empty()) continue;  // no marker: the common case, decided without a look
          auto marker = ffi_export_marker(x.attributes);
          if (marker && !marker->is_import) found.push_back(MarkedExport{id, &x, std::move(*marker)});
        }
      });
  if (marked.empty()) return;
  // Only the names of marked callables are ever looked up.
  TextSet marked_names;
  for (const MarkedExport& m : marked) marked_names.insert(m.node->simple_name);
  t.build_names(marked_names);
  // Only pairs that end at a marked callable are ever asked for: the edges are looked at in
  // stretches on the pool, and the pairs they hold gathered after.
  std::unordered_set<std::uint64_t> marked_ids;
  for (const MarkedExport& m : marked) marked_ids.insert(m.id.value);
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  std::unordered_set<Pair, IdPairHash> linked_pairs;
  for (const std::vector<CallEdge>* list : {&t.graph.edges, static_cast<const std::vector<CallEdge>*>(&edges)}) {
    const std::vector<Pair> pairs = parallel_collect<Pair>(
        list->size(), 65536, [&](std::size_t from, std::size_t to, std::vector<Pair>& found) {
          for (std::size_t i = from; i < to; ++i) {
            const CallEdge& e = (*list)[i];
            if (marked_ids.contains(e.dst.value)) found.emplace_back(e.src.value, e.dst.value);
          }
        });
    linked_pairs.insert(pairs.begin(), pairs.end());
  }
  for (const MarkedExport& m : marked) {
    const CallableId id = m.id;
    const CallableNode& x = *m.node;
    const FfiMarker* marker = &m.marker;
    const auto* entries = t.named(x.simple_name);
    if (entries == nullptr) continue;
    const std::optional<std::string_view> owner = is_method_like(x.kind) ? owner_type_of(x.qualified_name) : std::nullopt;
    for (const auto& [other, language] : *entries) {
      if (language == x.language || other == id.value || !family_admits(marker->family, language)) continue;
      if (owner) {
        const CallableNode* caller = node_of(t.graph, CallableId{other});
        if (caller != nullptr && is_method_like(caller->kind)) {
          const auto caller_owner = owner_type_of(caller->qualified_name);
          if (caller_owner && *caller_owner != *owner) continue;
        }
      }
      if (!linked_pairs.emplace(other, id.value).second) continue;
      edges.push_back(ffi_edge(CallableId{other}, id, marker->family, 0, 0, Confidence::Medium));
    }
  }
}

}  // namespace

bool string_set_contains_any_case(const TextSet& set, std::string_view text) {
  if (set.empty()) return false;
  if (set.contains(text)) return true;
  return std::any_of(set.begin(), set.end(), [&](const std::string& s) { return equals_ignoring_ascii_case(s, text); });
}

PassEdges link_ffi(const Graph& graph, FileFacts files, std::uint32_t fanout_cap) {
  PassEdges out;
  Tables tables(graph);
  link_asm_and_c(tables, files, fanout_cap, out.edges);
  link_kivy(tables, files, fanout_cap, out);
  link_exports(tables, out.edges);
  return out;
}

}  // namespace qov
