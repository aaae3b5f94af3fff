#include "driver/merge.hpp"


#include "core/parallel.hpp"
#include "core/test_files.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

// Room kept for the nodes and pseudo-files that later passes add beyond a share of the tree.
constexpr std::size_t kLaterNodesRoom = 256;

bool is_synthetic(const std::vector<std::string>& attributes) {
  for (const auto& a : attributes) {
    if (a == "synthetic" || a.starts_with("derive:")) return true;
  }
  return false;
}

// The per-file audit record of an analysed file: the file record's facts, its path as
// text, and empty call lists that the resolution passes fill.
AuditFileRecord audit_record_of(const FileRecord& record) {
  AuditFileRecord audit;
  audit.file = record.id;
  audit.path = to_lossy_text(record.path);
  audit.language = record.language;
  audit.detected_via = record.detected_via;
  audit.blake3 = record.blake3;
  audit.size_bytes = record.size_bytes;
  audit.lines = record.lines;
  audit.parse_ms = record.parse_ms;
  audit.parse_status = record.parse_status;
  audit.test_role = record.test_role;
  return audit;
}

}  // namespace

std::string audit_kind_text(ExtractedCallableKind kind) {
  std::string out(extracted_kind_name(kind));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::optional<std::string> trait_impl_target_of(std::string_view name) {
  const std::size_t lt = name.find('<');
  if (lt == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(lt + 1);
  const std::size_t gt = rest.rfind('>');
  if (gt == std::string_view::npos) return std::nullopt;
  rest = rest.substr(0, gt);
  const std::size_t as = rest.find(" as ");
  if (as == std::string_view::npos) return std::nullopt;
  std::string_view target = trim_white_space(rest.substr(as + 4));
  const std::size_t sep = target.rfind("::");
  if (sep != std::string_view::npos) target = target.substr(sep + 2);
  return std::string(target);
}

MergeState::~MergeState() {
  parallel_for_indexed(extractions.size(), [&](std::size_t i) { extractions[i] = FileExtraction{}; });
}

FileRecord make_synthetic_file(FileId id, std::string path, std::string language) {
  FileRecord r;
  r.id = id;
  r.path = std::move(path);
  r.language = std::move(language);
  r.detected_via = "synthesized";
  r.blake3 = std::string(kZeroDigest);
  r.parse_status = "synthetic";
  return r;
}

namespace {

// What the merge needs of one analysed file that depends on nothing but the file: its
// records with every id left blank, and the first id candidate of each key. Built on the
// pool, so that the ordered merge only draws ids and moves records.
struct PreparedFile {
  std::string display;
  std::uint64_t file_candidate = 0;
  FileRecord record;
  AuditFileRecord audit;
  std::vector<CallableNode> nodes;
  std::vector<std::uint64_t> candidates;  // of each node's key
};

void prepare_file(const AnalyzedFile& file, std::span<const InputRoot> roots, PreparedFile& out) {
  out.display = display_path_under_root(file.path, roots);
  out.file_candidate = stable_id_candidate(file_key(out.display), 0);
  const auto test_rule = classify_test_file(file.path, file.language);

  FileRecord& record = out.record;
  record.path = file.path;
  record.language = file.language;
  record.detected_via = file.detected_via;
  record.blake3 = file.blake3;
  record.size_bytes = file.size_bytes;
  record.lines = file.lines;
  record.parse_ms = file.parse_ms;
  record.parse_status = file.parse_status;
  record.test_role = test_rule;
  out.audit = audit_record_of(record);
  if (!file.extraction) return;

  const FileExtraction& ex = *file.extraction;
  out.nodes.reserve(ex.callables.size());
  out.candidates.reserve(ex.callables.size());
  out.audit.callables.reserve(ex.callables.size());
  std::string key;  // one buffer for every callable's key text
  for (const ExtractedCallable& c : ex.callables) {
    const std::string_view owner = callable_owner_for_key(c.qualified_name);
    assign_callable_key(key, file.language, out.display, owner, c.qualified_name, c.signature);
    out.candidates.push_back(stable_id_candidate(key, 0));

    CallableNode& node = out.nodes.emplace_back();
    node.qualified_name = c.qualified_name;
    node.simple_name = c.name;
    node.kind = callable_kind_of(c.kind);
    node.language = file.language;
    node.start_line = c.start_line;
    node.end_line = c.end_line;
    node.start_byte = c.start_byte;
    node.end_byte = c.end_byte;
    node.signature_hint = c.signature;
    node.visibility = c.visibility;
    node.attributes = c.attributes;
    node.synthetic = is_synthetic(c.attributes);
    node.trait_impl_target = trait_impl_target_of(c.qualified_name);
    node.vis = c.vis;
    if (c.test_role) {
      node.test_role = c.test_role;
    } else if (test_rule) {
      node.test_role = TestRole::Support;
    }
    out.audit.callables.push_back(AuditCallableRef{CallableId{0}, c.qualified_name, audit_kind_text(c.kind),
                                                   c.start_line, c.end_line, c.start_byte, c.end_byte});
  }
}

}  // namespace

void merge_outcomes(std::vector<FileOutcome>& outcomes, std::span<const InputRoot> roots, MergeState& state,
                    std::vector<AuditEvent>& events, RunMetrics& metrics) {
  std::size_t files = 0;
  std::size_t callables = 0;
  for (const FileOutcome& outcome : outcomes) {
    if (const auto* file = std::get_if<AnalyzedFile>(&outcome)) {
      ++files;
      if (file->extraction) callables += file->extraction->callables.size();
    }
  }
  state.ids.used_file_ids.reserve(state.ids.used_file_ids.size() + files);
  state.ids.used_callable_ids.reserve(state.ids.used_callable_ids.size() + callables);
  events.reserve(events.size() + 2 * outcomes.size());

  // Ids are drawn in input order on one thread; the positions of the analysed files and
  // the index entries are kept for the moves after.
  std::vector<std::size_t> analyzed;
  analyzed.reserve(files);
  std::vector<std::pair<CallableIndexKey, CallableId>> index_entries;
  index_entries.reserve(callables);
  std::vector<std::size_t> first_entry;  // of each analysed file, in index_entries
  first_entry.reserve(files);
  std::vector<PreparedFile> prepared(outcomes.size());
  // The room of the graph's callables (their default entries, the bulk of whose cost is
  // the first touch of their memory) and of the other homes is made on one thread beside
  // the preparing and the drawing.
  CallableRoom room;
  run_side_by_side(
      [&] {
        // Everything that depends on one file alone runs in parallel; the ids, which depend
        // on the ids drawn before them, are drawn after in input order.
        parallel_for_indexed(outcomes.size(), [&](std::size_t i) {
          if (const auto* file = std::get_if<AnalyzedFile>(&outcomes[i])) prepare_file(*file, roots, prepared[i]);
        });
        for (std::size_t at = 0; at < outcomes.size(); ++at) {
          FileOutcome& outcome = outcomes[at];
          if (auto* skipped = std::get_if<SkippedFile>(&outcome)) {
            events.emplace_back(FileSeenEvent{skipped->path});
            if (skipped->reason.kind == SkipKind::ParseError) {
              ++metrics.files_errored;
            } else {
              ++metrics.files_skipped;
            }
            events.emplace_back(FileSkippedEvent{std::move(skipped->reason), std::move(skipped->path)});
            continue;
          }
          auto& file = std::get<AnalyzedFile>(outcome);
          PreparedFile& ready = prepared[at];
          events.emplace_back(FileSeenEvent{file.path});
          metrics.bytes_processed += file.size_bytes;

          const FileId file_id{allocate_stable_id_from(ready.file_candidate, [&] { return file_key(ready.display); },
                                                       state.ids.used_file_ids)};
          ready.record.id = file_id;
          ready.audit.file = file_id;
          analyzed.push_back(at);
          first_entry.push_back(index_entries.size());

          LanguageMetrics& lang = metrics.by_language.get_or_insert(file.language);
          if (file.extraction) {
            FileExtraction& ex = *file.extraction;
            ex.file = file_id;
            for (std::size_t i = 0; i < ex.callables.size(); ++i) {
              const ExtractedCallable& c = ex.callables[i];
              const CallableId id{allocate_stable_id_from(
                  ready.candidates[i],
                  [&] {
                    return callable_key(file.language, ready.display, callable_owner_for_key(c.qualified_name),
                                        c.qualified_name, c.signature);
                  },
                  state.ids.used_callable_ids)};
              index_entries.emplace_back(CallableIndexKey{file_id, static_cast<std::uint32_t>(i)}, id);
            }
            lang.callables += ex.callables.size();
            metrics.callables += ex.callables.size();
          }
          ++metrics.files_analyzed;
          metrics.phases.parse_ms += file.parse_ms;
          ++lang.files;
        }
      },
      [&] {
        room = make_callable_room(callables, callables + callables / 32 + kLaterNodesRoom);
        // The later passes add a few nodes (exit and framework-entry nodes, their
        // pseudo-files): room for them now spares moving every node of the tree when the
        // first one comes. A graph without callables takes over the room made above, which
        // holds as much.
        state.graph.files.reserve(state.graph.files.size() + files + kLaterNodesRoom);
        if (!state.graph.callables.empty()) {
          state.graph.callables.reserve(state.graph.callables.size() + callables + callables / 32 +
                                        kLaterNodesRoom);
        }
        state.callable_index.reserve(state.callable_index.size() + callables);
        state.extractions.reserve(state.extractions.size() + files);
        state.file_audits.reserve(state.file_audits.size() + files);
      });
  // The drawn ids go into each file's nodes and audit record on its own job.
  parallel_for_indexed(analyzed.size(), [&](std::size_t k) {
    PreparedFile& ready = prepared[analyzed[k]];
    for (std::size_t i = 0; i < ready.nodes.size(); ++i) {
      const CallableId id = index_entries[first_entry[k] + i].second;
      ready.nodes[i].id = id;
      ready.nodes[i].file = ready.record.id;
      ready.audit.callables[i].id = id;
    }
  });
  // With every id drawn, the records go to their homes in input order: the graph, the index
  // and the per-file lists are each filled by their own task, from data the others leave
  // alone.
  run_side_by_side(
      [&] {
        std::vector<CallableNode*> nodes;
        nodes.reserve(index_entries.size());
        for (const std::size_t at : analyzed) {
          insert_file(state.graph, std::move(prepared[at].record));
          for (CallableNode& node : prepared[at].nodes) nodes.push_back(&node);
        }
        insert_callables(state.graph, nodes, std::move(room));
      },
      [&] {
        for (const auto& [key, id] : index_entries) state.callable_index.emplace(key, id);
      },
      [&] {
        for (const std::size_t at : analyzed) {
          auto& file = std::get<AnalyzedFile>(outcomes[at]);
          if (file.extraction) state.extractions.push_back(std::move(*file.extraction));
          state.file_audits.push_back(std::move(prepared[at].audit));
        }
      });
  // What is left of the outcomes (the paths and texts the records did not take) is freed
  // on the pool, not one by one here.
  parallel_for_indexed(outcomes.size(), [&](std::size_t i) {
    outcomes[i] = FileOutcome{};
    prepared[i] = PreparedFile{};
  });
  outcomes.clear();
}

}  // namespace qov
