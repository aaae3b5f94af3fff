#include "driver/file_stage.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/file_read.hpp"
#include "driver/file_measures.hpp"
#include "driver/largest_first.hpp"
#include "driver/pool.hpp"
#include "lang/detect.hpp"
#include "lang/parser.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/c_family.hpp"
#include "lang/plugins/structured.hpp"

namespace qov {
namespace {

std::atomic<FileJobHook> g_file_job_hook{nullptr};

// Files up to this size are read before detection (most source files are well below it).
constexpr std::uint64_t kReadBeforeDetectionBytes = 128 * 1024;

SkippedFile skipped(SkipKind kind, std::string path, std::string text = {}) {
  SkipReason r;
  r.kind = kind;
  r.text = std::move(text);
  return SkippedFile{std::move(r), std::move(path)};
}

bool lang_allowed(std::span<const std::string> filter, std::string_view id) {
  if (filter.empty()) return true;
  for (const auto& l : filter) {
    if (l == id) return true;
  }
  return false;
}

}  // namespace

Result<WalkResult> walk_inputs(const AnalysisOptions& options) {
  WalkOptions w;
  w.max_file_size = kMaxFileSize;
  w.roots = options.paths;
  w.ignore_file = options.ignore_file;
  w.skip_minified = options.skip_minified;
  return walk_roots(w);
}

FileOutcome analyze_file_job(const WalkedFile& file, const FileJobContext& ctx) {
  const std::string& path = file.path;
  // A run asked to stop fails as a whole; the outcomes of jobs after the request are never read.
  if (ctx.stop != nullptr && ctx.stop->load(std::memory_order_relaxed)) {
    return skipped(SkipKind::ParseError, path, "analysis interrupted");
  }
  if (const FileJobHook hook = g_file_job_hook.load(std::memory_order_relaxed)) hook(path);
  // The walk saw the file as regular and within the limit; it may have changed since. A
  // FIFO or device in its place is refused without blocking, and a file grown past the
  // limit is read no further than that.
  //
  // Detection looks at the file's first bytes. A file of a usual source size is read whole
  // first and detection is given its bytes, so the file is opened once; a larger one is
  // read only once detection has taken it, so that a big file of no known language is
  // never read whole. A failed early read leaves detection to open the file itself, as it
  // would have, and the failure is reported where a late read's would be.
  std::string bytes;
  std::optional<FileReadError> read_failed;
  const bool read_first = file.size_bytes <= kReadBeforeDetectionBytes;
  if (read_first) read_failed = read_whole_file(path, kMaxFileSize, bytes);
  const LanguageDetection detection = read_first && !read_failed
                                          ? detect_language_of_contents(*ctx.registry, path, bytes, ctx.probes)
                                          : detect_language(*ctx.registry, path, ctx.probes);
  if (!detection.plugin_id) return skipped(SkipKind::UnknownExtension, path);
  const std::string_view id = *detection.plugin_id;
  if (!lang_allowed(ctx.lang_filter, id)) return skipped(SkipKind::LanguageFilter, path, std::string(id));

  if (!read_first) read_failed = read_whole_file(path, kMaxFileSize, bytes);
  if (const auto& failed = read_failed) {
    switch (failed->failure) {
      case ReadFailure::TooLarge: return skipped(SkipKind::TooLarge, path);
      case ReadFailure::Read: return skipped(SkipKind::ParseError, path, "reading " + path);
      case ReadFailure::Missing:
      case ReadFailure::Open:
      case ReadFailure::NotRegular: return skipped(SkipKind::ParseError, path, "opening " + path);
    }
  }

  std::string source = std::move(bytes);
  // Notebooks become Python text whatever the case of their extension: detection accepts
  // ".IPYNB" as Python, and parsing the JSON as Python would only yield errors.
  if (id == "python" && is_notebook_path(path)) {
    auto text = notebook_to_python(source);
    if (!text) return skipped(SkipKind::ParseError, path, "ipynb: malformed notebook JSON");
    source = std::move(*text);
  }
  // The digest and the line count are those of the file as read; the parser and the plugin
  // see the macros of C++ declaration heads blanked (same bytes otherwise, same offsets).
  std::optional<std::string> blanked;
  if (id == "cpp") blanked = blank_cpp_macros(source);
  const std::string_view parse_source = blanked ? std::string_view(*blanked) : std::string_view(source);

  AnalyzedFile out;
  out.path = path;
  out.language = std::string(id);
  out.detected_via = detection.reason;
  out.blake3 = blake3_hex(source);
  out.lines = count_lines(source);
  out.size_bytes = file.size_bytes;

  const LanguagePlugin* plugin = find_plugin(*ctx.registry, id);
  if (plugin == nullptr) invariant_failed("detection chose a plugin id that the registry does not hold");
  if (const auto max = plugin->max_line_len()) {
    const std::size_t longest = longest_line_len(source);
    if (longest > *max) {
      SkipReason r;
      r.kind = SkipKind::LongLine;
      r.limit = *max;
      r.longest = longest;
      return SkippedFile{std::move(r), path};
    }
  }

  const std::uint64_t budget = parse_work_budget(source.size());
  const ParseStopScope stop_scope(ctx.stop);
  auto parsed = parse_with_plugin(*ctx.registry, id, parse_source, budget, path);
  if (!parsed) {
    out.parse_status = "error";
    return out;
  }
  if (parsed.value().abandoned()) {
    // Bytes that drive the parser's error recovery into a search would take minutes and
    // gigabytes; past a budget proportional to the size the file is given up, and so is a
    // file whose parse holds more memory than one file may.
    const std::string size = std::to_string(source.size()) + " bytes";
    switch (parsed.value().cut) {
      case ParseCut::MemoryLimit:
        return skipped(SkipKind::ParseError, path,
                       "parse abandoned: over the memory limit of " + std::to_string(parse_memory_limit()) +
                           " bytes for " + size);
      case ParseCut::OutOfMemory:
        return skipped(SkipKind::ParseError, path,
                       "parse abandoned: out of memory after " + std::to_string(parsed.value().peak_bytes) +
                           " bytes for " + size);
      case ParseCut::None:
      case ParseCut::WorkBudget: break;
    }
    return skipped(SkipKind::ParseError, path,
                   "parse abandoned: over the work budget of " + std::to_string(budget) + " for " + size);
  }
  const TSTree* tree = parsed.value().tree.get();
  if (tree_depth_exceeds(tree, kMaxTreeDepth)) {
    SkipReason r;
    r.kind = SkipKind::TooDeep;
    r.limit = kMaxTreeDepth;
    return SkippedFile{std::move(r), path};
  }
  out.parse_ms = parsed.value().parse_ms;
  out.parse_status = ts_node_has_error(ts_tree_root_node(tree)) ? "error" : "ok";

  static const NameSet kNoNames;
  ExtractContext ec;
  ec.registrar_names = ctx.user_registrar_names != nullptr ? ctx.user_registrar_names : &kNoNames;
  ec.language_id = id;
  ec.dead_code = ctx.dead_code_mode;
  ec.probes = ctx.probes;
  out.extraction = plugin->extract(ec, FileId{0}, path, tree, parse_source);
  if (out.extraction) trim_extraction_room(*out.extraction);
  return out;
}

std::vector<FileOutcome> parse_and_extract(std::span<const WalkedFile> files, const FileJobContext& ctx) {
  // A file's size stands for the cost of its job: parsing and extraction grow with it.
  std::vector<std::uint64_t> costs(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) costs[i] = files[i].size_bytes;
  return parallel_map_largest_first<FileOutcome>(costs, [&](std::size_t i) { return analyze_file_job(files[i], ctx); });
}

void set_file_job_hook(FileJobHook hook) { g_file_job_hook.store(hook, std::memory_order_relaxed); }

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(to_lossy_text(std::string_view(all).substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

}  // namespace qov
