// The walk and the parallel parse-and-extract stage: one job per walked file, each ending
// as an analysed file or a skipped one with its reason, collected in walk order.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"
#include "core/file_read.hpp"
#include "core/neighbour_probes.hpp"
#include "driver/file_job.hpp"
#include "driver/options.hpp"
#include "lang/plugins.hpp"
#include "walk/walker.hpp"

namespace qov {

inline constexpr std::uint64_t kMaxFileSize = kMaxUserFileBytes;  // 25 MiB

// Walks the input paths with the run's options (size limit, ignore file, minified flag).
Result<WalkResult> walk_inputs(const AnalysisOptions& options);

// Everything a job reads besides its file; shared read-only by all jobs.
struct FileJobContext {
  const PluginRegistry* registry = nullptr;
  std::span<const std::string> lang_filter;
  const std::unordered_set<std::string>* user_registrar_names = nullptr;
  bool dead_code_mode = false;
  NeighbourProbes* probes = nullptr;  // the run's memo; null: every probe looks
  const std::atomic<bool>* stop = nullptr;  // the run was asked to stop: jobs not begun do nothing
};

// One file: detect, filter, read, convert a notebook, hash, count, check the line length,
// parse, guard the depth, extract. Never fails: every problem is a skip or an "error"
// parse status: a file that is no longer regular or cannot be opened is a `parse-error`
// skip "opening {}", a failed read "reading {}", and a file grown past the size limit
// since the walk a `too-large` skip. Thread-safe.
FileOutcome analyze_file_job(const WalkedFile& file, const FileJobContext& ctx);

// Runs the jobs in parallel on the current pool, the largest files started first;
// results in walk order.
std::vector<FileOutcome> parse_and_extract(std::span<const WalkedFile> files, const FileJobContext& ctx);

// Test hook: when set, called with each file's path at the start of its job, on the
// worker that runs it. Tests use it to force a broken invariant inside a worker. Set it
// only while no analysis runs.
using FileJobHook = void (*)(std::string_view path);
void set_file_job_hook(FileJobHook hook);

// The process's command-line arguments, for the run-start audit event.
std::vector<std::string> process_arguments();

}  // namespace qov
