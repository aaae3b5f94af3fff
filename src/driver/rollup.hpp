// The rollup step and its ladder: the last thing an analysis (and a replay of a saved
// graph) does to its graph. With a level and no budget it rolls the graph up to that level;
// with a token budget it returns the finest grouping whose rendering fits, trying the
// un-rolled graph and then the levels type, module, file, package, dir:3, dir:2, dir:1,
// language, and otherwise the smallest rendering it saw. Each candidate is measured by
// rendering it as the caller asked (`rollup_format`) and estimating its tokens.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "driver/input_roots.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"
#include "driver/rollup_graph.hpp"
#include "format/rollup_level.hpp"

namespace qov {

// Renders a candidate graph to the text whose tokens are counted.
using RollupRenderer = std::function<std::string(const Graph&)>;

// The measuring renderer of `options`: `rollup_format`; hash node ids for json whatever
// `node_ids` says, else `node_ids` when given, else short for mermaid and hash for dot and
// graphml; the `locations` flag. File paths that are not valid UTF-8 are written lossily,
// so a measurement never fails.
RollupRenderer make_rollup_renderer(const AnalysisOptions& options);

struct RollupOutcome {
  Graph graph;                           // the chosen graph
  std::vector<RollupAttempt> attempts;   // in the order measured; never empty
  RollupLevel level;                     // callable when `graph` is the un-rolled graph
  bool over_budget = false;              // a budget was given and nothing fitted
};

// The ladder. Takes the input graph over (it is returned as the chosen graph when the
// un-rolled graph wins, so no copy is made). Without a budget: the graph at `level` (absent
// or callable: the input itself), measured once. With a budget B: when `level` is absent or
// callable, the input is measured first and returned when it fits; then the rungs of the
// ladder not below `level` are built and measured in order until one fits (tokens <= B);
// when none does, the smallest one (the finer on a tie), or the input when it was measured
// and no rung is strictly smaller. At most two rolled-up graphs are alive at once.
RollupOutcome rollup_ladder(Graph input, const RollupRenderer& render, std::optional<std::uint64_t> budget,
                            std::optional<RollupLevel> level, RollupIdSets& ids, std::span<const InputRoot> roots);

// The step: nothing at all when neither `rollup` nor `rollup_by` is set. Otherwise runs
// the ladder, appends its notices (the "ROLLED UP" line and the over-budget warning, or the
// "not needed" note, or the full-graph warning) and the RollupAttempts audit event, and
// returns the chosen graph. Takes the graph over; cannot fail. `roots` are the run's input
// roots (a replay passes none).
Graph rollup_step(Graph graph, const AnalysisOptions& options, std::span<const InputRoot> roots,
                  std::vector<Notice>& notices, std::vector<AuditEvent>& events);

}  // namespace qov
