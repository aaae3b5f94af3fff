#include "lang/detect.hpp"

#include <algorithm>
#include <array>

#include "core/file_read.hpp"
#include "core/neighbour_probes.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShebangReadBytes = 256;
constexpr std::size_t kDocumentReadBytes = 8192;
constexpr std::size_t kDocumentMaxLines = 64;
constexpr std::size_t kDocumentJsonPrefixBytes = 2048;
constexpr std::size_t kHeaderReadBytes = 8192;
// One read serves every step: the longest look any of them takes.
constexpr std::size_t kHeadBytes = std::max({kShebangReadBytes, kDocumentReadBytes, kHeaderReadBytes});

struct ApiDocumentMarker {
  std::string_view key;
  std::string_view plugin_id;
};

// In this order: the first row whose key a line starts with decides.
constexpr ApiDocumentMarker kApiDocumentMarkers[] = {
    {"openapi", "openapi"},
    {"swagger", "openapi"},
    {"asyncapi", "asyncapi"},
};

// Standard library headers whose inclusion marks a header as C++. Sorted (binary search);
// a test keeps it sorted.
constexpr std::array<std::string_view, 118> kCppStandardHeaders = {
    "algorithm",      "any",           "array",          "atomic",           "barrier",
    "bit",            "bitset",        "cassert",        "ccomplex",         "cctype",
    "cerrno",         "cfenv",         "cfloat",         "charconv",         "chrono",
    "cinttypes",      "ciso646",       "climits",        "clocale",          "cmath",
    "codecvt",        "compare",       "complex",        "concepts",         "condition_variable",
    "coroutine",      "csetjmp",       "csignal",        "cstdalign",        "cstdarg",
    "cstdbool",       "cstddef",       "cstdint",        "cstdio",           "cstdlib",
    "cstring",        "ctgmath",       "ctime",          "cuchar",           "cwchar",
    "cwctype",        "debugging",     "deque",          "exception",        "execution",
    "expected",       "filesystem",    "flat_map",       "flat_set",         "format",
    "forward_list",   "fstream",       "functional",     "future",           "generator",
    "hazard_pointer", "initializer_list", "inplace_vector", "iomanip",       "ios",
    "iosfwd",         "iostream",      "istream",        "iterator",         "latch",
    "limits",         "linalg",        "list",           "locale",           "map",
    "mdspan",         "memory",        "memory_resource", "mutex",           "new",
    "numbers",        "numeric",       "optional",       "ostream",          "print",
    "queue",          "random",        "ranges",         "ratio",            "rcu",
    "regex",          "scoped_allocator", "semaphore",   "set",              "shared_mutex",
    "source_location", "span",         "spanstream",     "sstream",          "stack",
    "stacktrace",     "stdexcept",     "stdfloat",       "stop_token",       "streambuf",
    "string",         "string_view",   "strstream",      "syncstream",       "system_error",
    "text_encoding",  "thread",        "tuple",          "type_traits",      "typeindex",
    "typeinfo",       "unordered_map", "unordered_set",  "utility",          "valarray",
    "variant",        "vector",        "version",
};

// Extensions of a sibling that make a header C++; compared exactly.
constexpr std::string_view kCppSiblingExtensions[] = {".cc", ".hh", ".cpp", ".cxx", ".hpp", ".hxx", ".C"};

LanguageDetection answer(std::string reason, std::string_view plugin_id) {
  return LanguageDetection{std::move(reason), plugin_id};
}

LanguageDetection no_answer() { return LanguageDetection{"none", std::nullopt}; }

// The first bytes of the file, read once when a step first needs them and shared by the
// steps after it: none when the file cannot be read (a FIFO or device in its place is
// refused without blocking). A caller that has already read the file hands its bytes over
// instead, and the file is not opened again.
class FileHead {
 public:
  explicit FileHead(const fs::path& path) : path_(path) {}
  FileHead(const fs::path& path, std::string_view contents)
      : path_(path), read_(true), bytes_(contents.substr(0, kHeadBytes)) {}

  const std::optional<std::string_view>& bytes() {
    if (!read_) {
      read_ = true;
      if (!read_file_head(path_.native(), kHeadBytes, owned_)) bytes_ = std::string_view(owned_);
    }
    return bytes_;
  }

 private:
  const fs::path& path_;
  bool read_ = false;
  std::string owned_;
  std::optional<std::string_view> bytes_;
};

bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Lines split at line feeds, a carriage return that ends a line dropped; a final line
// feed does not start an empty last line.
template <class F>
void for_each_line(std::string_view text, F&& visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? text.substr(pos) : text.substr(pos, nl - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!visit(line)) return;
    if (nl == std::string_view::npos) return;
    pos = nl + 1;
  }
}

// Built with appends: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
std::string dotted_extension(std::string_view extension) {
  std::string out;
  out.reserve(extension.size() + 1);
  out.push_back('.');
  out.append(extension);
  return out;
}

std::string quoted(std::string_view key) {
  std::string out;
  out.reserve(key.size() + 2);
  out.push_back('"');
  out.append(key);
  out.push_back('"');
  return out;
}

std::string_view drop_leading_quotes(std::string_view text) {
  while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
  return text;
}

// Stem and extension of a file name: the extension is the text after the last dot unless
// that dot is the first character.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};

NameParts split_file_name(std::string_view name) {
  if (name == "..") return {name, std::nullopt};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The extension of the path's file name without its dot: none when the name has no dot
// after its first character, for "..", and when the extension is not valid UTF-8.
std::optional<std::string_view> file_extension(const fs::path& path) {
  const std::string& native = path.native();
  // The file name is the last component; a path ending in a separator has none.
  if (native.empty() || native.back() == '/') return std::nullopt;
  const std::size_t slash = native.rfind('/');
  const std::string_view name = std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  const std::optional<std::string_view> ext = split_file_name(name).extension;
  if (!ext || !is_valid_utf8(*ext)) return std::nullopt;
  return ext;
}

// The plugin whose shebang names hold `interpreter`, as a detection; none when no plugin has it.
std::optional<LanguageDetection> plugin_of_interpreter(const PluginRegistry& registry, std::string_view interpreter) {
  for (const LanguagePlugin* plugin : registry) {
    for (std::string_view name : plugin->shebangs()) {
      if (name == interpreter) return answer("shebang:" + std::string(name), plugin->id());
    }
  }
  return std::nullopt;
}

// Step 1: a shebang line that names an interpreter of some plugin. A versioned command that
// names none ("python3.11", "lua5.4", "node18") is tried again without its trailing run of
// digits and dots.
std::optional<LanguageDetection> detect_by_shebang(const PluginRegistry& registry, FileHead& file) {
  const std::optional<std::string_view>& head = file.bytes();
  if (!head || head->size() < 2 || head->compare(0, 2, "#!") != 0) return std::nullopt;
  std::string_view line = head->substr(0, kShebangReadBytes);
  if (const std::size_t nl = line.find('\n'); nl != std::string_view::npos) line = line.substr(0, nl);
  if (!is_valid_utf8(line)) return std::nullopt;
  const std::optional<std::string_view> interpreter = shebang_interpreter(line);
  if (!interpreter) return std::nullopt;
  if (auto found = plugin_of_interpreter(registry, *interpreter)) return found;
  std::string_view unversioned = *interpreter;
  while (!unversioned.empty() && (unversioned.back() == '.' || (unversioned.back() >= '0' && unversioned.back() <= '9'))) {
    unversioned.remove_suffix(1);
  }
  if (unversioned.empty() || unversioned.size() == interpreter->size()) return std::nullopt;
  return plugin_of_interpreter(registry, unversioned);
}

// Step 2: an OpenAPI, Swagger or AsyncAPI marker in the head of a YAML or JSON file.
LanguageDetection detect_api_document(FileHead& file) {
  const std::optional<std::string_view>& head = file.bytes();
  if (!head) return no_answer();
  const std::string text = to_lossy_text(head->substr(0, kDocumentReadBytes));

  const ApiDocumentMarker* found = nullptr;
  std::size_t lines_seen = 0;
  for_each_line(text, [&](std::string_view line) {
    if (lines_seen++ >= kDocumentMaxLines) return false;
    const std::string_view key_text = drop_leading_quotes(trim_start_white_space(line));
    for (const ApiDocumentMarker& marker : kApiDocumentMarkers) {
      if (!key_text.starts_with(marker.key)) continue;
      const std::string_view after = trim_start_white_space(drop_leading_quotes(key_text.substr(marker.key.size())));
      if (after.starts_with(':')) {
        found = &marker;
        return false;
      }
    }
    return true;
  });

  if (found == nullptr && trim_start_white_space(text).starts_with('{')) {
    // A JSON document on few lines: look for a quoted key near the start.
    std::size_t cut = std::min(text.size(), kDocumentJsonPrefixBytes);
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::string_view prefix = std::string_view(text).substr(0, cut);
    for (const ApiDocumentMarker& marker : kApiDocumentMarkers) {
      if (prefix.find(quoted(marker.key)) != std::string_view::npos) {
        found = &marker;
        break;
      }
    }
  }
  if (found == nullptr) return no_answer();
  return answer("content:" + std::string(found->plugin_id), found->plugin_id);
}

LanguageDetection header_answer(const fs::path& path, FileHead& file, NeighbourProbes* probes);

// Steps 3 and 4: the first plugin listing the dotted extension.
std::optional<LanguageDetection> detect_by_extension(const PluginRegistry& registry, const fs::path& path,
                                                     FileHead& file, NeighbourProbes* probes,
                                                     const std::string& dotted) {
  for (const LanguagePlugin* plugin : registry) {
    for (std::string_view ext : plugin->extensions()) {
      if (ext != dotted) continue;
      if (dotted == ".h") return header_answer(path, file, probes);
      return answer("extension:" + dotted, plugin->id());
    }
  }
  return std::nullopt;
}

// The header's text with comments and string or character literals taken out (line feeds
// kept). Sets `raw_string` and stops when a C++ raw string literal opens.
std::string strip_comments_and_literals(std::string_view text, bool& raw_string) {
  std::string out;
  out.reserve(text.size());
  bool last_was_word = false;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const std::size_t nl = text.find('\n', i);
      i = nl == std::string_view::npos ? n : nl;  // the line feed itself is kept
      last_was_word = false;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t stop = close == std::string_view::npos ? n : close;
      for (std::size_t k = i + 2; k < stop; ++k) {
        if (text[k] == '\n') out.push_back('\n');
      }
      i = close == std::string_view::npos ? n : close + 2;
      last_was_word = false;
    } else if (c == '"' || c == '\'') {
      out.push_back(' ');
      ++i;
      while (i < n) {
        const char d = text[i];
        if (d == '\\') {
          i += 2;
        } else if (d == '\n') {
          break;  // the line feed ends the literal and is copied next round
        } else if (d == c) {
          ++i;
          break;
        } else {
          ++i;
        }
      }
      if (i > n) i = n;
      last_was_word = false;
    } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' && !last_was_word) {
      raw_string = true;
      return out;
    } else {
      out.push_back(c);
      last_was_word = is_word_byte(static_cast<unsigned char>(c));
      ++i;
    }
  }
  return out;
}

bool is_cpp_standard_header(std::string_view name) {
  return std::binary_search(kCppStandardHeaders.begin(), kCppStandardHeaders.end(), name);
}

// `keyword` at the start of `line`, followed by a non-word character; returns the rest
// after the keyword, or none.
std::optional<std::string_view> keyword_then_non_word(std::string_view line, std::string_view keyword) {
  if (!line.starts_with(keyword) || line.size() == keyword.size()) return std::nullopt;
  if (is_word_byte(static_cast<unsigned char>(line[keyword.size()]))) return std::nullopt;
  return line.substr(keyword.size());
}

bool line_marks_cpp(std::string_view line) {
  if (line.starts_with("#include")) {
    const std::string_view rest = line.substr(8);
    if (!rest.empty() && is_word_byte(static_cast<unsigned char>(rest.front()))) return false;
    const std::string_view target = trim_start_white_space(rest);
    if (!target.starts_with('<')) return false;
    const std::size_t close = target.find('>', 1);
    if (close == std::string_view::npos) return false;
    const std::string_view name = target.substr(1, close - 1);
    if (name.find("++") != std::string_view::npos) return true;
    const std::size_t slash = name.rfind('/');
    return is_cpp_standard_header(slash == std::string_view::npos ? name : name.substr(slash + 1));
  }
  if (line.starts_with('#')) return false;
  if (line.starts_with("namespace ") || line == "namespace") return true;
  if (const auto rest = keyword_then_non_word(line, "template"); rest && trim_start_white_space(*rest).starts_with('<')) {
    return true;
  }
  if (line.starts_with("enum")) {
    const std::string_view rest = line.substr(4);
    const std::string_view after = trim_start_white_space(rest);
    if (after.size() < rest.size()) {
      for (std::string_view kw : {std::string_view("class"), std::string_view("struct")}) {
        if (after.starts_with(kw) &&
            (after.size() == kw.size() || !is_word_byte(static_cast<unsigned char>(after[kw.size()])))) {
          return true;
        }
      }
    }
  }
  for (std::string_view prefix : {std::string_view("class "), std::string_view("struct ")}) {
    if (!line.starts_with(prefix)) continue;
    std::string_view head = line.substr(prefix.size());
    if (const std::size_t brace = head.find('{'); brace != std::string_view::npos) head = head.substr(0, brace);
    if (contains_whole_word(head, "final")) return true;
    for (std::size_t k = 0; k < head.size(); ++k) {
      if (head[k] != ':') continue;
      const bool colon_before = k > 0 && head[k - 1] == ':';
      const bool colon_after = k + 1 < head.size() && head[k + 1] == ':';
      if (!colon_before && !colon_after) return true;
    }
  }
  for (std::string_view kw : {std::string_view("public"), std::string_view("private"), std::string_view("protected")}) {
    if (const auto rest = keyword_then_non_word(line, kw); rest && trim_start_white_space(*rest).starts_with(':')) return true;
  }
  if (line.starts_with("using ")) return true;
  return contains_whole_word(line, "constexpr") || contains_whole_word(line, "noexcept") ||
         line.find("::") != std::string_view::npos;
}

bool header_content_is_cpp(FileHead& file) {
  const std::optional<std::string_view>& head = file.bytes();
  if (!head) return false;
  bool raw_string = false;
  const std::string stripped =
      strip_comments_and_literals(to_lossy_text(head->substr(0, kHeaderReadBytes)), raw_string);
  if (raw_string) return true;
  bool cpp = false;
  for_each_line(stripped, [&](std::string_view line) {
    line = trim_white_space(line);
    if (!line.empty() && line_marks_cpp(line)) {
      cpp = true;
      return false;
    }
    return true;
  });
  return cpp;
}

bool has_cpp_sibling(const fs::path& path, NeighbourProbes* probes) {
  const std::string name = path.filename().native();
  if (name.empty()) return false;
  const std::string_view stem = split_file_name(name).stem;
  const fs::path dir = path.parent_path();
  if (dir.empty()) return false;
  // A sibling shares the stem and has one of the extensions (which hold no dot), so it is
  // looked up by name: one listing per directory, one look-up per extension.
  NeighbourProbes own;
  NeighbourProbes& memo = probes != nullptr ? *probes : own;
  std::string sibling(stem);
  for (std::string_view ext : kCppSiblingExtensions) {
    sibling.resize(stem.size());
    sibling.append(ext);
    if (memo.directory_has(dir.native(), sibling)) return true;
  }
  return false;
}

LanguageDetection header_answer(const fs::path& path, FileHead& file, NeighbourProbes* probes) {
  if (header_content_is_cpp(file)) return answer("header-content:cpp", "cpp");
  if (has_cpp_sibling(path, probes)) return answer("header-heuristic:cpp", "cpp");
  return answer("header-heuristic:c", "c");
}

}  // namespace

std::optional<std::string_view> shebang_interpreter(std::string_view first_line) {
  if (!first_line.starts_with("#!") || first_line.starts_with("#![")) return std::nullopt;
  std::string_view rest = first_line.substr(2);

  // Whitespace-separated words of the rest of the line.
  auto next_word = [&rest]() -> std::optional<std::string_view> {
    rest = trim_start_white_space(rest);
    if (rest.empty()) return std::nullopt;
    std::size_t pos = 0;
    while (pos < rest.size()) {
      std::size_t next = pos;
      const std::int32_t cp = decode_utf8(rest, next);
      if (cp >= 0 && is_white_space(cp)) break;
      pos = next;
    }
    const std::string_view word = rest.substr(0, pos);
    rest = rest.substr(pos);
    return word;
  };
  auto basename = [](std::string_view word) {
    const std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
  };

  const std::optional<std::string_view> command = next_word();
  if (!command) return std::nullopt;
  const std::string_view program = basename(*command);
  if (program != "env") return program.empty() ? std::nullopt : std::optional(program);

  // env [OPTION]... [NAME=VALUE]... COMMAND: options that take a separate value skip it.
  while (const std::optional<std::string_view> word = next_word()) {
    if (word->starts_with('-')) {
      if (*word == "-u" || *word == "-C" || *word == "--unset" || *word == "--chdir") next_word();
      continue;
    }
    if (word->find('=') != std::string_view::npos) continue;
    const std::string_view interpreter = basename(*word);
    return interpreter.empty() ? std::nullopt : std::optional(interpreter);
  }
  return std::nullopt;
}

namespace {

LanguageDetection detect_with_head(const PluginRegistry& registry, const fs::path& path, FileHead& file,
                                   NeighbourProbes* probes) {
  if (std::optional<LanguageDetection> by_shebang = detect_by_shebang(registry, file)) return std::move(*by_shebang);

  const std::optional<std::string_view> ext = file_extension(path);
  if (!ext) return no_answer();
  const std::string dotted = dotted_extension(*ext);
  const std::string lowered = ascii_lower(dotted);

  if (lowered == ".yaml" || lowered == ".yml" || lowered == ".json") return detect_api_document(file);

  if (std::optional<LanguageDetection> exact = detect_by_extension(registry, path, file, probes, dotted)) {
    return std::move(*exact);
  }
  if (std::optional<LanguageDetection> lower = detect_by_extension(registry, path, file, probes, lowered)) {
    return std::move(*lower);
  }
  return no_answer();
}

}  // namespace

LanguageDetection detect_language(const PluginRegistry& registry, const fs::path& path, NeighbourProbes* probes) {
  FileHead file(path);
  return detect_with_head(registry, path, file, probes);
}

LanguageDetection detect_language_of_contents(const PluginRegistry& registry, const fs::path& path,
                                              std::string_view contents, NeighbourProbes* probes) {
  FileHead file(path, contents);
  return detect_with_head(registry, path, file, probes);
}

LanguageDetection header_is_cpp(const fs::path& path, NeighbourProbes* probes) {
  FileHead file(path);
  return header_answer(path, file, probes);
}

bool contains_whole_word(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t pos = text.find(word); pos != std::string_view::npos; pos = text.find(word, pos + 1)) {
    const bool start_ok = pos == 0 || !is_word_byte(static_cast<unsigned char>(text[pos - 1]));
    const std::size_t end = pos + word.size();
    const bool end_ok = end == text.size() || !is_word_byte(static_cast<unsigned char>(text[end]));
    if (start_ok && end_ok) return true;
  }
  return false;
}

}  // namespace qov
