#include "driver/merge.hpp"

#include "core/test_files.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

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

void merge_outcomes(std::vector<FileOutcome>& outcomes, std::span<const InputRoot> roots, MergeState& state,
                    std::vector<AuditEvent>& events, RunMetrics& metrics) {
  for (auto& outcome : outcomes) {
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
    events.emplace_back(FileSeenEvent{file.path});
    metrics.bytes_processed += file.size_bytes;

    const std::string display = display_path_under_root(file.path, roots);
    const FileId file_id = file_stable_id(state.ids, display);
    const auto test_rule = classify_test_file(file.path, file.language);

    FileRecord record;
    record.id = file_id;
    record.path = file.path;
    record.language = file.language;
    record.detected_via = file.detected_via;
    record.blake3 = file.blake3;
    record.size_bytes = file.size_bytes;
    record.lines = file.lines;
    record.parse_ms = file.parse_ms;
    record.parse_status = file.parse_status;
    record.test_role = test_rule;

    AuditFileRecord audit = audit_record_of(record);
    insert_file(state.graph, std::move(record));

    LanguageMetrics& lang = metrics.by_language.get_or_insert(file.language);
    if (file.extraction) {
      FileExtraction& ex = *file.extraction;
      ex.file = file_id;
      for (std::size_t i = 0; i < ex.callables.size(); ++i) {
        const ExtractedCallable& c = ex.callables[i];
        const std::string_view owner = callable_owner_for_key(c.qualified_name);
        const CallableId id = callable_stable_id(state.ids, file.language, display, owner, c.qualified_name, c.signature);
        state.callable_index.emplace(CallableIndexKey{file_id, static_cast<std::uint32_t>(i)}, id);

        CallableNode node;
        node.id = id;
        node.qualified_name = c.qualified_name;
        node.simple_name = c.name;
        node.kind = callable_kind_of(c.kind);
        node.language = file.language;
        node.file = file_id;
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
        insert_callable(state.graph, std::move(node));

        audit.callables.push_back(AuditCallableRef{id, c.qualified_name, audit_kind_text(c.kind), c.start_line,
                                                   c.end_line, c.start_byte, c.end_byte});
      }
      lang.callables += ex.callables.size();
      metrics.callables += ex.callables.size();
      state.extractions.push_back(std::move(ex));
    }
    ++metrics.files_analyzed;
    metrics.phases.parse_ms += file.parse_ms;
    ++lang.files;
    state.file_audits.push_back(std::move(audit));
  }
  outcomes.clear();
}

}  // namespace qov
