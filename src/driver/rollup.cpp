/*
 * Picks how coarsely a call graph is shown and reports the choice. rollup_step turns the options
 * into a measuring renderer, hands the graph to rollup_ladder, and then words its notices from the
 * attempt recorded for the chosen level. The ladder owns the input while it tries groupings, and
 * moves either that input or a grouped graph into the outcome. One RollupIdSets is shared by the
 * builds of a step, so it also keeps the ids drawn for candidates that were discarded.
 */
#include "driver/rollup.hpp"

#include <array>

#include "core/error.hpp"
#include "format/render.hpp"

namespace qov {
namespace {

// Finest first.
constexpr std::array<RollupLevel, 8> kLadder = {
    RollupLevel{RollupLevelKind::Type, 0},    RollupLevel{RollupLevelKind::Module, 0},
    RollupLevel{RollupLevelKind::File, 0},    RollupLevel{RollupLevelKind::Package, 0},
    RollupLevel{RollupLevelKind::Dir, 3},     RollupLevel{RollupLevelKind::Dir, 2},
    RollupLevel{RollupLevelKind::Dir, 1},     RollupLevel{RollupLevelKind::Language, 0}};

constexpr RollupLevel kCallable{RollupLevelKind::Callable, 0};

// An absent level means the same as the callable level: no grouping was asked for.
bool is_callable(const std::optional<RollupLevel>& level) { return !level || level->kind == RollupLevelKind::Callable; }

// The first match is enough, because a ladder run measures a level at most once. The result refers
// into `attempts`, so that vector must outlive it and must not be moved from while it is in use.
const RollupAttempt& attempt_of(const std::vector<RollupAttempt>& attempts, RollupLevel level) {
  for (const RollupAttempt& a : attempts) {
    if (a.level == level) return a;
  }
  invariant_failed("fit always records at least the un-rolled graph");
}

// The input counts are parameters because the input graph has been moved away by the time the
// notice is written. The text reads like "12 callable(s) -> 3 group node(s), 40 edge(s) -> 2 (310
// est. tokens, budget 500)"; without a budget the last part is left out.
std::string rolled_up_notice(const RollupOutcome& outcome, const RollupAttempt& chosen, std::uint64_t input_callables,
                             std::uint64_t input_edges, std::optional<std::uint64_t> budget) {
  std::string text = "qov: ROLLED UP to `" + rollup_level_name(outcome.level) + "` \xE2\x80\x94 " +
                     std::to_string(input_callables) + " callable(s) -> " + std::to_string(chosen.callables) +
                     " group node(s), " + std::to_string(input_edges) + " edge(s) -> " + std::to_string(chosen.edges) +
                     " (" + std::to_string(chosen.tokens) + " est. tokens";
  if (budget) text += ", budget " + std::to_string(*budget);
  text += ")\n";
  return text;
}

}  // namespace

RollupRenderer make_rollup_renderer(const AnalysisOptions& options) {
  const OutputFormat format = options.rollup_format;
  NodeIdScheme scheme = NodeIdScheme::Hash;
  if (format != OutputFormat::Json) {
    scheme = options.node_ids.value_or(format == OutputFormat::Mermaid ? NodeIdScheme::Short : NodeIdScheme::Hash);
  }
  const bool locations = options.locations;
  // The settings are captured by value, so the renderer does not depend on `options` staying
  // alive.
  return [format, scheme, locations](const Graph& graph) {
    auto text = render_graph(graph, format, scheme, locations);
    if (!text) invariant_failed("a measuring render cannot fail: " + text.error().to_line());
    return std::move(text).value();
  };
}

RollupOutcome rollup_ladder(Graph input, const RollupRenderer& render, std::optional<std::uint64_t> budget,
                            std::optional<RollupLevel> level, RollupIdSets& ids, std::span<const InputRoot> roots) {
  RollupOutcome outcome;
  // An attempt is recorded before anyone decides whether it fits, so the audit event lists
  // rejected candidates too.
  auto measure = [&](const Graph& g, RollupLevel at) {
    const std::uint64_t tokens = estimate_tokens(render(g));
    outcome.attempts.push_back(RollupAttempt{g.callables.size(), g.edges.size(), tokens, at});
    return tokens;
  };

  if (!budget) {
    if (is_callable(level)) {
      measure(input, kCallable);
      outcome.graph = std::move(input);
      outcome.level = kCallable;
    } else {
      Graph rolled = build_rollup_graph(input, *level, ids, roots, edge_ends(input));
      measure(rolled, *level);
      outcome.graph = std::move(rolled);
      outcome.level = *level;
    }
    return outcome;
  }

  const std::uint64_t limit = *budget;
  const RollupLevel requested = is_callable(level) ? kCallable : *level;
  std::optional<std::uint64_t> input_tokens;
  if (requested == kCallable) {
    input_tokens = measure(input, kCallable);
    if (*input_tokens <= limit) {
      outcome.graph = std::move(input);
      outcome.level = kCallable;
      return outcome;
    }
  }

  // The ends are positions in `input`, which the builds only read, so one computation serves all
  // the rungs.
  const EdgeEnds ends = edge_ends(input);
  std::optional<Graph> best;
  std::uint64_t best_tokens = 0;
  RollupLevel best_level;
  for (const RollupLevel rung : kLadder) {
    if (rung < requested) continue;
    Graph candidate = build_rollup_graph(input, rung, ids, roots, ends);
    const std::uint64_t tokens = measure(candidate, rung);
    if (tokens <= limit) {
      outcome.graph = std::move(candidate);
      outcome.level = rung;
      return outcome;
    }
    // The strict comparison lets the earlier rung win a tie: with a limit of 100 and rungs
    // measuring 400, 250 and 250, the second is kept and the third dropped.
    if (!best || tokens < best_tokens) {
      best = std::move(candidate);  // the previous best is released here
      best_tokens = tokens;
      best_level = rung;
    }
  }

  outcome.over_budget = true;
  // `input_tokens` is empty when a grouping level was requested; the best rung then wins without
  // being compared to the input. Otherwise it must be strictly smaller: with a budget of 100 and
  // an input of 120, a best rung of 120 loses to the full graph, while one of 110 is returned
  // although it is still over budget.
  if (best && (!input_tokens || best_tokens < *input_tokens)) {
    outcome.graph = std::move(*best);
    outcome.level = best_level;
  } else {
    outcome.graph = std::move(input);
    outcome.level = kCallable;
  }
  return outcome;
}

Graph rollup_step(Graph graph, const AnalysisOptions& options, std::span<const InputRoot> roots,
                  std::vector<Notice>& notices, std::vector<AuditEvent>& events) {
  if (!options.rollup && !options.rollup_by) return graph;
  const RollupRenderer render = make_rollup_renderer(options);
  RollupIdSets ids;
  // Both counts must be read before the graph is moved into the ladder.
  const std::uint64_t input_callables = graph.callables.size();
  const std::uint64_t input_edges = graph.edges.size();

  RollupOutcome outcome = rollup_ladder(std::move(graph), render, options.rollup, options.rollup_by, ids, roots);

  const std::optional<std::uint64_t> budget = options.rollup;
  if (outcome.level != kCallable) {
    const RollupAttempt& chosen = attempt_of(outcome.attempts, outcome.level);
    notices.push_back(Notice::plain(rolled_up_notice(outcome, chosen, input_callables, input_edges, budget)));
    // The ladder sets `over_budget` only on its budget path, so `*budget` has a value here.
    if (outcome.over_budget) {
      notices.push_back(Notice::plain(
          "warning: --rollup " + std::to_string(*budget) + " could not be met. `" +
          rollup_level_name(outcome.level) + "` is the smallest grouping qov could produce and it still renders to about " +
          std::to_string(chosen.tokens) +
          " token(s); the output is OVER the budget you asked for. Narrow it with --filter or --exclude-* \xE2\x80\x94 "
          "no further rollup is available.\n"));
    }
  } else if (budget) {
    const RollupAttempt& unrolled = attempt_of(outcome.attempts, kCallable);
    if (!outcome.over_budget) {
      notices.push_back(Notice::info("qov: --rollup " + std::to_string(*budget) +
                                     " not needed \xE2\x80\x94 the graph renders to about " +
                                     std::to_string(unrolled.tokens) + " token(s)\n"));
    } else {
      notices.push_back(Notice::plain(
          "warning: --rollup " + std::to_string(*budget) +
          " could not be met. No grouping qov has renders smaller than the un-rolled graph here, so the output is "
          "the full graph at about " +
          std::to_string(unrolled.tokens) + " token(s) \xE2\x80\x94 OVER the budget. Narrow it with --filter or "
          "--exclude-*.\n"));
    }
  }
  // The attempts are moved out last, because `chosen` and `unrolled` above refer into them.
  events.emplace_back(RollupAttemptsEvent{std::move(outcome.attempts)});
  return std::move(outcome.graph);
}

}  // namespace qov
