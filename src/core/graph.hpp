// The graph of one analysis: callables, files and edges, plus the audit trail and metrics.
//
// The graph owns every record. Callables and files live in insertion-ordered maps keyed by
// their stable ids; the analysis order is the insertion order. Views and the rollup build
// new graphs rather than editing one, so nothing here removes entries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/audit.hpp"
#include "core/enums.hpp"
#include "core/ids.hpp"
#include "core/metrics.hpp"
#include "core/ordered_map.hpp"
#include "core/tag_text.hpp"

namespace qov {

// What a rolled-up group node stands for.
struct RollupMeta {
  std::string level;
  std::uint32_t members = 0;
  std::uint32_t files = 0;
  std::vector<std::string> languages;
  std::uint32_t internal_calls = 0;
  std::uint32_t unreferenced_members = 0;
  friend bool operator==(const RollupMeta&, const RollupMeta&) = default;
};

// A boxed optional RollupMeta that copies deeply: a copied node owns its own meta.
class RollupBox {
 public:
  RollupBox() = default;
  explicit RollupBox(RollupMeta meta) : p_(std::make_unique<RollupMeta>(std::move(meta))) {}
  RollupBox(const RollupBox& o) : p_(o.p_ ? std::make_unique<RollupMeta>(*o.p_) : nullptr) {}
  RollupBox(RollupBox&&) noexcept = default;
  RollupBox& operator=(const RollupBox& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<RollupMeta>(*o.p_) : nullptr;
    return *this;
  }
  RollupBox& operator=(RollupBox&&) noexcept = default;

  explicit operator bool() const { return p_ != nullptr; }
  const RollupMeta* get() const { return p_.get(); }
  const RollupMeta& operator*() const { return *p_; }
  const RollupMeta* operator->() const { return p_.get(); }
  friend bool operator==(const RollupBox& a, const RollupBox& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<RollupMeta> p_;
};

struct CallableNode {
  CallableId id;
  std::string qualified_name;
  std::string simple_name;
  CallableKind kind = CallableKind::Function;
  std::string language;
  FileId file;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::uint32_t start_byte = 0;
  std::uint32_t end_byte = 0;
  std::string signature_hint;
  std::string visibility;
  std::vector<std::string> attributes;
  bool synthetic = false;
  std::optional<std::string> trait_impl_target;
  Visibility vis = Visibility::Unknown;
  std::optional<TestRole> test_role;
  std::optional<Confidence> unreferenced;
  RollupBox rollup;
  std::optional<EntryKind> framework_entry;
  friend bool operator==(const CallableNode&, const CallableNode&) = default;
};

struct CallEdge {
  CallableId src;
  CallableId dst;
  std::uint32_t site_line = 0;
  std::uint32_t site_byte = 0;
  Confidence confidence = Confidence::High;
  Via via;
  TagText resolver;
  std::uint32_t weight = 1;
  friend bool operator==(const CallEdge&, const CallEdge&) = default;
};

struct FileRecord {
  FileId id;
  std::string path;  // the path as walked, as bytes (POSIX paths need not be UTF-8)
  std::string language;
  std::string detected_via;
  std::string blake3;
  std::uint64_t size_bytes = 0;
  std::uint32_t lines = 0;
  double parse_ms = 0.0;
  std::string parse_status;
  std::optional<TestFileRule> test_role;
  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

// Digest text of pseudo-files and group files.
inline constexpr std::string_view kZeroDigest =
    "0000000000000000000000000000000000000000000000000000000000000000";

struct Graph {
  OrderedMap<CallableId, CallableNode> callables;
  OrderedMap<FileId, FileRecord> files;
  std::vector<CallEdge> edges;
  std::vector<AuditUnresolvedCall> unresolved;
  std::vector<AuditFileRecord> file_audits;
  RunMetrics metrics;
};

// An empty graph with zeroed metrics; its maps get fresh hash seeds.
Graph graph_new();

// Insert at the end of the map. A duplicate id is a broken invariant ("duplicate callable
// id C…" / "duplicate file id F…"): it aborts the run. Single-threaded use only.
void insert_callable(Graph& graph, CallableNode node);
// insert_callable for each node, in order; the nodes are moved in on the pool.
void insert_callables(Graph& graph, std::span<CallableNode* const> nodes);

// The room of a graph's callables, made ahead of insert_callables (say beside other work):
// `count` default entries that hold `capacity` without moving.
using CallableRoom = std::vector<std::pair<CallableId, CallableNode>>;
CallableRoom make_callable_room(std::size_t count, std::size_t capacity);
// insert_callables into `room`, made for exactly these nodes: a graph without callables
// takes it over, so its entries are not made again.
void insert_callables(Graph& graph, std::span<CallableNode* const> nodes, CallableRoom room);
void insert_file(Graph& graph, FileRecord record);

// Appends without any duplicate check; the driver removes duplicate edges later.
void graph_push_edge(Graph& graph, CallEdge edge);

}  // namespace qov
