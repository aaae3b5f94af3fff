/*
 * Decides whether a path is ignored, by layering an extra pattern file, per-directory ignore files
 * and git's exclude file. Opening a root loads the extra file and builds a chain of levels for the
 * directories above it; further levels are then made for directories from the root down, each
 * linked to its parent. A decision walks that chain upwards through shortcuts that skip levels
 * with nothing to say, trying one kind of file after another, and the first match settles it.
 * Levels point to their parents without owning them, so a parent must outlive its children.
 */
#include "walk/ignore_stack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/file_read.hpp"
#include "core/paths.hpp"
#include "core/os_error.hpp"

namespace qov {
namespace {

// An empty `dir` yields `name` alone, and "/" gains no second slash: "/" and ".git" give "/.git".
std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool entry_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Reads a small regular file whole; none when it is missing or not a regular file.
Result<std::optional<std::string>> read_regular_file(const std::string& path) {
  // An empty file comes back as an empty string, which callers can tell from none. A file over the
  // size limit is an error, not an absent file.
  std::string data;
  if (const auto failed = read_whole_file(path, kMaxUserFileBytes, data)) {
    switch (failed->failure) {
      case ReadFailure::Missing:
      case ReadFailure::NotRegular: return std::optional<std::string>();
      case ReadFailure::Open:
      case ReadFailure::TooLarge:
      case ReadFailure::Read: return Error(failed->cause());
    }
  }
  return std::optional<std::string>(std::move(data));
}

std::string_view trim_line_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// `path` with ".", ".." and repeated separators resolved by text alone.
std::string lexically_normal_absolute(std::string_view path) {
  // A ".." with nothing left to drop is ignored, so "/a/../../b" becomes "/b". The disk is not
  // consulted, so symbolic links stay as written.
  std::vector<std::string_view> parts;
  for (const auto& c : path_components(path)) {
    if (c.kind == ComponentKind::Normal) parts.push_back(c.text);
    else if (c.kind == ComponentKind::ParentDir && !parts.empty()) parts.pop_back();
  }
  std::string out;
  for (const auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

// The part of `path` below directory `dir` ("" when equal), or none. Both absolute.
std::optional<std::string> below_dir(std::string_view dir, std::string_view path) {
  if (path == dir) return std::string();
  // "/" needs its own case: it already ends in the separator that the next test looks for just
  // after `dir`.
  if (dir == "/") return std::string(path.substr(1));
  // The separator test keeps siblings apart: "/a/bc" starts with "/a/b" but is not below it.
  if (path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/') {
    return std::string(path.substr(dir.size() + 1));
  }
  return std::nullopt;
}

// Empty stays empty, so that prefix plus entry path never begins with "/", as
// `IgnoreSubject::relative` requires.
std::string with_slash(std::string rel) {
  if (!rel.empty()) rel += '/';
  return rel;
}

}  // namespace

Result<std::optional<IgnoreFile>> load_ignore_file(const std::string& path) {
  auto text = read_regular_file(path);
  if (!text.ok()) return std::move(text).error();
  if (!text.value()) return std::optional<IgnoreFile>();
  return std::optional<IgnoreFile>(IgnoreFile::parse(*text.value(), path));
}

// Gives the path where the exclude file would be, without checking that it exists; loading a
// missing one simply yields no file. None when `.git` is absent or is a file that names no
// directory.
std::optional<std::string> git_exclude_path(const std::string& dir) {
  const std::string dot_git = join_path(dir, ".git");
  struct stat st {};
  if (::stat(dot_git.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return join_path(dot_git, "info/exclude");
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  auto text = read_regular_file(dot_git);
  if (!text.ok() || !text.value()) return std::nullopt;
  std::string_view first = *text.value();
  first = first.substr(0, first.find('\n'));
  constexpr std::string_view kGitdir = "gitdir: ";
  if (first.substr(0, kGitdir.size()) != kGitdir) return std::nullopt;
  std::string_view target = trim_line_end(first.substr(kGitdir.size()));
  if (target.empty()) return std::nullopt;
  // A relative target counts from `dir`. With `dir` "/r/w" and the target "../m/.git/worktrees/w",
  // `git_dir` is "/r/w/../m/.git/worktrees/w"; a "commondir" of "../.." is then appended to that,
  // and the system resolves the dots when the file is opened.
  std::string git_dir = target[0] == '/' ? std::string(target) : join_path(dir, target);
  // A linked worktree keeps its exclude file in the common directory.
  auto common = read_regular_file(join_path(git_dir, "commondir"));
  if (common.ok() && common.value()) {
    const std::string_view c = trim_line_end(*common.value());
    if (!c.empty()) git_dir = c[0] == '/' ? std::string(c) : join_path(git_dir, c);
  }
  return join_path(git_dir, "info/exclude");
}

// The markers say which names are present, so no open is tried for the others. A file that cannot
// be read counts as absent here, whereas `open_root` reports such errors for the directories above
// the root.
DirIgnoreFiles read_dir_ignore_files(const std::string& dir, const DirMarkers& markers, bool parent_in_repo) {
  DirIgnoreFiles files;
  files.repo_top = markers.git || markers.jj;
  // A ".gitignore" has effect only inside a repository, and a directory that is itself a top
  // counts as inside.
  const bool in_repo = files.repo_top || parent_in_repo;
  auto load = [](const std::string& path) -> std::unique_ptr<IgnoreFile> {
    auto loaded = load_ignore_file(path);
    if (!loaded.ok() || !loaded.value()) return nullptr;
    return std::make_unique<IgnoreFile>(std::move(*loaded.value()));
  };
  if (markers.qovignore) files.qovignore = load(join_path(dir, ".qovignore"));
  if (markers.ignore) files.ignore = load(join_path(dir, ".ignore"));
  if (markers.gitignore && in_repo) files.gitignore = load(join_path(dir, ".gitignore"));
  if (markers.git) {
    if (auto exclude = git_exclude_path(dir)) files.git_exclude = load(*exclude);
  }
  return files;
}

std::vector<IgnoreReadError> IgnoreStack::open_root(const std::string& root, const std::string& canonical_root,
                                                    const std::optional<std::string>& extra_file) {
  std::vector<IgnoreReadError> errors;

  if (extra_file) {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) != nullptr) {
      const std::string cwd(buf);
      auto loaded = load_ignore_file(*extra_file);
      if (loaded.ok() && loaded.value()) {
        extra_ = std::make_unique<IgnoreFile>(std::move(*loaded.value()));
        // The root as written, made absolute by text; failing that, its canonical form.
        const std::string absolute =
            lexically_normal_absolute(!root.empty() && root[0] == '/' ? root : cwd + "/" + root);
        // Patterns of the extra file are anchored at the working directory. With cwd "/w" and root
        // "src", `rel` is "src" and the prefix "src/"; with root "." both are empty. If the root
        // is outside cwd in both forms the prefix stays unset, and `decide` then marks entries as
        // not under the base.
        auto rel = below_dir(cwd, absolute);
        if (!rel) rel = below_dir(cwd, canonical_root);
        if (rel) extra_prefix_ = with_slash(std::move(*rel));
      }
    }
  }

  // The root's ancestors, nearest first.
  std::vector<std::string> ancestors;
  {
    std::string dir = canonical_root;
    // "/a/b" gives "/a", then "/"; the root "/" has no ancestors.
    while (dir.size() > 1) {
      const std::size_t slash = dir.rfind('/');
      dir = slash == 0 ? std::string("/") : dir.substr(0, slash);
      ancestors.push_back(dir);
    }
  }
  // The nearest repository top at or above the root decides how far ".gitignore" files
  // above the root count; when the root is a top itself, none of them does.
  std::size_t git_levels = 0;  // ancestors, nearest first, that lie inside the repository
  const bool root_is_top =
      entry_exists(join_path(canonical_root, ".git")) || entry_exists(join_path(canonical_root, ".jj"));
  if (!root_is_top) {
    for (std::size_t i = 0; i < ancestors.size(); ++i) {
      if (entry_exists(join_path(ancestors[i], ".git")) || entry_exists(join_path(ancestors[i], ".jj"))) {
        // With ancestors "/a/b", "/a", "/" and a ".git" in "/a", this is 2: indexes 0 and 1 are
        // inside the repository and index 1 is its top. Zero means no repository above the root.
        git_levels = i + 1;
        break;
      }
    }
  }

  auto load = [&](const std::string& path) -> std::unique_ptr<IgnoreFile> {
    auto loaded = load_ignore_file(path);
    if (!loaded.ok()) {
      errors.push_back({path, loaded.error().to_line()});
      return nullptr;
    }
    if (!loaded.value()) return nullptr;
    return std::make_unique<IgnoreFile>(std::move(*loaded.value()));
  };
  // Outermost first, since each level needs its parent to exist when it is linked.
  for (std::size_t k = ancestors.size(); k-- > 0;) {
    const std::string& dir = ancestors[k];
    auto level = std::make_unique<IgnoreLevel>();
    level->above_root_ = true;
    // Dereferencing is sound because `dir` is an ancestor of `canonical_root`, so `below_dir` has
    // a result.
    level->prefix_ = with_slash(*below_dir(dir, canonical_root));
    level->files_.qovignore = load(join_path(dir, ".qovignore"));
    level->files_.ignore = load(join_path(dir, ".ignore"));
    if (k < git_levels) {
      level->in_repo_ = true;
      level->files_.gitignore = load(join_path(dir, ".gitignore"));
      if (k + 1 == git_levels) {
        level->files_.repo_top = true;
        if (auto exclude = git_exclude_path(dir)) level->files_.git_exclude = load(*exclude);
      }
    }
    const IgnoreLevel* parent = above_root();
    above_.push_back(link(std::move(level), parent));
  }
  return errors;
}

std::unique_ptr<IgnoreLevel> IgnoreStack::link(std::unique_ptr<IgnoreLevel> level, const IgnoreLevel* parent) const {
  level->parent_ = parent;
  const DirIgnoreFiles& f = level->files_;
  // A repository top is marked even without ignore files. Otherwise `decide` would step over it
  // and apply the ".gitignore" files of an enclosing repository.
  const bool marked = f.qovignore || f.ignore || f.gitignore || f.git_exclude || f.repo_top;
  // Points to the level itself or to the nearest marked one above, so unmarked runs are skipped in
  // one step. The level lives on the heap, so the pointer holds when its owner is moved.
  level->marked_ = marked ? level.get() : (parent != nullptr ? parent->marked_ : nullptr);
  return level;
}

std::unique_ptr<IgnoreLevel> IgnoreStack::make_level(const IgnoreLevel* parent, DirIgnoreFiles files,
                                                     std::string_view below_root) const {
  auto level = std::make_unique<IgnoreLevel>();
  // Has to be read before `files` is moved from below.
  level->in_repo_ = files.repo_top || (parent != nullptr && parent->in_repo_);
  // Length to cut from an entry's path, slash included: for "src/lib" it is 8, which turns
  // "src/lib/a.c" into "a.c".
  level->base_offset_ = below_root.empty() ? 0 : below_root.size() + 1;
  level->files_ = std::move(files);
  return link(std::move(level), parent);
}

// For a level above the root, `relative` is a view into `scratch`, so the subject is valid only
// until `scratch` is next written.
IgnoreSubject IgnoreStack::subject_for(const IgnoreLevel& level, std::string_view below_root, std::string_view basename,
                                       bool is_dir, std::string& scratch) const {
  IgnoreSubject s;
  s.basename = basename;
  s.is_dir = is_dir;
  if (level.above_root_) {
    scratch.assign(level.prefix_);
    scratch.append(below_root);
    s.relative = scratch;
  } else {
    // The clamp matters when the path is shorter than the offset, such as "src/lib" itself against
    // 8: `substr` would throw, and the result is an empty path instead.
    s.relative = below_root.substr(std::min(level.base_offset_, below_root.size()));
  }
  return s;
}

// None means that no pattern matched, which differs from a verdict of not ignored: an exception
// pattern ("!") also ends the search. The kind of file outranks depth, so a ".qovignore" at the
// root beats a ".gitignore" further down. The verdict points into the loaded files and must not
// outlive them.
std::optional<IgnoreVerdict> IgnoreStack::decide(const IgnoreLevel* level, std::string_view below_root,
                                                 bool is_dir) const {
  const IgnoreLevel* first = level != nullptr ? level->marked_ : nullptr;
  if (first == nullptr && !extra_) return std::nullopt;
  const std::size_t slash = below_root.rfind('/');
  const std::string_view basename = slash == std::string_view::npos ? below_root : below_root.substr(slash + 1);
  std::string scratch;
  auto verdict = [](IgnoreSource source, const IgnoreFile* file, const IgnorePattern* pattern) {
    return IgnoreVerdict{!pattern->negated, source, file, pattern};
  };
  // Levels without files are passed over.
  auto next = [](const IgnoreLevel* l) { return l->parent_ != nullptr ? l->parent_->marked_ : nullptr; };

  if (extra_) {
    IgnoreSubject s;
    s.basename = basename;
    s.is_dir = is_dir;
    s.under_base = extra_prefix_.has_value();
    if (extra_prefix_) {
      scratch.assign(*extra_prefix_);
      scratch.append(below_root);
      s.relative = scratch;
    }
    if (const auto* m = extra_->last_match(s)) return verdict(IgnoreSource::ExtraFile, extra_.get(), m);
  }

  // One kind of file at a time, deepest directory first.
  auto deepest_match = [&](std::unique_ptr<IgnoreFile> DirIgnoreFiles::*member,
                           IgnoreSource source) -> std::optional<IgnoreVerdict> {
    for (const IgnoreLevel* l = first; l != nullptr; l = next(l)) {
      const IgnoreFile* file = (l->files_.*member).get();
      if (file == nullptr) continue;
      const IgnoreSubject s = subject_for(*l, below_root, basename, is_dir, scratch);
      if (const auto* m = file->last_match(s)) return verdict(source, file, m);
    }
    return std::nullopt;
  };
  if (auto v = deepest_match(&DirIgnoreFiles::qovignore, IgnoreSource::Qovignore)) return v;
  if (auto v = deepest_match(&DirIgnoreFiles::ignore, IgnoreSource::Ignore)) return v;

  // Git's files stop at the nearest repository top.
  const IgnoreLevel* top = nullptr;
  for (const IgnoreLevel* l = first; l != nullptr; l = next(l)) {
    // A level inherits repository membership from its parent, so once one is outside, those above
    // it are too.
    if (!l->in_repo_) break;
    if (const IgnoreFile* file = l->files_.gitignore.get()) {
      const IgnoreSubject s = subject_for(*l, below_root, basename, is_dir, scratch);
      if (const auto* m = file->last_match(s)) return verdict(IgnoreSource::Gitignore, file, m);
    }
    // Tested after the top's own ".gitignore", which still applies.
    if (l->files_.repo_top) {
      top = l;
      break;
    }
  }
  if (top != nullptr && top->files_.git_exclude) {
    // Exclude patterns are anchored at the repository top, not at the directory that holds the
    // exclude file, and count only when no ".gitignore" matched.
    const IgnoreSubject s = subject_for(*top, below_root, basename, is_dir, scratch);
    if (const auto* m = top->files_.git_exclude->last_match(s)) {
      return verdict(IgnoreSource::GitExclude, top->files_.git_exclude.get(), m);
    }
  }
  return std::nullopt;
}

}  // namespace qov
