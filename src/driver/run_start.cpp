#include "driver/run_start.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/file_read.hpp"
#include "core/os_error.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr const char* kConfigName = "qov-deadcode.toml";

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only a regular file (links followed) is a configuration file. A FIFO of that name in a
// shared directory such as /tmp would block every run below it, and a link to a device
// would be read without end; such entries are passed over and the search goes on.
bool is_config_candidate(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::optional<std::string> working_directory() {
  std::string buf(PATH_MAX, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return std::nullopt;
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// The parent directory of a path, as text: "" for a bare name, none for a root or "".
std::optional<std::string> parent_of(const std::string& path) {
  const auto comps = path_components(path);
  if (comps.empty()) return std::nullopt;
  if (comps.size() == 1) {
    if (comps[0].kind == ComponentKind::Root) return std::nullopt;
    return std::string();
  }
  return path.substr(0, comps[comps.size() - 2].end);
}

std::string join(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The whole configuration as text: only a regular file, read no further than the size
// limit of every user file.
Result<std::string> read_utf8_file(const std::string& path) {
  std::string text;
  if (const auto failed = read_whole_file(path, kMaxUserFileBytes, text)) {
    return Error(failed->cause()).wrap("reading " + path);
  }
  if (!is_valid_utf8(text)) return Error("stream did not contain valid UTF-8").wrap("reading " + path);
  return text;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

}  // namespace

std::optional<std::string> find_deadcode_config(const std::string& start) {
  std::optional<std::string> dir = start;
  while (dir) {
    const std::string candidate = join(*dir, kConfigName);
    if (is_config_candidate(candidate.c_str())) return candidate;
    dir = parent_of(*dir);
    if (dir && dir->empty()) dir.reset();  // a relative chain ends at its first component
  }
  return std::nullopt;
}

Result<RunStart> start_run(const AnalysisOptions& options) {
  if (options.paths.empty()) return Error("no input paths given");
  for (const auto& p : options.paths) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) continue;
    const int err = errno;
    // Nothing there (a dangling link included): the path does not exist. Any other failure
    // (a loop of links, a name too long, a directory on the way that may not be searched)
    // is a path that may well exist but cannot be reached: say why.
    if (err == ENOENT || err == ENOTDIR) return Error("input path does not exist: " + to_lossy_text(p));
    return Error(os_error_text(err)).wrap("input path cannot be reached: " + to_lossy_text(p));
  }

  RunStart start;
  start.effective = options;
  if (options.dead_code) {
    start.effective.include_external = false;
    start.effective.include_stdlib = false;
    start.effective.dynamic_dispatch = true;
    start.effective.reference_edges = true;
    start.dead_code_mode = true;
  }

  std::optional<std::string> path;
  if (options.roots) {
    path = *options.roots;
  } else {
    const auto cwd = working_directory();
    for (const auto& input : options.paths) {
      std::optional<std::string> dir;
      if (is_directory(input)) {
        dir = input;
      } else {
        dir = parent_of(input);
      }
      if (!dir) continue;  // a path with no parent ends its search
      if (dir->empty()) {
        // A bare file name: its start directory, the empty path, cannot be canonicalized;
        // only the working directory itself is tested here, the directories above it are
        // reached by the working-directory search below.
        if (is_config_candidate(kConfigName)) {
          path = kConfigName;
          break;
        }
        continue;
      }
      std::string from = *dir;
      if (auto c = canonical(from)) from = *c;
      if ((path = find_deadcode_config(from))) break;
    }
    if (!path && cwd) path = find_deadcode_config(*cwd);
  }

  if (path) {
    auto text = read_utf8_file(*path);
    if (!text) return std::move(text).error();
    auto config = parse_deadcode_config(text.value());
    if (!config) {
      return std::move(config).error().wrap("parsing dead-code configuration").wrap("in " + to_lossy_text(*path));
    }
    start.config = std::move(config).value();
    start.config_path = path;
  }
  for (const auto& rule : start.config.framework) {
    for (const auto& r : rule.registrars) start.user_registrar_names.insert(ascii_lower(r));
  }
  return start;
}

}  // namespace qov
