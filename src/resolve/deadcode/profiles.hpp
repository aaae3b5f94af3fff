// What the dead-code analysis knows about each language's extraction before it judges any
// finding: which signals the plugin provides or the graph shows (visibility, attributes,
// value references, a dispatch model, re-exports, module paths), how far its findings can be
// trusted (the tier), its known blind spots, and its file and callable counts. Also the
// three lookup indexes over the run's unresolved calls, external calls and dynamically used
// names that the evidence rules consult.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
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

// The unresolved calls by (their file's language, callee), each key's in list order. The
// keys are held in shards by their hash, so that the shards are filled side by side.
class UnresolvedByName {
 public:
  using Calls = std::vector<const AuditUnresolvedCall*>;
  static constexpr std::size_t kShards = 64;

  static std::size_t shard_of(const LangNameKey& key) { return (LangNameKeyHash{}(key) >> 7) % kShards; }
  // The calls of `key`; null when there are none.
  const Calls* find(const LangNameKey& key) const {
    const auto& shard = shards_[shard_of(key)];
    const auto found = shard.find(key);
    return found == shard.end() ? nullptr : &found->second;
  }
  std::unordered_map<LangNameKey, Calls, LangNameKeyHash>& shard(std::size_t k) { return shards_[k]; }

 private:
  std::array<std::unordered_map<LangNameKey, Calls, LangNameKeyHash>, kShards> shards_;
};

// Lookups only (never iterated), keyed by (file language, name). The first two borrow the
// texts and records of the graph and the audit records; the third keeps its own texts, since
// the extraction records it is made from may be freed before it is read.
struct EvidenceIndexes {
  UnresolvedByName unresolved_by_name;
  std::unordered_map<LangNameKey, std::uint32_t, LangNameKeyHash> external_call_counts;
  std::unordered_set<LangNameKey, LangNameKeyHash> dynamic_use_names;
  std::deque<std::string> dynamic_use_texts;  // what the keys of `dynamic_use_names` view
};

// The first two indexes: the graph's unresolved calls by (their file's language, callee),
// in list order (a file not in the graph gives the empty language), and the count of
// external calls per (audit record's language, callee).
void index_unresolved_and_external(const Graph& graph, std::span<const AuditFileRecord> file_audits,
                                   EvidenceIndexes& indexes);

// The third: every dynamically used name with its extraction record's language.
void index_dynamic_uses(std::span<const FileExtraction> extractions, EvidenceIndexes& indexes);

}  // namespace qov
