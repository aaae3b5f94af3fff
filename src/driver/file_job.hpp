// One file's parse-and-extract job and the stage that runs it over every walked file.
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

// Newline bytes, plus one when the text is not empty and does not end with a newline.
std::uint32_t count_lines(std::string_view text);

// 64 lowercase hex digits of the BLAKE3 digest.
std::string blake3_hex(std::string_view bytes);

// The extension of a path's final component: the text after its last dot; none for a name
// that begins with its only dot, for "..", and for a name without a dot.
std::optional<std::string_view> path_extension(std::string_view path);

}  // namespace qov
