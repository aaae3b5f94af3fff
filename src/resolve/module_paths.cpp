/*
 * Turns an import text into an analysed file by comparing path strings, then adds that file's
 * names to the importer's table and recurses through its includes. The target search tries the
 * text joined to the importer's directory first, then falls back to files of the same name whose
 * trailing components match. The walk is depth first, and the visited map shared by the whole
 * recursion ends cycles while still letting a file be expanded again when it is reached with more
 * depth left.
 */
#include "resolve/module_paths.hpp"

#include <algorithm>
#include <array>

#include "core/paths.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

// Each prefix keeps its trailing slash so that it matches a whole directory name: "os/" does not
// catch "oslib/x.h".
constexpr std::array<std::string_view, 15> kSystemDirectoryPrefixes = {
    "sys/", "asm/", "bits/", "linux/", "asm-generic/", "netinet/", "arpa/", "net/",
    "mach/", "mach-o/", "gnu/", "machine/", "libkern/", "os/", "xlocale/"};

// The array size is written out, so adding a header means raising it too, or the initializer no
// longer compiles.
constexpr std::array<std::string_view, 115> kStandardHeaders = {
    // C standard
    "assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "iso646.h", "limits.h",
    "locale.h", "math.h", "setjmp.h", "signal.h", "stdalign.h", "stdarg.h", "stdatomic.h", "stdbit.h", "stdbool.h",
    "stdckdint.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "stdnoreturn.h", "string.h", "tgmath.h",
    "threads.h", "time.h", "uchar.h", "wchar.h", "wctype.h",
    // POSIX and Unix system
    "aio.h", "alloca.h", "cpio.h", "dirent.h", "dlfcn.h", "endian.h", "err.h", "execinfo.h", "fcntl.h",
    "features.h", "fmtmsg.h", "fnmatch.h", "ftw.h", "getopt.h", "glob.h", "grp.h", "iconv.h", "ifaddrs.h",
    "langinfo.h", "libgen.h", "libintl.h", "link.h", "malloc.h", "memory.h", "monetary.h", "mqueue.h", "ndbm.h",
    "netdb.h", "nl_types.h", "paths.h", "poll.h", "pthread.h", "pwd.h", "regex.h", "sched.h", "search.h",
    "semaphore.h", "spawn.h", "strings.h", "stropts.h", "syslog.h", "tar.h", "termios.h", "ucontext.h", "ulimit.h",
    "unistd.h", "utime.h", "utmp.h", "utmpx.h", "wordexp.h", "elf.h", "byteswap.h", "error.h", "sysexits.h",
    // Windows
    "windows.h", "winsock.h", "winsock2.h", "ws2tcpip.h", "windef.h", "winbase.h", "winuser.h", "winnt.h",
    "winerror.h", "tchar.h", "io.h", "process.h", "direct.h", "conio.h", "shlobj.h", "shellapi.h", "objbase.h",
    // compiler intrinsics
    "intrin.h", "crtdbg.h", "immintrin.h", "emmintrin.h", "xmmintrin.h", "pmmintrin.h", "tmmintrin.h",
    "smmintrin.h", "nmmintrin.h", "wmmintrin.h", "x86intrin.h", "arm_neon.h", "cpuid.h"};

// Only whole pieces between separators count: "a/../b.h" is true, "lib..old/b.h" is false.
// Backslashes separate as well as slashes.
bool has_dot_components(std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find_first_of("/\\", start);
    const std::string_view piece = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (piece == "." || piece == "..") return true;
    if (at == std::string_view::npos) return false;
    start = at + 1;
  }
}

// The directory part of a path: everything before its last component ("" for a bare name).
std::string_view parent_of(std::string_view path) {
  const std::vector<PathComponent> components = path_components(path);
  if (components.size() < 2) return {};
  // Cuts after the second-to-last component, so "src/net/tcp.c" gives "src/net". The result is a
  // view into `path`.
  return path.substr(0, components[components.size() - 2].end);
}

// The key of `path` (as `path_key` makes it) with "." components dropped and each ".."
// taking away the name before it, when there is one.
std::string normalized_key(std::string_view path) {
  std::vector<PathComponent> kept;
  for (const PathComponent& c : path_components(path)) {
    if (c.kind == ComponentKind::CurDir) continue;
    // A ".." with no name before it stays: "a/b/../c.h" becomes "a/c.h/", while "../c.h" keeps its
    // "..", and a second ".." cannot cancel the first.
    if (c.kind == ComponentKind::ParentDir && !kept.empty() && kept.back().kind == ComponentKind::Normal) {
      kept.pop_back();
      continue;
    }
    kept.push_back(c);
  }
  std::string key;  // in the form of `path_key`
  for (const PathComponent& c : kept) {
    if (c.kind == ComponentKind::Root) {
      key += '/';
      continue;
    }
    key += c.text;
    key += '/';
  }
  return key;
}

bool same_component(const PathComponent& a, const PathComponent& b) {
  // Text matters for ordinary names only; other components are equal when their kinds are.
  return a.kind == b.kind && (a.kind != ComponentKind::Normal || a.text == b.text);
}

// Whether `path` ends with the components of `suffix` (none of them: false).
bool ends_with_components(std::string_view path, const std::vector<PathComponent>& suffix) {
  const std::vector<PathComponent> whole = path_components(path);
  if (suffix.empty() || suffix.size() > whole.size()) return false;
  // Lines the suffix up with the end of the path. Whole components are compared, so "net/tcp.h"
  // matches "src/net/tcp.h" at offset 1 but not "src/subnet/tcp.h".
  const std::size_t offset = whole.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (!same_component(whole[offset + i], suffix[i])) return false;
  }
  return true;
}

const FileExtraction* find_target(std::string_view text, const FileExtraction& importer, const CrossFileIndex& index) {
  const bool dots = has_dot_components(text);
  std::string candidate;
  const std::string_view base = parent_of(importer.path);
  if (text.starts_with('/') || base.empty()) {
    candidate = text;
  } else {
    candidate = std::string(base);
    if (!candidate.ends_with('/')) candidate += '/';
    candidate += text;
  }
  if (!index.file_by_path.empty()) {
    // The key must have the same form as the index's keys, so both branches end in the `path_key`
    // form; the normalizing one runs only when there are dot components to fold.
    const std::string key = dots ? normalized_key(candidate) : path_key(candidate);
    if (const auto* hit = map_get_by_name(index.file_by_path, key)) return *hit;
  }
  const auto name = path_file_name(text);
  if (!name) return nullptr;
  const auto* same_name = map_get_by_name(index.files_by_name, *name);
  if (same_name == nullptr) return nullptr;
  std::vector<PathComponent> suffix = path_components(text);
  // Only the leading dot components go: "../inc/a.h" is searched as "inc/a.h", but a ".." after a
  // name stays and must match literally. A text of dots alone leaves an empty suffix, which
  // matches nothing.
  if (dots) {
    const auto first_name = std::find_if(suffix.begin(), suffix.end(), [](const PathComponent& c) {
      return c.kind != ComponentKind::CurDir && c.kind != ComponentKind::ParentDir;
    });
    suffix.erase(suffix.begin(), first_name);
  }
  // With several matches the first in the index's list wins, so the order of that list decides the
  // result.
  for (const FileExtraction* f : *same_name) {
    if (ends_with_components(f->path, suffix)) return f;
  }
  return nullptr;
}

}  // namespace

void resolve_module_path(std::string_view text, const FileExtraction& importer, const CrossFileIndex& index,
                         ImportedNames& imported_names, VisitedFiles& visited, std::uint8_t depth) {
  // With `depth` 1 the target's own names are still added, but the calls for its includes arrive
  // here with 0 and stop.
  if (depth == 0) return;
  const FileExtraction* target = find_target(text, importer, index);
  if (target == nullptr) return;
  auto [seen, fresh] = visited.try_emplace(target->file, depth);
  if (!fresh) {
    // An earlier visit with less depth may have cut off nested includes, so a deeper one repeats
    // the work: a file seen with 2 left is expanded again at 5, then skipped at 3. The recorded
    // depth is raised before recursing, so an include cycle comes back with less and ends here.
    if (seen->second >= depth) return;
    seen->second = depth;
  }
  for (const ExtractedCallable& c : target->callables) imported_names[c.name].push_back(c.qualified_name);
  // A header's prototypes were folded into their definitions: what it declared still
  // names them for every file that includes it.
  linked_declarations(*target, imported_names);
  for (const ImportFact& fact : target->imports) {
    const std::string_view t = trim_white_space(fact.target);
    if (fact.kind == "include" || (fact.kind == "system-include" && !is_c_standard_header(t))) {
      // The included file becomes the importer, so nested includes are looked up from its
      // directory rather than from that of the file that started the walk.
      resolve_module_path(t, *target, index, imported_names, visited, static_cast<std::uint8_t>(depth - 1));
    }
  }
}

void linked_declarations(const FileExtraction& file, ImportedNames& imported_names) {
  for (const DeclarationLink& link : file.declaration_links) {
    std::vector<std::string_view>& names = imported_names[link.name];
    // The list may already hold names from callables or other files, so the search covers those
    // too and keeps insertion order.
    if (std::find(names.begin(), names.end(), link.qualified_name) == names.end()) names.push_back(link.qualified_name);
  }
}

bool is_c_standard_header(std::string_view target) {
  std::string_view t = trim_white_space(target);
  while (!t.empty() && (t.front() == '<' || t.front() == '>')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '<' || t.back() == '>')) t.remove_suffix(1);
  const std::size_t slash = t.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? t : t.substr(slash + 1);
  // Extensionless names such as "<vector>" count as standard here, and so does an empty target.
  if (last.find('.') == std::string_view::npos) return true;
  for (std::string_view prefix : kSystemDirectoryPrefixes) {
    if (t.starts_with(prefix)) return true;
  }
  // The whole remaining text is compared, not its last piece: "stdio.h" is standard, while
  // "mylib/stdio.h" is not and gets followed.
  return std::find(kStandardHeaders.begin(), kStandardHeaders.end(), t) != kStandardHeaders.end();
}

}  // namespace qov
