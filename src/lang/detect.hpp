// Which plugin a file belongs to: a shebang line, the content of YAML and JSON files (API
// documents), the extension as written, the extension lower-cased, and for `.h` headers a
// choice between C and C++ from the header's text and its neighbours.
//
// Detection keeps no state and never fails: a file that cannot be read simply gets no
// answer from the steps that need its content. Safe to call from any number of threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lang/plugins.hpp"

namespace qov {

class NeighbourProbes;

struct LanguageDetection {
  std::string reason;                       // "shebang:bash", "extension:.py", "none", ...
  std::optional<std::string_view> plugin_id;  // a plugin's static id text, or none
};

// The plugin of one file and how it was found (the file's `detected_via`). Reads at most the
// file's first 8,192 bytes, once, and only from a regular file; a `.h` header may also ask
// `probes` (the run's memo; null: the file system) for the names of its directory.
LanguageDetection detect_language(const PluginRegistry& registry, const std::filesystem::path& path,
                                  NeighbourProbes* probes = nullptr);

// The same answer for a file whose bytes the caller has read already: `contents` is the
// whole file, or at least its first 8,192 bytes. The file itself is not opened.
LanguageDetection detect_language_of_contents(const PluginRegistry& registry, const std::filesystem::path& path,
                                              std::string_view contents, NeighbourProbes* probes = nullptr);

// The interpreter a first line names, when it is a shebang line: the basename of the
// command, or for `env` its first argument that is neither an option nor an assignment.
// A line starting "#![" (a Rust inner attribute) is no shebang.
std::optional<std::string_view> shebang_interpreter(std::string_view first_line);

// Whether a C-family header is C++: "header-content:cpp", "header-heuristic:cpp" or
// "header-heuristic:c", each with its plugin id.
LanguageDetection header_is_cpp(const std::filesystem::path& path, NeighbourProbes* probes = nullptr);

// True when `word` occurs in `text` with a non-word character (or the text's edge) on both
// sides; word characters are ASCII letters, digits and "_".
bool contains_whole_word(std::string_view text, std::string_view word);

}  // namespace qov
