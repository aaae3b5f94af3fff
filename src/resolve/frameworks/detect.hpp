// The detection scan: which frameworks the analyzed tree shows at all, file by file, before
// any rule is matched against callables.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/frameworks/framework_rule.hpp"

namespace qov {

struct FrameworkDetection {
  // (rule id, rule language) -> number of files showing it; present only when at least 1.
  // A file counts once per pair, however many rules of that pair it shows.
  std::map<std::pair<std::string, std::string>, std::uint32_t> detected;
  // language -> number of files of that language, analyzed files and the graph's files
  // without an extraction record (such as the exit pseudo-files) alike.
  std::map<std::string, std::uint32_t> files_per_language;
};

// Decides, for every extraction record and every rule of its language, whether the file
// shows the rule's framework: an import of a detect entry (or of a name under it), a path
// fragment, one of the built-in row's extra calls, and, for rules without detect entries
// or paths, an attribute of one of its callables or (solidity-public) a public function.
// Reads its arguments only; never fails.
FrameworkDetection detect_frameworks(const Graph& graph, std::span<const FileExtraction> extractions,
                                     std::span<const FrameworkRule> rules);

// Whether `detected` holds the pair, both texts compared byte for byte.
bool detected_contains(const FrameworkDetection& detection, std::string_view id, std::string_view language);

// The count stored for the pair; 0 when absent.
std::uint32_t detected_files(const FrameworkDetection& detection, std::string_view id, std::string_view language);

}  // namespace qov
