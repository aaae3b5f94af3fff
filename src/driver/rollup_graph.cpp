/*
 * Collapses a call graph into one node per group key. A first pass assigns each callable position
 * a group number, a second turns callable edges into internal counts or merged group edges, a
 * third creates the nodes, and the last writes the edges. The passes are joined by plain indexes:
 * `group_of` leads from callable to group and `node_of` from group to output id. Their order
 * matters, since edges can only be written once the ids of both ends are known.
 */
#include "driver/rollup_graph.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "driver/rollup_keys.hpp"
#include "driver/stable_ids.hpp"

namespace qov {
namespace {

// A group is created by its first member, so `members` is never empty once grouping is done.
// `internal_calls` sums the weights of the edges inside the group rather than counting those
// edges.
struct Group {
  std::string key;
  std::vector<std::uint32_t> members;  // callable positions, in graph order
  std::uint32_t internal_calls = 0;
};

// The group edges of one build, found by (source group, target group, via code) in an
// open-addressing table: one probe sequence per edge, no allocation per entry.
class GroupEdgeTable {
 public:
  // Marks a free slot, so this value must never be passed as `next`.
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

  // The index stored for the key, or `next` (now stored) when the key is new.
  std::uint32_t find_or_add(std::uint64_t ends, std::uint32_t via, std::uint32_t next) {
    // Keeps the table at most half full, so that the probe loop below finds a free slot and ends.
    // It also gives the initially empty table its slots before the mask is computed. With 1024
    // slots it grows on the first call made when 512 keys are stored, even if the key of that call
    // is already present.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    // The mask works as a modulo only because the slot count is a power of two: 1024 at first,
    // then doubled.
    std::size_t i = hash(ends, via) & (slots_.size() - 1);
    while (true) {
      Slot& slot = slots_[i];
      if (slot.index == kEmpty) {
        slot = Slot{ends, via, next};
        ++size_;
        return next;
      }
      if (slot.ends == ends && slot.via == via) return slot.index;
      // Linear probing that wraps at the end of the table. Entries are never removed, so reaching
      // a free slot proves that the key is absent.
      i = (i + 1) & (slots_.size() - 1);
    }
  }

 private:
  struct Slot {
    std::uint64_t ends = 0;
    std::uint32_t via = 0;
    std::uint32_t index = kEmpty;
  };

  // The source group sits in the upper half of `ends`, while the slot mask keeps only low bits.
  // The shifts and the multiplication bring the upper bits down, so edges to one target from many
  // sources do not all start probing at the same slot.
  static std::size_t hash(std::uint64_t ends, std::uint32_t via) {
    std::uint64_t h = ends ^ (std::uint64_t{via} * 0x9e3779b97f4a7c15ULL);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }

  // Slots depend on the table size, so the entries are inserted again with their stored indexes.
  // `size_` restarts at zero because find_or_add counts them anew. Those calls cannot grow the
  // table again, as the old entries fill at most a quarter of the doubled one.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    size_ = 0;
    for (const Slot& s : old) {
      if (s.index != kEmpty) find_or_add(s.ends, s.via, s.index);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  // Unsigned addition wraps on overflow, which shows as a sum below `a`: 4294967290 + 10 wraps to
  // 4, so the maximum is returned.
  const std::uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint32_t>::max() : sum;
}

// high > medium > low; the enum counts from high.
Confidence stronger(Confidence a, Confidence b) { return a < b ? a : b; }
Confidence weaker(Confidence a, Confidence b) { return a > b ? a : b; }

// The NUL separators keep the parts apart: without them "ab" with "c" and "a" with "bc" would give
// the same key and so compete for one id.
std::string keyed(std::string_view kind, std::string_view first, std::string_view second) {
  std::string key(kind);
  key.push_back('\0');
  key.append(first);
  key.push_back('\0');
  key.append(second);
  return key;
}

// The text after the key's last '/', ':' or '.'; the whole key when it has none.
std::string group_simple_name(std::string_view key) {
  // For example, pkg.mod::Cls gives Cls and src/util gives util.
  const std::size_t cut = key.find_last_of("/:.");
  return std::string(cut == std::string_view::npos ? key : key.substr(cut + 1));
}

}  // namespace

void copy_file_record(Graph& into, const Graph& from, FileId id) {
  if (into.files.contains(id)) return;
  if (const FileRecord* record = from.files.find(id)) insert_file(into, *record);
}

Graph build_rollup_graph(const Graph& graph, RollupLevel level, RollupIdSets& ids, std::span<const InputRoot> roots) {
  return build_rollup_graph(graph, level, ids, roots, edge_ends(graph));
}

Graph build_rollup_graph(const Graph& graph, RollupLevel level, RollupIdSets& ids, std::span<const InputRoot> roots,
                         const EdgeEnds& ends) {
  if (level.kind == RollupLevelKind::Callable) invariant_failed("callable level is not a grouping");
  const std::string level_text = rollup_level_name(level);

  // Grouping, in order of first appearance of each key.
  std::vector<Group> groups;
  std::unordered_map<std::string, std::uint32_t> group_of_key;
  // Indexed by callable position, the same numbering that `ends` uses for edge ends.
  std::vector<std::uint32_t> group_of(graph.callables.size());
  PackageRootMemo memo;
  {
    std::uint32_t pos = 0;
    for (const auto& [id, node] : graph.callables) {
      std::string key = rollup_group_key(node, level, graph, roots, memo);
      // try_emplace copies `key` here, so the next line may still move it into the new group. The
      // number offered is the index that group will get in `groups`.
      auto [it, fresh] = group_of_key.try_emplace(key, static_cast<std::uint32_t>(groups.size()));
      if (fresh) groups.push_back(Group{std::move(key), {}, 0});
      groups[it->second].members.push_back(pos);
      group_of[pos] = it->second;
      ++pos;
    }
  }

  // Edges: counted inside a group, merged per (source, target, via) between groups. A via
  // is coded as its kind and, for the kinds that carry one, the number of its family text.
  struct GroupEdge {
    std::uint32_t src;
    std::uint32_t dst;
    ViaKind kind;
    std::uint32_t family;  // index into `families`
    // Weight zero and Low confidence are the neutral start values, so the first edge of a key goes
    // through the same merging as later ones.
    std::uint32_t weight = 0;
    Confidence confidence = Confidence::Low;
  };
  std::vector<GroupEdge> group_edges;
  GroupEdgeTable edge_index;
  // Number 0 is the empty family, used for kinds that carry none and for edges whose family text
  // is empty.
  std::vector<std::string> families = {std::string()};
  std::unordered_map<std::string, std::uint32_t> family_number = {{std::string(), 0}};
  for (std::size_t k = 0; k < graph.edges.size(); ++k) {
    const std::uint32_t src = ends.src[k];
    const std::uint32_t dst = ends.dst[k];
    if (src == kNoPosition || dst == kNoPosition) continue;
    const CallEdge& e = graph.edges[k];
    const std::uint32_t gs = group_of[src];
    const std::uint32_t gd = group_of[dst];
    if (gs == gd) {
      // A call inside a group, recursion included, leaves no edge in the output; only its weight
      // is kept.
      groups[gs].internal_calls = saturating_add(groups[gs].internal_calls, e.weight);
      continue;
    }
    std::uint32_t family = 0;
    if (Via::carries_family(e.via.kind) && !e.via.family.empty()) {
      auto [it, fresh] = family_number.try_emplace(e.via.family.str(), static_cast<std::uint32_t>(families.size()));
      if (fresh) families.push_back(e.via.family.str());
      family = it->second;
    }
    // The kind takes the low three bits and the family number the bits above, so kind values must
    // stay below 8. Kind 2 with family 5 gives 2 | 40 = 42.
    const std::uint32_t via = static_cast<std::uint32_t>(e.via.kind) | (family << 3);
    const auto next = static_cast<std::uint32_t>(group_edges.size());
    const std::uint32_t index = edge_index.find_or_add((std::uint64_t{gs} << 32) | gd, via, next);
    // Getting `next` back means the key is new. The edge must be appended right away, so that the
    // stored index matches its place in `group_edges`.
    if (index == next) group_edges.push_back(GroupEdge{gs, gd, e.via.kind, family});
    GroupEdge& ge = group_edges[index];
    ge.weight = saturating_add(ge.weight, e.weight);
    ge.confidence = stronger(ge.confidence, e.confidence);
  }

  Graph out = graph_new();
  // Only a group of exactly one framework entry qualifies; several entries under one key become an
  // ordinary group node.
  auto lone_entry = [&](const Group& g) -> const CallableNode* {
    if (g.members.size() != 1) return nullptr;
    const CallableNode& only = graph.callables.at_position(g.members.front()).second;
    return only.framework_entry ? &only : nullptr;
  };
  // A lone framework entry keeps its id; reserve those ids before any group id is drawn,
  // so that no group node can take one of them.
  for (const Group& g : groups) {
    if (const CallableNode* entry = lone_entry(g)) ids.callables.insert(entry->id.value);
  }

  std::vector<CallableId> node_of(groups.size());
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    const Group& g = groups[gi];
    if (const CallableNode* entry = lone_entry(g)) {
      insert_callable(out, *entry);
      copy_file_record(out, graph, entry->file);
      node_of[gi] = entry->id;
      continue;
    }
    std::vector<std::string> languages;
    std::vector<std::uint64_t> files;
    std::uint32_t unreferenced_members = 0;
    // Stays empty until an unreferenced member is met, so the first one sets the value and later
    // ones can only weaken it.
    std::optional<Confidence> weakest;
    for (const std::uint32_t pos : g.members) {
      const CallableNode& m = graph.callables.at_position(pos).second;
      languages.push_back(m.language);
      files.push_back(m.file.value);
      if (m.unreferenced) {
        ++unreferenced_members;
        weakest = weakest ? weaker(*weakest, *m.unreferenced) : *m.unreferenced;
      }
    }
    std::sort(languages.begin(), languages.end());
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    const std::string language = languages.size() == 1 ? languages.front() : std::string("mixed");

    FileId group_file;
    if (files.size() == 1) {
      group_file = FileId{files.front()};
      copy_file_record(out, graph, group_file);
    } else {
      // The level is part of the id text, so the same key at two levels asks for different file
      // ids. The record's own path is the bare key.
      const std::string path_key = "<rollup:" + level_text + ">/" + g.key;
      std::string file_key_text("file");
      file_key_text.push_back('\0');
      file_key_text += path_key;
      group_file = FileId{allocate_stable_id(file_key_text, ids.files)};
      if (!out.files.contains(group_file)) {
        FileRecord record;
        record.id = group_file;
        record.path = g.key;
        record.language = language;
        record.detected_via = "rollup:" + level_text;
        record.blake3 = std::string(kZeroDigest);
        record.parse_status = "synthetic";
        insert_file(out, std::move(record));
      }
    }

    const CallableNode& first = graph.callables.at_position(g.members.front()).second;
    CallableNode node;
    node.id = CallableId{allocate_stable_id(keyed("rollup", level_text, g.key), ids.callables)};
    node.qualified_name = g.key;
    node.simple_name = group_simple_name(g.key);
    node.kind = CallableKind::Group;
    node.language = language;
    node.file = group_file;
    node.synthetic = true;
    // One referenced member is enough to leave the group unmarked. If all are unreferenced, with
    // High, Medium and Low confidence, the group gets Low, since its claim is no stronger than its
    // weakest part.
    if (unreferenced_members == g.members.size()) node.unreferenced = weakest;
    node.framework_entry = first.framework_entry;
    // `languages` is moved away here, so `language` had to be derived from it earlier.
    node.rollup = RollupBox(RollupMeta{level_text, static_cast<std::uint32_t>(g.members.size()),
                                       static_cast<std::uint32_t>(files.size()), std::move(languages),
                                       g.internal_calls, unreferenced_members});
    // The id is stored before `node` is moved into the graph.
    node_of[gi] = node.id;
    insert_callable(out, std::move(node));
  }

  out.edges.reserve(group_edges.size());
  for (const GroupEdge& ge : group_edges) {
    CallEdge e;
    e.src = node_of[ge.src];
    e.dst = node_of[ge.dst];
    e.confidence = ge.confidence;
    e.via = Via{ge.kind, families[ge.family]};
    e.resolver = TagText::fixed("rollup");
    e.weight = ge.weight;
    out.edges.push_back(std::move(e));
  }
  out.metrics = graph.metrics;
  return out;
}

}  // namespace qov
