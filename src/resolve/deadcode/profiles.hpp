// What the dead-code analysis knows about each language's extraction before it judges any
// finding: which signals the plugin provides or the graph shows (visibility, attributes,
// value references, a dispatch model, re-exports, module paths), how far its findings can be
// trusted (the tier), its known blind spots, and its file and callable counts. Also the
// three lookup indexes over the run's unresolved calls, external calls and dynamically used
// names that the evidence rules consult.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/audit.hpp"
#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/deadcode/inputs.hpp"
#include "resolve/deadcode/lang_name_key.hpp"

namespace qov {

enum class SignalState : std::uint8_t { Present = 0, Missing = 2 };
enum class LanguageTier : std::uint8_t { Complete, Incomplete, ScriptDriven, Descriptor };

// The six signals of a language, shared by its profile and its line in the report.
struct LanguageSignals {
  SignalState visibility = SignalState::Missing;
  SignalState attributes = SignalState::Missing;
  SignalState value_references = SignalState::Missing;
  SignalState dispatch_model = SignalState::Missing;
  SignalState reexports = SignalState::Missing;
  SignalState module_paths = SignalState::Missing;
};

struct LanguageProfile : LanguageSignals {
  std::vector<std::string> notes;
  std::uint32_t files = 0;      // graph files of the language, pseudo-files included
  std::uint32_t callables = 0;  // non-synthetic callables (destructors, tests and roots included)
  LanguageTier tier = LanguageTier::Incomplete;
  friend bool operator==(const LanguageProfile&, const LanguageProfile&) = default;
};

// One profile per language of a non-synthetic callable, ascending by language bytes.
using LanguageProfiles = std::map<std::string, LanguageProfile, std::less<>>;

// The profiles of `graph`'s languages. A language missing from `capabilities` counts every
// flag as false. Reads only; never fails.
LanguageProfiles build_language_profiles(const Graph& graph, const CapabilityTable& capabilities);

// Lookups only (never iterated), keyed by (file language, name); they borrow the texts and
// records of the graph, the audit records and the extraction records.
struct EvidenceIndexes {
  std::unordered_map<LangNameKey, std::vector<const AuditUnresolvedCall*>, LangNameKeyHash> unresolved_by_name;
  std::unordered_map<LangNameKey, std::uint32_t, LangNameKeyHash> external_call_counts;
  std::unordered_set<LangNameKey, LangNameKeyHash> dynamic_use_names;
};

// The first two indexes: the graph's unresolved calls by (their file's language, callee),
// in list order (a file not in the graph gives the empty language), and the count of
// external calls per (audit record's language, callee).
void index_unresolved_and_external(const Graph& graph, std::span<const AuditFileRecord> file_audits,
                                   EvidenceIndexes& indexes);

// The third: every dynamically used name with its extraction record's language.
void index_dynamic_uses(std::span<const FileExtraction> extractions, EvidenceIndexes& indexes);

}  // namespace qov
