#include "walk/walker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <tbb/concurrent_queue.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "core/file_read.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"
#include "walk/ignore_stack.hpp"
#include "core/os_error.hpp"

namespace qov {
namespace {

enum class EntryKind : std::uint8_t { File, Dir, Link, Other };

struct DirEntry {
  std::string name;
  EntryKind kind;
};

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Dir;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

SkipReason reason_with_text(SkipKind kind, std::string text) {
  SkipReason r;
  r.kind = kind;
  r.text = std::move(text);
  return r;
}

std::string join_below(const std::string& root, std::string_view below) {
  std::string out = root;
  if (!out.empty() && out.back() != '/') out += '/';
  out += below;
  return out;
}

// The length of a file about to be kept, or "stat {}".
Result<std::uint64_t> walked_size_at(int dir_fd, const char* name, const std::string& path) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, 0) != 0) {
    const int err = errno;
    return Error(os_error_text(err)).wrap("stat " + to_lossy_text(path));
  }
  return static_cast<std::uint64_t>(st.st_size);
}

bool is_builtin_name(std::string_view name) {
  return std::find(kBuiltinSkipNames.begin(), kBuiltinSkipNames.end(), name) != kBuiltinSkipNames.end();
}

struct DirNode;

// What the walk decided for one entry of a directory, in the directory's order. Entries that
// leave no record (ignored, links, special files) have none.
struct Record {
  enum class Kind : std::uint8_t { Kept, Skipped, Dir };
  Kind kind = Kind::Kept;
  std::uint32_t index = 0;  // Skipped: into `reasons`; Dir: into `children`
  std::uint64_t size_bytes = 0;
  std::string path;
};

// One directory of the tree. Made by the thread that works on its parent; filled by the one
// thread that works on it; read by the assembly once every directory is done.
struct DirNode {
  std::string path;        // the root as written, then the components below it
  std::string below_root;  // "" for the root
  const IgnoreLevel* parent_level = nullptr;
  std::optional<SkipReason> builtin;  // the first built-in name among its components below the root

  std::unique_ptr<IgnoreLevel> level;
  std::optional<std::string> unreadable;  // not opened, entered or listed whole: the system's reason
  std::vector<Record> records;
  std::vector<SkipReason> reasons;
  std::vector<std::unique_ptr<DirNode>> children;
};

// Lists one directory (links not followed), builds its ignore level and decides every entry:
// files are classified here, against the open directory; subdirectories that are not ignored
// become nodes handed to `enqueue`.
template <class Enqueue>
void process_dir(DirNode& node, const IgnoreStack& stack, const WalkOptions& options, Enqueue&& enqueue) {
  // O_DIRECTORY: whatever else sits at this path is refused without being opened for reading.
  const int fd = ::open(node.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    node.unreadable = os_error_text(errno);
    return;
  }
  // A directory that may be listed but not searched (read permission without execute) names
  // its entries and lets none of them be opened: it is passed over as a whole, like one that
  // cannot be listed, rather than as a failure for each entry.
  if (struct stat self {}; ::fstatat(fd, ".", &self, 0) != 0) {
    node.unreadable = os_error_text(errno);
    ::close(fd);
    return;
  }
  std::vector<DirEntry> entries;
  DirMarkers markers;
  // The directory is read in large blocks straight from the kernel.
  alignas(8) char block[32768];
  for (;;) {
    const ssize_t n = ::getdents64(fd, block, sizeof block);
    if (n <= 0) {
      // What was read before an error is still walked; the directory is recorded as one
      // that could not be read whole.
      if (n < 0) node.unreadable = os_error_text(errno);
      break;
    }
    for (ssize_t pos = 0; pos < n;) {
      const auto* ent = reinterpret_cast<const dirent64*>(block + pos);
      pos += ent->d_reclen;
      const std::string_view name = ent->d_name;
      if (name == "." || name == "..") continue;
      EntryKind kind = EntryKind::Other;
      switch (ent->d_type) {
        case DT_REG: kind = EntryKind::File; break;
        case DT_DIR: kind = EntryKind::Dir; break;
        case DT_LNK: kind = EntryKind::Link; break;
        case DT_UNKNOWN: {
          struct stat st {};
          if (::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since listed
          kind = kind_of_mode(st.st_mode);
          break;
        }
        default: kind = EntryKind::Other; break;
      }
      if (name == ".qovignore") markers.qovignore = true;
      else if (name == ".ignore") markers.ignore = true;
      else if (name == ".gitignore") markers.gitignore = true;
      else if (name == ".git") markers.git = true;
      else if (name == ".jj") markers.jj = true;
      if (kind != EntryKind::Link && kind != EntryKind::Other) entries.push_back({std::string(name), kind});
    }
  }
  // Siblings share their parent, so `walk_path_order` on their paths is the byte order of
  // their names.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });

  const bool parent_in_repo = node.parent_level != nullptr && node.parent_level->in_repository();
  node.level = stack.make_level(node.parent_level, read_dir_ignore_files(node.path, markers, parent_in_repo),
                               node.below_root);

  std::string below;
  for (const DirEntry& e : entries) {
    below.assign(node.below_root);
    if (!below.empty()) below += '/';
    below += e.name;
    const bool is_dir = e.kind == EntryKind::Dir;
    if (const auto verdict = stack.decide(node.level.get(), below, is_dir); verdict && verdict->ignored) continue;
    std::string path = join_below(node.path, e.name);
    Record r;
    if (is_dir) {
      auto child = std::make_unique<DirNode>();
      child->path = std::move(path);
      child->below_root = below;
      child->parent_level = node.level.get();
      if (node.builtin) child->builtin = node.builtin;
      else if (is_builtin_name(e.name)) child->builtin = reason_with_text(SkipKind::Builtin, e.name);
      r.kind = Record::Kind::Dir;
      r.index = static_cast<std::uint32_t>(node.children.size());
      node.children.push_back(std::move(child));
      node.records.push_back(std::move(r));
      continue;
    }
    if (node.builtin || is_builtin_name(e.name)) {
      // Below a built-in directory, or itself so named: recorded, never read.
      r.kind = Record::Kind::Skipped;
      r.index = static_cast<std::uint32_t>(node.reasons.size());
      node.reasons.push_back(node.builtin ? *node.builtin : reason_with_text(SkipKind::Builtin, e.name));
    } else {
      // A kept file takes the length that the classification's metadata query found, which
      // saves a second query per file (only a file that changes in between could tell).
      auto reason =
          classify_file_at(fd, e.name.c_str(), path, options.max_file_size, options.skip_minified, &r.size_bytes);
      if (!reason.ok()) {
        // Unreadable, gone or replaced since it was listed: that file is passed over with
        // the failure as its reason, and the walk goes on.
        r.kind = Record::Kind::Skipped;
        r.index = static_cast<std::uint32_t>(node.reasons.size());
        node.reasons.push_back(reason_with_text(SkipKind::ParseError, reason.error().to_line()));
      } else if (reason.value()) {
        r.kind = Record::Kind::Skipped;
        r.index = static_cast<std::uint32_t>(node.reasons.size());
        node.reasons.push_back(std::move(*reason.value()));
      } else {
        r.kind = Record::Kind::Kept;
      }
    }
    r.path = std::move(path);
    node.records.push_back(std::move(r));
  }
  ::close(fd);
  for (auto& child : node.children) enqueue(child.get());
}

// Works on the directories of one walk with the calling thread and a few helper threads,
// until none is left. A helper first takes a private copy of the process's descriptor table:
// every file costs an open and a close, and on one shared table those serialize all threads
// on the table's lock. (The copy holds the process's other open files until the walk ends.)
class DirWorkers {
 public:
  DirWorkers(const IgnoreStack& stack, const WalkOptions& options) : stack_(stack), options_(options) {}

  void run(DirNode* root) {
    // The calling thread takes the root, so a tree without subdirectories starts no helper.
    process_dir(*root, stack_, options_, [this](DirNode* child) { enqueue(child); });
    if (pending_.load(std::memory_order_acquire) != 0) {
      // As many threads in all as the current task arena (the driver's pool) may use.
      const auto allowed = static_cast<int>(
          std::min<std::size_t>(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()),
                                tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)));
      const int helpers = std::max(0, allowed - 1);
      for (int i = 0; i < helpers; ++i) {
        try {
          threads_.emplace_back([this] {
#ifdef __linux__
            (void)::unshare(CLONE_FILES);  // refused in some sandboxes: then the table is shared
#endif
            work();
          });
        } catch (const std::system_error&) {
          break;  // no more threads to be had: fewer helpers
        }
      }
      work();
    }
    join();
    if (failure_) std::rethrow_exception(failure_);
  }

  ~DirWorkers() {
    stop_.store(true);
    join();
  }

 private:
  void join() {
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
  }

  void enqueue(DirNode* node) {
    pending_.fetch_add(1, std::memory_order_relaxed);
    queue_.push(node);
  }

  void work() {
    try {
      int idle = 0;
      while (!stop_.load(std::memory_order_relaxed)) {
        DirNode* node = nullptr;
        if (queue_.try_pop(node)) {
          idle = 0;
          process_dir(*node, stack_, options_, [this](DirNode* child) { enqueue(child); });
          pending_.fetch_sub(1, std::memory_order_acq_rel);
          continue;
        }
        if (pending_.load(std::memory_order_acquire) == 0) return;
        // Waiting for another thread to hand out directories: spin briefly, then step aside.
        if (++idle > 512) {
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        } else if (idle > 32) {
          std::this_thread::yield();
        }
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failure_mutex_);  // only on the way out of a failed walk
      if (!failure_) failure_ = std::current_exception();
      stop_.store(true);
    }
  }

  const IgnoreStack& stack_;
  const WalkOptions& options_;
  tbb::concurrent_queue<DirNode*> queue_;
  std::atomic<std::size_t> pending_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
};

// A problem the walker met becomes a `parse-error` record naming what it concerns.
void record_walker_error(const WalkerError& error, const std::string& root, WalkResult& result) {
  result.skipped.push_back(
      {reason_with_text(SkipKind::ParseError, error.message), walker_error_path(error).value_or(root)});
}

// Walks a directory root. The directories are listed and their files classified in parallel;
// the records are then put together in walk order, depth-first with each directory's
// entries in order, and the first error in that order is returned, exactly as a one-by-one
// walk would stop at it.
Status walk_tree(const std::string& root, const WalkOptions& options, WalkResult& result) {
  struct stat st {};
  if (::stat(root.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    // A FIFO, socket or device given as root (or a link to one): never opened, and passed
    // over by name, as the same entry would be that replaced a file of a tree.
    const FileReadError not_regular{ReadFailure::NotRegular, 0, 0};
    result.skipped.push_back({reason_with_text(SkipKind::ParseError, not_regular.to_error(root).to_line()), root});
    return ok_status();
  }

  IgnoreStack stack;
  // The root resolved a moment ago; should it have gone since, its listing reports it.
  char* canonical = ::realpath(root.c_str(), nullptr);
  if (canonical != nullptr) {
    const std::string canonical_root(canonical);
    std::free(canonical);
    for (const auto& e : stack.open_root(root, canonical_root, options.ignore_file)) {
      record_walker_error(WalkerError{e.path, to_lossy_text(e.path) + ": " + e.message}, root, result);
    }
  }

  auto tree = std::make_unique<DirNode>();
  tree->path = root;
  tree->parent_level = stack.above_root();
  {
    DirWorkers workers(stack, options);
    workers.run(tree.get());
  }

  struct Cursor {
    DirNode* node;
    std::size_t next;
  };
  std::vector<Cursor> cursors;
  auto open_node = [&](DirNode* node) {
    if (node->unreadable) {
      result.skipped.push_back({reason_with_text(SkipKind::UnreadableDirectory, *node->unreadable), node->path});
    }
    cursors.push_back({node, 0});
  };
  open_node(tree.get());
  while (!cursors.empty()) {
    Cursor& c = cursors.back();
    if (c.next == c.node->records.size()) {
      cursors.pop_back();
      continue;
    }
    DirNode& node = *c.node;
    Record& r = node.records[c.next++];
    switch (r.kind) {
      case Record::Kind::Kept:
        result.files.push_back({std::move(r.path), r.size_bytes});
        break;
      case Record::Kind::Skipped:
        result.skipped.push_back({std::move(node.reasons[r.index]), std::move(r.path)});
        break;
      case Record::Kind::Dir:
        open_node(node.children[r.index].get());  // `c` and `r` are not used past this point
        break;
    }
  }
  return ok_status();
}

}  // namespace

Result<std::string> canonicalize_input_path(const std::string& root) {
  char* resolved = ::realpath(root.c_str(), nullptr);
  if (resolved == nullptr) {
    const int err = errno;
    return Error(os_error_text(err)).wrap("canonicalizing input path " + to_lossy_text(root));
  }
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::optional<SkipReason> builtin_skip_component(std::string_view path_below_root) {
  std::size_t pos = 0;
  while (pos <= path_below_root.size()) {
    std::size_t end = path_below_root.find('/', pos);
    if (end == std::string_view::npos) end = path_below_root.size();
    const std::string_view component = path_below_root.substr(pos, end - pos);
    if (is_builtin_name(component)) return reason_with_text(SkipKind::Builtin, std::string(component));
    pos = end + 1;
  }
  return std::nullopt;
}

Status push_walked_file(const std::string& path, WalkResult& result) {
  auto size = walked_size_at(AT_FDCWD, path.c_str(), path);
  if (!size.ok()) return std::move(size).error();
  result.files.push_back({path, size.value()});
  return ok_status();
}

std::optional<std::string> walker_error_path(const WalkerError& error) { return error.path; }

Status walk_one_root(const std::string& root, const WalkOptions& options, WalkResult& result) {
  struct stat st {};
  if (::stat(root.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A single file: no part of its path lies below the root, so no built-in name applies.
    // One that cannot be read is passed over with its reason, as inside a tree.
    std::uint64_t size = 0;
    auto reason = classify_file_at(AT_FDCWD, root.c_str(), root, options.max_file_size, options.skip_minified, &size);
    if (!reason.ok()) {
      result.skipped.push_back({reason_with_text(SkipKind::ParseError, reason.error().to_line()), root});
      return ok_status();
    }
    if (reason.value()) {
      result.skipped.push_back({std::move(*reason.value()), root});
      return ok_status();
    }
    result.files.push_back({root, size});
    return ok_status();
  }
  return walk_tree(root, options, result);
}

namespace {

// Where an entry that a root produced really lies: the root's canonical form followed by the
// components below it (links inside a tree are never followed, so those are real). An entry
// named outside the root (an ignore file above it) is its own key.
std::string location_key(const std::string& canonical_root, const std::string& root, const std::string& path) {
  if (!path.starts_with(root)) return path;
  std::string_view below = std::string_view(path).substr(root.size());
  while (below.starts_with('/')) below.remove_prefix(1);
  if (below.empty()) return canonical_root;
  return join_below(canonical_root, below);
}

// Keeps the entries from `from` on of `list` whose location no earlier root reached, and
// claims the new locations for root `index`. Counts what it drops per earlier root.
template <class Entry>
void drop_reached_before(std::vector<Entry>& list, std::size_t from, const std::string& canonical_root,
                         const std::string& root, std::uint32_t index,
                         std::unordered_map<std::string, std::uint32_t>& reached,
                         std::map<std::uint32_t, std::uint64_t>& dropped) {
  std::size_t kept = from;
  for (std::size_t i = from; i < list.size(); ++i) {
    const auto [at, fresh] = reached.try_emplace(location_key(canonical_root, root, list[i].path), index);
    if (!fresh && at->second != index) {
      ++dropped[at->second];
      continue;
    }
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.resize(kept);
}

}  // namespace

Result<WalkResult> walk_roots(const WalkOptions& options) {
  // The extra ignore file was named by the caller: one that cannot be read (missing, a
  // directory, a device) is an error rather than a walk that silently excludes nothing.
  if (options.ignore_file) {
    std::string text;
    if (const auto failed = read_whole_file(*options.ignore_file, kMaxUserFileBytes, text)) {
      return failed->to_error(*options.ignore_file).wrap("reading --ignore-file");
    }
  }
  std::vector<std::string> canonical_roots;
  canonical_roots.reserve(options.roots.size());
  for (const auto& root : options.roots) {
    auto canonical = canonicalize_input_path(root);
    if (!canonical.ok()) return std::move(canonical).error();
    canonical_roots.push_back(std::move(canonical).value());
  }
  WalkResult result;
  // With one root no entry can be reached twice (links inside the tree are not followed);
  // with more, each entry's real location is claimed by the first root that reaches it.
  const bool overlap_possible = options.roots.size() > 1;
  std::unordered_map<std::string, std::uint32_t> reached;
  for (std::size_t i = 0; i < options.roots.size(); ++i) {
    const std::string& root = options.roots[i];
    const std::size_t files_before = result.files.size();
    const std::size_t skipped_before = result.skipped.size();
    if (auto status = walk_one_root(root, options, result); !status.ok()) return std::move(status).error();
    if (!overlap_possible) continue;
    std::map<std::uint32_t, std::uint64_t> dropped;  // by the earlier root that reached them
    const auto index = static_cast<std::uint32_t>(i);
    drop_reached_before(result.files, files_before, canonical_roots[i], root, index, reached, dropped);
    drop_reached_before(result.skipped, skipped_before, canonical_roots[i], root, index, reached, dropped);
    for (const auto& [earlier, count] : dropped) {
      result.repeated.push_back(RepeatedRoot{root, options.roots[earlier], count});
    }
  }
  return result;
}

}  // namespace qov
