// What one file's parse-and-extract job hands back: an analysed file or a skipped one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/audit.hpp"
#include "core/extraction.hpp"
#include "walk/walker.hpp"  // SkippedFile: a skipped file and its reason

namespace qov {

struct AnalyzedFile {
  std::string path;
  std::string language;
  std::string detected_via;
  std::string blake3;
  std::string parse_status;  // "ok" or "error"
  std::optional<FileExtraction> extraction;  // absent exactly when parsing failed
  std::uint64_t size_bytes = 0;
  double parse_ms = 0.0;
  std::uint32_t lines = 0;
};

using FileOutcome = std::variant<AnalyzedFile, SkippedFile>;

// The parse-tree depth beyond which a file is skipped as too deep.
inline constexpr std::uint32_t kMaxTreeDepth = 4000;

}  // namespace qov
