/*
 * Turns the audit's recorded library calls into edges that end at synthetic callables. The main
 * loop goes file by file and kind by kind, and asks ExitNodeBuilder for the target of each call;
 * the builder inserts a callable or pseudo-file at its first use and afterwards answers from its
 * index. Edges are gathered apart and pushed once all targets exist, in the order the calls were
 * served.
 */
#include "driver/exit_nodes.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/merge.hpp"

namespace qov {
namespace {

// The values also index the builder's pseudo_files_ array, so they must stay contiguous from zero
// and match the number of rows in kExitKinds.
enum class ExitKind : std::uint8_t { External, Stdlib };

struct ExitKindRow {
  ExitKind kind;
  std::string_view text;           // kind text and the pseudo-file's language
  std::string_view pseudo_path;
  ViaKind via;
};

// The order in which each file is served.
constexpr std::array<ExitKindRow, 2> kExitKinds{{
    {ExitKind::External, "external", "<external>", ViaKind::External},
    {ExitKind::Stdlib, "stdlib", "<stdlib>", ViaKind::Stdlib},
}};

// The language is that of the calling file, so one library name called from two languages gives
// two callables.
struct ExitKey {
  std::string language;
  std::string receiver_hint;
  std::string name;
  ExitKind kind;
  friend bool operator==(const ExitKey&, const ExitKey&) = default;
};
// Multiplying before each mix makes the field order count, so swapping hint and name normally
// changes the hash; equality still decides on a collision.
struct ExitKeyHash {
  std::size_t operator()(const ExitKey& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.language);
    for (const std::string* s : {&k.receiver_hint, &k.name}) h = h * 0x100000001B3ULL ^ std::hash<std::string>{}(*s);
    return h * 31 + static_cast<std::size_t>(k.kind);
  }
};

// Kind "stdlib", hint "os" and name "getcwd" give "<stdlib>::os::getcwd"; with an empty hint the
// middle part and its separator go, giving "<stdlib>::getcwd". The 6 reserved covers the brackets
// and both separators.
std::string exit_qualified_name(std::string_view kind_text, std::string_view receiver_hint, std::string_view name) {
  std::string q;
  q.reserve(kind_text.size() + receiver_hint.size() + name.size() + 6);
  q.append("<").append(kind_text).append(">::");
  if (!receiver_hint.empty()) q.append(receiver_hint).append("::");
  q.append(name);
  return q;
}

// Keeps references to the graph and the allocator, so both must outlive it. Its index knows only
// the callables it made itself, which is why one builder serves the whole run over the audits.
class ExitNodeBuilder {
 public:
  ExitNodeBuilder(Graph& graph, StableIdAllocator& ids) : graph_(graph), ids_(ids) {}

  CallableId target_for(const AuditUnresolvedCall& record, const std::string& language, const ExitKindRow& row) {
    ExitKey key{language, record.receiver_hint.str(), record.name, row.kind};
    if (auto it = index_.find(key); it != index_.end()) return it->second;

    const FileId file = pseudo_file(row);
    CallableNode node;
    node.qualified_name = exit_qualified_name(row.text, record.receiver_hint, record.name);
    node.id = callable_stable_id(ids_, language, row.pseudo_path, "", node.qualified_name, "");
    node.simple_name = record.name;
    node.kind = CallableKind::Function;
    node.language = language;
    node.file = file;
    node.attributes = {std::string(row.text)};
    node.synthetic = true;
    // Copied out before the node is moved into the graph, since the index and the caller still
    // need it.
    const CallableId id = node.id;
    insert_callable(graph_, std::move(node));
    index_.emplace(std::move(key), id);
    return id;
  }

 private:
  // The kind's pseudo-file, made when its first exit callable is.
  FileId pseudo_file(const ExitKindRow& row) {
    auto& slot = pseudo_files_[static_cast<std::size_t>(row.kind)];
    if (!slot) {
      slot = file_stable_id(ids_, row.pseudo_path);
      insert_file(graph_, make_synthetic_file(*slot, std::string(row.pseudo_path), std::string(row.text)));
    }
    return *slot;
  }

  Graph& graph_;
  StableIdAllocator& ids_;
  std::unordered_map<ExitKey, CallableId, ExitKeyHash> index_;
  std::array<std::optional<FileId>, kExitKinds.size()> pseudo_files_;
};

}  // namespace

void synthesize_exit_nodes(Graph& graph, std::span<const AuditFileRecord> file_audits, bool include_external,
                           bool include_stdlib, StableIdAllocator& ids) {
  if (!include_external && !include_stdlib) return;
  ExitNodeBuilder builder(graph, ids);
  std::vector<CallEdge> edges;
  for (const auto& audit : file_audits) {
    const FileRecord* file = graph.files.find(audit.file);
    // A file the graph does not hold gives an empty language, which then goes into the key and the
    // id.
    const std::string language = file != nullptr ? file->language : std::string();
    for (const auto& row : kExitKinds) {
      const bool on = row.kind == ExitKind::External ? include_external : include_stdlib;
      if (!on) continue;
      const auto& records = row.kind == ExitKind::External ? audit.external_calls : audit.stdlib_calls;
      for (const auto& record : records) {
        // Tested before target_for is called, so a record without a caller cannot leave behind a
        // callable that has no edge.
        if (!record.src) continue;
        CallEdge edge;
        edge.src = *record.src;
        edge.dst = builder.target_for(record, language, row);
        edge.site_line = record.site_line;
        edge.site_byte = record.site_byte;
        edge.confidence = Confidence::Low;
        edge.via = Via{row.via, {}};
        edge.resolver = TagText::fixed("exit-node");
        edges.push_back(std::move(edge));
      }
    }
  }
  for (auto& e : edges) graph_push_edge(graph, std::move(e));
}

}  // namespace qov
