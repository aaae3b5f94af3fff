// File discovery on a generated tree of 100,000 files (walk_bench [files] [tree-dir]
// [threads]: the count can be changed, an existing directory reused instead of a fresh one,
// and the worker threads limited; "-" keeps a default).
//
// The tree is a git repository with a few ignore files (".gitignore" at several depths, an
// ".ignore" and a ".qovignore") that exclude about one file in eight (12.4% of a generated
// tree; the run prints the share it measured), and some files under a built-in directory
// name. Beside the walker's time it prints, measured in the same run on the same tree with a
// warm cache, the time of `find TREE -type f` (output to /dev/null), and two ratios: the
// walker on all its threads over find, and the walker on one thread over find, which runs
// on one. The walker does more than find: it also reads the head of every kept file and
// queries its metadata twice.
#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "walk/walker.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system time used so far by this process (`RUSAGE_SELF`) or its waited-for children.
double cpu_ms(int who) {
  rusage u {};
  ::getrusage(who, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

void write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// 10 top directories, 10 below each, 10 below those: 1,000 leaf directories holding the files.
void generate(const std::string& root, std::size_t files) {
  namespace fs = std::filesystem;
  fs::create_directories(root + "/.git/info");
  write_file(root + "/.git/info/exclude", "*.swp\n");
  write_file(root + "/.gitignore", "*.log\n!keep.log\nout/\n/d0/e1/\n");
  write_file(root + "/.ignore", "*.tmp\n");
  write_file(root + "/.qovignore", "gen_*.py\n!gen_keep.py\n");
  const std::size_t per_leaf = (files + 999) / 1000;
  std::size_t made = 0;
  for (int a = 0; a < 10 && made < files; ++a) {
    for (int b = 0; b < 10 && made < files; ++b) {
      const std::string mid = root + "/d" + std::to_string(a) + "/e" + std::to_string(b);
      if (b == 3) write_file(root + "/d" + std::to_string(a) + "/.gitignore", "e3/f[0-4]/*.rs\n**/tmp_*\n");
      for (int c = 0; c < 10 && made < files; ++c) {
        const std::string leaf = mid + "/f" + std::to_string(c);
        fs::create_directories(leaf);
        for (std::size_t i = 0; i < per_leaf && made < files; ++i, ++made) {
          std::string name;
          switch (i % 20) {
            case 0: name = "trace" + std::to_string(i) + ".log"; break;   // ignored
            case 1: name = "gen_" + std::to_string(i) + ".py"; break;     // ignored (.qovignore)
            default: name = "m" + std::to_string(i) + (i % 3 == 0 ? ".rs" : i % 3 == 1 ? ".py" : ".go"); break;
          }
          const std::string n = std::to_string(i);
          write_file(leaf + "/" + name, "fn f" + n + "() {}\nfn g() { f" + n + "(); }\n");
        }
      }
    }
  }
  fs::create_directories(root + "/d9/node_modules/pkg");
  for (int i = 0; i < 50; ++i) write_file(root + "/d9/node_modules/pkg/i" + std::to_string(i) + ".js", "x\n");
}

double time_find(const std::string& root) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"find", root.c_str(), "-type", "f", nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    std::fprintf(stderr, "cannot run find\n");
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}

// Regular files below `root` (the walker lists those under ".git" as built-in skips).
std::size_t count_files(const std::string& root) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

double time_walk(const std::string& root, qov::WalkResult& out) {
  qov::WalkOptions options;
  options.max_file_size = 26'214'400;
  options.roots = {root};
  const auto start = Clock::now();
  auto r = qov::walk_roots(options);
  const double ms = ms_since(start);
  if (!r.ok()) {
    std::fprintf(stderr, "walk failed: %s\n", r.error().to_line().c_str());
    std::exit(1);
  }
  out = std::move(r).value();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  auto arg = [&](int i) -> const char* { return argc > i && std::string(argv[i]) != "-" ? argv[i] : nullptr; };
  const std::size_t files = arg(1) ? std::strtoull(arg(1), nullptr, 10) : 100'000;
  const std::size_t threads = arg(3) ? std::strtoull(arg(3), nullptr, 10)
                                      : tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  std::string root;
  bool remove = false;
  if (arg(2)) {
    root = arg(2);
  } else {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qov-walk-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    root = tmpl;
    remove = true;
  }
  if (!std::filesystem::exists(root + "/.git")) {
    const auto start = Clock::now();
    generate(root, files);
    std::printf("generated %zu files under %s in %.0f ms\n", files, root.c_str(), ms_since(start));
  }

  qov::WalkResult result;
  time_walk(root, result);  // warm the caches for both
  time_find(root);
  constexpr int kRuns = 5;
  double best_walk = 1e300;
  double best_walk_one = 1e300;
  double best_find = 1e300;
  double walk_cpu = 0;
  double find_cpu = 0;
  for (int i = 0; i < kRuns; ++i) {
    const double self_before = cpu_ms(RUSAGE_SELF);
    best_walk = std::min(best_walk, time_walk(root, result));
    walk_cpu += cpu_ms(RUSAGE_SELF) - self_before;
    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      best_walk_one = std::min(best_walk_one, time_walk(root, result));
    }
    const double children_before = cpu_ms(RUSAGE_CHILDREN);
    best_find = std::min(best_find, time_find(root));
    find_cpu += cpu_ms(RUSAGE_CHILDREN) - children_before;
  }
  const std::size_t on_disk = count_files(root);
  const std::size_t seen = std::min(on_disk, result.files.size() + result.skipped.size());
  std::printf("walker: %zu kept, %zu skipped, %zu threads; ignore files excluded %zu of %zu files (%.1f%%)\n",
              result.files.size(), result.skipped.size(), threads, on_disk - seen, on_disk,
              100.0 * static_cast<double>(on_disk - seen) / static_cast<double>(on_disk));
  std::printf("walk_roots, %2zu threads %8.1f ms (best of %d)\n", threads, best_walk, kRuns);
  std::printf("walk_roots,  1 thread  %8.1f ms (best of %d)\n", best_walk_one, kRuns);
  std::printf("find TREE -type f      %8.1f ms (best of %d)\n", best_find, kRuns);
  std::printf("ratio walker/find      %8.2f (%zu threads against find's one)\n", best_walk / best_find, threads);
  std::printf("ratio walker/find      %8.2f (one thread each)\n", best_walk_one / best_find);
  // Processor time (user and system, all threads), averaged: steadier than the clock when the
  // machine is busy, and it shows what the walker's extra reads cost in total.
  std::printf("cpu time: walker %.1f ms, find %.1f ms per run\n", walk_cpu / kRuns, find_cpu / kRuns);
  if (remove) std::filesystem::remove_all(root);
  return 0;
}
