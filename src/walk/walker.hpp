// File discovery: turns the input roots of one analysis into the ordered list of files to
// analyse, each with its size, and the list of files passed over, each with its reason.
//
// Each root is walked depth-first on the calling thread, every directory's entries in
// `walk_path_order`, a directory's contents right after it. Hidden names are walked like any
// other; symbolic links inside the tree are never followed (a root that is a link is entered
// through it); FIFOs, sockets and devices are never opened. Ignore files (see
// walk/ignore_stack.hpp) remove entries without any record, and an excluded directory is not
// entered. Files below a directory with one of `kBuiltinSkipNames` are recorded as `builtin`
// skips without being read; every other file goes through `classify_file`.
//
// Listing directories and reading the heads of files is the bulk of the work, so directories
// are worked on in parallel: by the calling thread and, when the tree has subdirectories, by
// helper threads started for the walk (as many threads in all as the current task arena
// allows) that end with it. The records are put together in walk order afterwards, so the
// output and the error returned are those of a one-by-one walk.
//
// This is the subsystem's public header.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"  // walk_path_order
#include "walk/classify.hpp"

namespace qov {

struct WalkOptions {
  std::optional<std::uint64_t> max_file_size;  // handed to `classify_file`; the driver sets 25 MiB
  std::vector<std::string> roots;              // the input paths, in the caller's order
  std::optional<std::string> ignore_file;      // one more ignore file, anchored at the working directory
  bool skip_minified = false;                  // handed to `classify_file`
};

struct WalkedFile {
  std::string path;  // the root as written, then the components below it joined by "/"
  std::uint64_t size_bytes = 0;
};

struct SkippedFile {
  SkipReason reason;
  std::string path;
};

// An input path that reached files an earlier input path had already reached (the same
// tree given twice, or a tree and a directory inside it): those files are kept once, under
// the path of the first root that reached them.
struct RepeatedRoot {
  std::string root;          // the later input path, as written
  std::string earlier_root;  // the first input path that reached one of its files
  std::uint64_t files = 0;   // entries (kept or skipped) it reached again and that were dropped
};

// Both lists in walk order: roots in the given order, each root depth-first. Not sorted
// again. A file that several roots reach (compared by its real location) is listed once,
// under the first of them; `repeated` says which roots overlapped.
struct WalkResult {
  std::vector<WalkedFile> files;
  std::vector<SkippedFile> skipped;
  std::vector<RepeatedRoot> repeated;
};

// The directory names below which every file is a `builtin` skip. Compared exactly.
inline constexpr std::array<std::string_view, 16> kBuiltinSkipNames = {
    "bin",  "obj",    "venv",   "dist",   "build", ".git",    ".venv",       ".next",
    ".nuxt", "vendor", "target", ".cargo", ".gradle", "__pycache__", "node_modules", "site-packages"};

// A problem the walker met and recorded instead of failing: an ignore file above the root
// it could not read. (A directory it could not list or enter is an `unreadable-directory`
// skip; a file it could not stat, open or read is a `parse-error` skip naming the failure.)
struct WalkerError {
  std::optional<std::string> path;  // what it concerns, when known
  std::string message;              // becomes the `parse-error` detail
};

// Walks every root, in order, after checking that all of them resolve: the first root that
// does not ends the call with "canonicalizing input path {}" before anything is walked. Once
// the roots resolve, nothing on the way fails the walk: a file that cannot be stat'ed, opened
// or read, or that vanished or changed kind since its directory was listed, is recorded as a
// skip with its reason, and so is a directory that cannot be listed or entered. The result
// belongs to the caller. Reads only the file system
// and the working directory; takes no locks; several walks may run at once.
Result<WalkResult> walk_roots(const WalkOptions& options);

// The root's canonical absolute form (links followed), or "canonicalizing input path {}"
// with the root's display text and the operating system's message as cause.
Result<std::string> canonicalize_input_path(const std::string& root);

// Appends the kept and skipped files of one root to `result`. A root that is a regular file
// (links followed) is classified alone; anything else is walked as a directory. Returns an
// error only for a failure of the walk itself, never for one file or directory.
Status walk_one_root(const std::string& root, const WalkOptions& options, WalkResult& result);

// `builtin` with the first component of `path_below_root` that is a built-in name, or none.
// Only the part below the input root is tested, so a project that itself lives under a
// directory called build or target is still analysed; the file's own name counts.
std::optional<SkipReason> builtin_skip_component(std::string_view path_below_root);

// Appends the file with its current length, or fails with "stat {}".
Status push_walked_file(const std::string& path, WalkResult& result);

// The path a walker error names, if any.
std::optional<std::string> walker_error_path(const WalkerError& error);

}  // namespace qov
