// The ignore files that apply to one walk, kept as a stack of directory levels: the
// directories above the walk root, then one level per directory of the tree, each linked to
// the level of its parent. Every entry is decided against the chain of levels from its own
// directory up.
//
// Which files exist where:
// - ".qovignore" and ".ignore": in every directory, the root's ancestors included.
// - ".gitignore": only inside a repository (a directory holding an entry ".git" or ".jj",
//   and everything below it), from the entry's directory up to the nearest repository top,
//   which may lie above the walk root. A repository nested in the tree starts afresh: the
//   outer repository's files do not reach into it.
// - The repository's "info/exclude" (of the nearest repository top with a ".git").
// - The extra file that the caller names, anchored at the working directory.
// - The user's global excludes file is never read.
//
// Precedence (`IgnoreStack::decide` applies it in this order): the first kind of file, in
// the order extra file, ".qovignore", ".ignore", ".gitignore", "info/exclude", that has any
// pattern matching the entry decides. Within one kind, the deepest directory whose file
// matches decides; within one file, the last matching line. So the files the user keeps for
// this system, and the file named for this run, can re-include what git ignores. The walk
// root and the directories above it are never themselves excluded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "walk/ignore_pattern.hpp"

namespace qov {

enum class IgnoreSource : std::uint8_t { ExtraFile, Qovignore, Ignore, Gitignore, GitExclude };

// Where a decision came from. The pointers stay valid as long as the level holding the file.
struct IgnoreVerdict {
  bool ignored = false;  // false: a "!" line re-included the entry
  IgnoreSource source = IgnoreSource::Gitignore;
  const IgnoreFile* file = nullptr;
  const IgnorePattern* pattern = nullptr;
};

// The ignore-related names one directory listing holds.
struct DirMarkers {
  bool qovignore = false;
  bool ignore = false;
  bool gitignore = false;
  bool git = false;  // an entry ".git" of any type
  bool jj = false;   // an entry ".jj" of any type
};

// The ignore files of one directory.
struct DirIgnoreFiles {
  std::unique_ptr<IgnoreFile> qovignore;
  std::unique_ptr<IgnoreFile> ignore;
  std::unique_ptr<IgnoreFile> gitignore;
  std::unique_ptr<IgnoreFile> git_exclude;
  bool repo_top = false;
};

// An ignore file that exists but could not be read.
struct IgnoreReadError {
  std::string path;
  std::string message;  // the operating system's message
};

// Reads one ignore file. None when nothing of that name exists, or when it is not a regular
// file (a FIFO or device of that name is never opened). Links are followed.
Result<std::optional<IgnoreFile>> load_ignore_file(const std::string& path);

// The "info/exclude" path of the repository whose ".git" entry lies in `dir`: inside a
// ".git" directory, or, for a ".git" file ("gitdir: …"), inside the directory it names (its
// common directory for a linked worktree). None when there is none to read.
std::optional<std::string> git_exclude_path(const std::string& dir);

// Reads the ignore files of a directory of the tree. Unreadable files are dropped: the tree's
// own ignore files never stop or mark a walk. `parent_in_repo` says whether the directory's
// parent level lies inside a repository.
DirIgnoreFiles read_dir_ignore_files(const std::string& dir, const DirMarkers& markers, bool parent_in_repo);

// One directory's level of the stack: its ignore files and a link to the level above. A level
// never changes once made, so the directories of one walk can be worked on by several
// threads, each deciding against its own chain of levels.
class IgnoreLevel {
 public:
  // Whether this directory lies inside a repository.
  bool in_repository() const { return in_repo_; }

 private:
  friend class IgnoreStack;
  DirIgnoreFiles files_;
  const IgnoreLevel* parent_ = nullptr;
  const IgnoreLevel* marked_ = nullptr;  // the nearest level, from this one up, with a file or a repository top
  bool in_repo_ = false;
  bool above_root_ = false;
  std::size_t base_offset_ = 0;  // tree levels: where the path below this directory starts
  std::string prefix_;           // levels above the root: the root's path below this directory, with "/"
};

// The ignore files of one walk root: the levels above the root, the extra file, and the
// decision over a chain of levels. Set up once on one thread; afterwards every member is
// const and may be called from several threads.
class IgnoreStack {
 public:
  // Sets up the levels above the walk root and the extra file. `root` is the root as the
  // caller wrote it, `canonical_root` its canonical absolute form. Returns the ignore files
  // above the root that exist but could not be read, in the order met. A missing or
  // unreadable extra file, or an unknown working directory, leaves the extra file out.
  std::vector<IgnoreReadError> open_root(const std::string& root, const std::string& canonical_root,
                                         const std::optional<std::string>& extra_file);

  // The deepest level above the root (null when there is none): the parent of the root's level.
  const IgnoreLevel* above_root() const { return above_.empty() ? nullptr : above_.back().get(); }

  // The level of a directory of the tree, whose parent directory has the level `parent`;
  // `below_root` is its path below the walk root ("" for the root). The caller owns it and
  // keeps it alive as long as levels below it and verdicts from it are in use.
  std::unique_ptr<IgnoreLevel> make_level(const IgnoreLevel* parent, DirIgnoreFiles files,
                                          std::string_view below_root) const;

  // Decides an entry of the directory whose level is `level`. `below_root`: the entry's path
  // below the walk root, components joined by "/". None when no ignore file has a say.
  std::optional<IgnoreVerdict> decide(const IgnoreLevel* level, std::string_view below_root, bool is_dir) const;

 private:
  std::unique_ptr<IgnoreLevel> link(std::unique_ptr<IgnoreLevel> level, const IgnoreLevel* parent) const;
  IgnoreSubject subject_for(const IgnoreLevel& level, std::string_view below_root, std::string_view basename,
                            bool is_dir, std::string& scratch) const;

  std::vector<std::unique_ptr<IgnoreLevel>> above_;  // farthest first
  std::unique_ptr<IgnoreFile> extra_;
  std::optional<std::string> extra_prefix_;  // the root's path below the working directory, with "/"
};

}  // namespace qov
