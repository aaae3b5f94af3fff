/*
 * Merges two views of a language, the capabilities its plugin declares and what the graph itself
 * shows, into one profile, and fills the indexes that are looked up by (language, name). Profiles
 * take a pass over callables and edges that collects sets of languages, then a step per language
 * that joins those sets with the capabilities and the language's table row. The two index
 * functions write different members of the same EvidenceIndexes, so they can run in either order.
 * Large lists are split into jobs that write to places of their own, which makes locks needless.
 */
#include "resolve/deadcode/profiles.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/parallel.hpp"
#include "resolve/deadcode/language_table.hpp"

namespace qov {
namespace {

// Evidence can only raise a signal: one example in the graph makes it present even where the
// plugin's flag is false, while a true flag needs no example.
SignalState signal(bool capability, const std::set<std::string_view>& seen, std::string_view language) {
  return capability || seen.contains(language) ? SignalState::Present : SignalState::Missing;
}

}  // namespace

LanguageProfiles build_language_profiles(const Graph& graph, const CapabilityTable& capabilities) {
  std::map<std::string_view, std::uint32_t> files_by_language;
  std::map<std::string_view, std::uint32_t> callables_by_language;
  std::set<std::string_view> visibility_seen;
  std::set<std::string_view> attributes_seen;
  std::set<std::string_view> dispatch_seen;
  std::set<std::string_view> value_refs_seen;

  for (const auto& [id, f] : graph.files) ++files_by_language[f.language];
  for (const auto& [id, c] : graph.callables) {
    // Synthetic callables lend no evidence either. A language that has nothing else gets no
    // profile, since the loop below runs over the languages counted here.
    if (c.synthetic) continue;
    ++callables_by_language[c.language];
    if (!c.visibility.empty()) visibility_seen.insert(c.language);
    if (!c.attributes.empty()) attributes_seen.insert(c.language);
    if (c.trait_impl_target) dispatch_seen.insert(c.language);
  }
  for (const CallEdge& e : graph.edges) {
    if (e.via.kind != ViaKind::Reference) continue;
    // The evidence goes to the language of the callable referred to, not of the one that refers.
    // An edge whose target is not in the graph shows nothing.
    if (const CallableNode* dst = graph.callables.find(e.dst)) value_refs_seen.insert(dst->language);
  }

  LanguageProfiles profiles;
  for (const auto& [language, count] : callables_by_language) {
    const auto caps_it = capabilities.find(language);
    const PluginCapabilities caps = caps_it == capabilities.end() ? PluginCapabilities{} : caps_it->second;
    const DeadCodeLanguageRow& row = deadcode_language_row(language);
    LanguageProfile p;
    p.visibility = signal(caps.has_visibility, visibility_seen, language);
    p.attributes = signal(caps.captures_attributes, attributes_seen, language);
    p.value_references = signal(caps.records_value_references, value_refs_seen, language);
    p.dispatch_model = signal(caps.records_base_types, dispatch_seen, language);
    // Re-exports and module paths rest on the flags alone, as the passes above collect no evidence
    // for them.
    p.reexports = caps.records_reexports ? SignalState::Present : SignalState::Missing;
    p.module_paths = caps.records_module_paths ? SignalState::Present : SignalState::Missing;
    // A tier fixed in the row wins over the signals. Otherwise visibility and attributes decide
    // alone: a language that lacks value references or a dispatch model can still be Complete.
    switch (row.tier) {
      case TierRule::Descriptor:
        p.tier = LanguageTier::Descriptor;
        break;
      case TierRule::ScriptDriven:
        p.tier = LanguageTier::ScriptDriven;
        break;
      case TierRule::ByCapabilities:
        p.tier = p.visibility == SignalState::Missing || p.attributes == SignalState::Missing ? LanguageTier::Incomplete
                                                                                               : LanguageTier::Complete;
        break;
    }
    p.notes.assign(row.notes.begin(), row.notes.end());
    const auto files = files_by_language.find(language);
    // Files are counted by the file record's language and callables by their own, so a language
    // may have callables and no file.
    p.files = files == files_by_language.end() ? 0 : files->second;
    p.callables = count;
    profiles.emplace(std::string(language), std::move(p));
  }
  return profiles;
}

void index_unresolved_and_external(const Graph& graph, std::span<const AuditFileRecord> file_audits,
                                   EvidenceIndexes& indexes) {
  const std::vector<AuditUnresolvedCall>& unresolved = graph.unresolved;
  // Positions in the list are kept as 32-bit numbers in `start` and `grouped`, so the size is
  // tested before any of them is made.
  if (unresolved.size() >= std::numeric_limits<std::uint32_t>::max()) {
    invariant_failed("the dead-code analysis numbers unresolved calls with 32 bits");
  }
  const auto key_of = [&](const AuditUnresolvedCall& call) {
    const FileRecord* file = graph.files.find(call.file);
    return LangNameKey{file == nullptr ? std::string_view{} : std::string_view(file->language), call.name};
  };
  // Each call's shard, on the pool; the calls grouped by shard in list order; then each
  // shard filled on its own job.
  std::vector<std::uint8_t> shard_of(unresolved.size());
  // The division rounds up: 5000 calls give (5000 + 4095) / 4096 = 2 jobs, for positions 0 to 4095
  // and 4096 to 4999. An empty list gives none. The 64 shard numbers fit in a byte.
  parallel_for_indexed((unresolved.size() + 4095) / 4096, [&](std::size_t k) {
    for (std::size_t i = k * 4096; i < std::min(unresolved.size(), (k + 1) * 4096); ++i) {
      shard_of[i] = static_cast<std::uint8_t>(UnresolvedByName::shard_of(key_of(unresolved[i])));
    }
  });
  std::vector<std::uint32_t> start(UnresolvedByName::kShards + 1, 0);
  // Counts stand one place to the right, so that after the running sum shard k occupies start[k]
  // up to start[k + 1]. Shard sizes 2, 0, 3 first give 0, 2, 0, 3 and then 0, 2, 2, 5.
  for (const std::uint8_t shard : shard_of) ++start[shard + 1];
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<std::uint32_t> grouped(unresolved.size());
  {
    // A copy, because the insert positions advance while `start` is still needed as the shards'
    // bounds. Taking the calls in ascending order is what keeps each key's calls in list order.
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < unresolved.size(); ++i) grouped[next[shard_of[i]]++] = static_cast<std::uint32_t>(i);
  }
  // A key belongs to exactly one shard and a shard to one job, so no two jobs touch the same map.
  // The stored pointers lead into graph.unresolved, which must stay unchanged while the index is
  // in use.
  parallel_for_indexed(UnresolvedByName::kShards, [&](std::size_t k) {
    auto& shard = indexes.unresolved_by_name.shard(k);
    for (std::uint32_t at = start[k]; at < start[k + 1]; ++at) {
      const AuditUnresolvedCall& call = unresolved[grouped[at]];
      shard[key_of(call)].push_back(&call);
    }
  });
  // The external calls are many and their names few: stretches of files count on the pool,
  // then the counts are added up.
  using Counts = std::unordered_map<LangNameKey, std::uint32_t, LangNameKeyHash>;
  constexpr std::size_t kStretch = 256;
  // One map per stretch keeps the jobs apart; 600 files give (600 + 255) / 256 = 3 maps.
  std::vector<Counts> counted((file_audits.size() + kStretch - 1) / kStretch);
  parallel_for_indexed(counted.size(), [&](std::size_t k) {
    for (std::size_t i = k * kStretch; i < std::min(file_audits.size(), (k + 1) * kStretch); ++i) {
      const AuditFileRecord& audit = file_audits[i];
      for (const AuditUnresolvedCall& call : audit.external_calls) ++counted[k][LangNameKey{audit.language, call.name}];
    }
  });
  for (const Counts& counts : counted) {
    for (const auto& [key, n] : counts) indexes.external_call_counts[key] += n;
  }
}

void index_dynamic_uses(std::span<const FileExtraction> extractions, EvidenceIndexes& indexes) {
  for (const FileExtraction& ex : extractions) {
    for (const DynamicUse& use : ex.dynamic_uses) {
      // A member read is no reflective call: it keeps getters and setters alive (roots).
      if (use.callee == kPropertyAccess || use.callee == kMemberValue || use.callee == kNamePrefix ||
          use.callee == kModuleAttribute || use.callee == kClassBodyName || use.callee == kRuntimeModule ||
          use.callee == kSelfHandedOn) {
        continue;
      }
      if (indexes.dynamic_use_names.contains(LangNameKey{ex.language, use.name})) continue;
      // The key must view the stored copies, not `ex` and `use`. Appending to a deque leaves
      // references to its earlier elements valid, so older keys survive later additions; a vector
      // could move its strings when it grows and leave the views dangling.
      const std::string& language = indexes.dynamic_use_texts.emplace_back(ex.language);
      const std::string& name = indexes.dynamic_use_texts.emplace_back(use.name);
      indexes.dynamic_use_names.insert(LangNameKey{language, name});
    }
  }
}

}  // namespace qov
