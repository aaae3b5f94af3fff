#include "driver/deadcode_step.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <variant>

#include "driver/name_patterns.hpp"
#include "format/deadcode_banner.hpp"
#include "lang/plugins.hpp"
#include "resolve/deadcode/analysis.hpp"

namespace qov {
namespace {

Result<std::vector<NamePattern>> compile(std::span<const std::string> texts) {
  auto compiled = compile_name_patterns(texts);
  if (auto* message = std::get_if<std::string>(&compiled)) return Error(std::move(*message));
  return std::move(std::get<std::vector<NamePattern>>(compiled));
}

std::string_view withheld_reason_text(WithheldReason reason) {
  switch (reason) {
    case WithheldReason::DescriptorLanguage: return "descriptor-language";
    case WithheldReason::ScriptDrivenLanguage: return "script-driven-language";
    case WithheldReason::NoRoots: return "no-roots";
    case WithheldReason::LowRootCoverage: return "low-root-coverage";
    case WithheldReason::TestsExcluded: return "tests-excluded";
  }
  return "other";
}

// The callables the analysis withheld before judging them (a language it cannot judge, one
// whose roots cover too little of it, tests left out): they have no finding, so the summary
// counts none of them; in a tree without roots that is nearly all of its dead code. One
// notice counts them per language and reason, or none when there are none.
std::optional<std::string> withheld_unjudged_notice(const std::vector<WithheldEntry>& withheld) {
  std::map<std::pair<std::string_view, WithheldReason>, std::uint64_t> counts;
  std::uint64_t total = 0;
  for (const WithheldEntry& w : withheld) {
    counts[{w.language, w.reason}] += w.count;
    total += w.count;
  }
  if (total == 0) return std::nullopt;
  std::string parts;
  for (const auto& [key, count] : counts) {
    if (!parts.empty()) parts += ", ";
    parts += std::string(key.first) + " " + std::to_string(count) + " (" + std::string(withheld_reason_text(key.second)) +
             ")";
  }
  return "qov: dead-code: " + std::to_string(total) + " more candidate(s) withheld unjudged (not in the counts above): " +
         parts + "\n";
}

CapabilityTable capability_table() {
  PluginRegistry registry;
  build_plugin_registry(registry);
  CapabilityTable table;
  for (const LanguagePlugin* plugin : registry) table.emplace(std::string(plugin->id()), plugin->capabilities());
  return table;
}

// "cpp, csharp, ..." : the ids of the plugins that capture attributes, ascending.
std::string attribute_capturing_plugins() {
  PluginRegistry registry;
  build_plugin_registry(registry);
  std::vector<std::string_view> ids;
  for (const LanguagePlugin* plugin : registry) {
    if (plugin->capabilities().captures_attributes) ids.push_back(plugin->id());
  }
  std::sort(ids.begin(), ids.end());
  std::string joined;
  for (std::string_view id : ids) {
    if (!joined.empty()) joined += ", ";
    joined += id;
  }
  return joined;
}

bool any_callable_has_attributes(const Graph& graph) {
  return std::any_of(graph.callables.begin(), graph.callables.end(),
                     [](const auto& entry) { return !entry.second.attributes.empty(); });
}

}  // namespace

Result<DeadCodeOutcome> run_deadcode_step(const AnalysisOptions& options, Graph& graph,
                                          std::span<const AuditFileRecord> file_audits,
                                          std::span<const FileExtraction> extractions,
                                          std::span<const std::string> view_patterns, const DeadcodeConfig& config,
                                          const std::optional<std::string>& config_path,
                                          std::span<const FrameworkRuleMatch> framework_roots,
                                          std::vector<Notice>& notices, std::function<void()> facts_read) {
  // 1-2. The configuration's roots, and the `roots` entries that matched no callable.
  auto matched = match_user_roots(graph, config.roots, config.root_attributes);
  if (auto* message = std::get_if<std::string>(&matched)) return Error(std::move(*message));
  DeadCodeInputs inputs;
  std::unordered_set<std::string> matched_patterns;
  for (UserRoot& root : std::get<std::vector<UserRoot>>(matched)) {
    matched_patterns.insert(root.label);
    inputs.user_roots.push_back(UserRootMatch{std::move(root.label), root.id});
  }
  std::vector<std::string> unmatched;
  for (const std::string& pattern : config.roots) {
    if (!matched_patterns.contains(pattern)) unmatched.push_back(pattern);
  }

  // 3-5. The analysis.
  inputs.confidence = std::string(text_of(options.dead_code_confidence));
  inputs.framework_roots.assign(framework_roots.begin(), framework_roots.end());
  inputs.config_path = config_path;
  inputs.capabilities = capability_table();
  inputs.include_tests = options.include_tests;
  inputs.reference_edges = options.reference_edges;
  inputs.dynamic_dispatch = options.dynamic_dispatch;
  inputs.facts_read = std::move(facts_read);
  DeadCodeReport report = analyze_dead_code(graph, file_audits, extractions, inputs);
  // The report's header comes from the output layer, which the analysis may not reach.
  DeadCodeReportHeader header = deadcode_banner();
  report.schema = std::move(header.schema);
  report.banner = std::move(header.banner);
  report.version = std::move(header.version);
  report.best_effort = header.best_effort;

  // 6. The user's patterns: views; ignore_names then the allow names; attributes.
  auto views = compile(view_patterns);
  if (!views) return std::move(views).error();
  std::vector<std::string> ignore_texts = options.ignore_names;
  for (const AllowEntry& allow : config.allow) ignore_texts.push_back(allow.name);
  auto ignores = compile(ignore_texts);
  if (!ignores) return std::move(ignores).error();
  auto attribute_matchers = compile(options.ignore_attributes);
  if (!attribute_matchers) return std::move(attribute_matchers).error();

  // 7. Keep the findings that pass all three tests; every test runs for every finding. The
  // findings that stay close up in place, in their order.
  const std::size_t ignore_count = options.ignore_names.size();
  std::vector<std::uint8_t> allow_used(config.allow.size(), 0);
  std::size_t kept = 0;
  for (std::size_t at = 0; at < report.findings.size(); ++at) {
    DeadCodeFinding& f = report.findings[at];
    const bool in_view = views.value().empty() || matches_any(views.value(), f.qualified_name);
    bool not_ignored = true;
    for (std::size_t i = 0; i < ignores.value().size(); ++i) {
      if (!ignores.value()[i].matches(f.qualified_name)) continue;
      // Only the first matcher that matches counts.
      if (i >= ignore_count) allow_used[i - ignore_count] = 1;
      not_ignored = false;
      break;
    }
    bool attributes_pass = true;
    if (!attribute_matchers.value().empty()) {
      if (const CallableNode* c = graph.callables.find(f.id)) {
        attributes_pass = std::none_of(c->attributes.begin(), c->attributes.end(), [&](const std::string& a) {
          return matches_any(attribute_matchers.value(), a);
        });
      }
    }
    if (in_view && not_ignored && attributes_pass) {
      if (kept != at) report.findings[kept] = std::move(f);
      ++kept;
    }
  }
  report.findings.erase(report.findings.begin() + static_cast<std::ptrdiff_t>(kept), report.findings.end());

  // 8-9. The allow entries nothing used follow the unmatched roots.
  for (std::size_t i = 0; i < config.allow.size(); ++i) {
    if (!allow_used[i]) unmatched.push_back(config.allow[i].name);
  }
  report.finding_count = static_cast<std::uint32_t>(report.findings.size());
  report.unmatched_entries = std::move(unmatched);

  // 10. A pattern over attributes in a run whose callables carry none cannot match.
  if (!options.ignore_attributes.empty() && !any_callable_has_attributes(graph)) {
    notices.push_back(Notice::plain(
        "note: --ignore-attributes matched nothing \xE2\x80\x94 no callable in this run carries attributes (attribute "
        "capture: " +
        attribute_capturing_plugins() + ")\n"));
  }

  // 11. Mark the findings whose band reaches the threshold.
  std::uint64_t marked = 0;
  for (const DeadCodeFinding& f : report.findings) {
    if (f.band > options.dead_code_confidence) continue;
    ++marked;
    if (CallableNode* c = graph.callables.find(f.id)) c->unreferenced = f.band;
  }

  // 12-13. The report marker and the summary.
  notices.push_back(Notice::mark(NoticeKind::DeadcodeReport));
  const std::uint64_t withheld = report.findings.size() - marked;
  notices.push_back(Notice::info("qov: dead-code: " + std::to_string(marked) + " callable(s) marked unreferenced at " +
                                 std::string(text_of(options.dead_code_confidence)) + " confidence, " +
                                 std::to_string(withheld) +
                                 " withheld \xE2\x80\x94 BEST EFFORT, every finding is a hypothesis\n"));
  if (auto unjudged = withheld_unjudged_notice(report.withheld)) notices.push_back(Notice::info(std::move(*unjudged)));
  return DeadCodeOutcome{std::move(report), marked};
}

}  // namespace qov
