// The options of one analysis: one field per keyword of `analyze` (entry_nodes stored
// negated). Filled completely by the binding before the run; the driver works on a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.hpp"
#include "format/output_format.hpp"
#include "format/rollup_level.hpp"

namespace qov {

struct AnalysisOptions {
  std::vector<std::string> paths;  // file-system paths as bytes, in the order given
  std::vector<std::string> filter;
  std::int32_t hops = -1;
  std::uint32_t max_paths = 1000;
  std::uint32_t fanout_cap = 5;
  bool report_unreferenced = false;
  std::vector<std::string> exclude_partial;
  std::vector<std::string> exclude_glob;
  std::vector<std::string> exclude_regex;
  std::vector<std::string> lang;
  std::uint64_t jobs = 0;
  std::optional<std::string> ignore_file;
  bool skip_minified = false;
  bool include_external = false;
  bool include_stdlib = false;
  bool dynamic_dispatch = false;
  bool reference_edges = false;
  bool no_entry_nodes = false;
  bool include_tests = false;
  bool dead_code = false;
  Confidence dead_code_confidence = Confidence::High;
  std::vector<std::string> ignore_names;
  std::vector<std::string> ignore_attributes;
  std::optional<std::string> roots;
  std::optional<std::string> since;
  std::optional<std::uint64_t> rollup;
  std::optional<RollupLevel> rollup_by;
  OutputFormat rollup_format = OutputFormat::Mermaid;
  std::optional<NodeIdScheme> node_ids;
  bool locations = false;
  std::optional<std::string> from_graph;
};

}  // namespace qov
