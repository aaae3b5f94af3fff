#include "driver/since.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "core/paths.hpp"
#include "core/unicode.hpp"
#include "driver/subprocess.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNeedsRepository =
    "`--since` requires a git repository \u2014 `git rev-parse --show-toplevel` failed";

// Options in front of every git command. The repository under analysis may be anyone's, and
// its configuration may name commands for git to run: none of them may run. So: no
// file-system monitor hook, no hooks, and no transport (a partial clone would fetch a missing
// object through whatever command its remote configures). Paths are printed as they are
// rather than with octal escapes (a non-ASCII name must still match).
std::vector<std::string> git_prelude(std::string directory) {
  return {"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null", "-c", "protocol.allow=never",
          "-c", "core.quotePath=false", "-C", std::move(directory)};
}

std::optional<Error> invalid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (decode_utf8(text, pos) < 0) return Error("invalid UTF-8 sequence at byte " + std::to_string(at));
  }
  return std::nullopt;
}

std::string trimmed_stderr(const ProgramOutput& run) {
  return std::string(trim_white_space(to_lossy_text(run.err)));
}

std::string exit_text(const ProgramOutput& run) {
  return run.exit_code ? std::to_string(*run.exit_code) : "signal " + std::to_string(run.signal);
}

// How long one git command may take. Git reads the files the repository's configuration
// includes, and one that never ends (a FIFO, a device) would hold the run for ever.
constexpr std::chrono::seconds kGitTimeLimit{600};

Result<ProgramOutput> run_git(std::vector<std::string> args, const std::atomic<bool>* stop) {
  return run_program("git", args, kGitRedirectingVariables, ProgramLimits{kGitTimeLimit, stop});
}

// The error of a git command that was ended before it finished, naming the command.
std::optional<Error> ended_early(const ProgramOutput& run, std::string_view command) {
  if (run.stopped) return Error("`" + std::string(command) + "` was ended: the run was asked to stop");
  if (run.timed_out) {
    return Error("`" + std::string(command) + "` did not answer within " + std::to_string(kGitTimeLimit.count()) +
                 " s and was ended (a file its configuration reads may never end, such as a FIFO)");
  }
  return std::nullopt;
}

// The names of the filter drivers that the repository's configuration defines, each once, in
// the order git lists them. Reading the configuration runs nothing.
Result<std::vector<std::string>> configured_filter_drivers(const std::string& top_level,
                                                          const std::atomic<bool>* stop) {
  auto args = git_prelude(top_level);
  args.insert(args.end(), {"config", "--null", "--name-only", "--get-regexp", "^filter\\."});
  auto run = run_git(std::move(args), stop);
  if (!run) return std::move(run).error().wrap("failed to invoke `git config`");
  if (auto ended = ended_early(run.value(), "git config")) return std::move(*ended);
  // Exit 1: no such key. Anything else is a broken configuration, which the diff reports.
  std::vector<std::string> drivers;
  if (!run.value().succeeded()) return drivers;
  std::string_view rest = run.value().out;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    const std::string_view key = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // "filter.<driver>.<variable>": the driver name lies between the first and the last dot.
    const std::size_t first = key.find('.');
    const std::size_t last = key.rfind('.');
    if (first == std::string_view::npos || last <= first) continue;
    std::string driver(key.substr(first + 1, last - first - 1));
    if (std::find(drivers.begin(), drivers.end(), driver) == drivers.end()) drivers.push_back(std::move(driver));
  }
  return drivers;
}

// Overrides that turn every configured filter driver into none: git then compares the
// working tree's bytes as they are instead of running the repository's clean command.
Result<std::vector<std::string>> filter_overrides(const std::string& top_level, const std::atomic<bool>* stop) {
  auto drivers = configured_filter_drivers(top_level, stop);
  if (!drivers) return std::move(drivers).error();
  std::vector<std::string> out;
  for (const std::string& driver : drivers.value()) {
    // "-c" splits at the first "=": a name holding one cannot be overridden that way.
    if (driver.find('=') != std::string::npos || driver.find('\n') != std::string::npos) {
      return Error("the repository configures a filter driver whose name cannot be overridden safely: " +
                   to_lossy_text(driver));
    }
    for (const char* variable : {".clean=", ".smudge=", ".process=", ".required=false"}) {
      out.insert(out.end(), {"-c", "filter." + driver + variable});
    }
  }
  return out;
}

Result<std::string> top_level_of(std::string directory, const std::atomic<bool>* stop) {
  auto args = git_prelude(std::move(directory));
  args.insert(args.end(), {"rev-parse", "--show-toplevel"});
  auto run = run_git(std::move(args), stop);
  if (!run) return std::move(run).error().wrap("failed to invoke `git rev-parse`").wrap(std::string(kNeedsRepository));
  if (auto ended = ended_early(run.value(), "git rev-parse --show-toplevel")) return std::move(*ended);
  if (!run.value().succeeded()) return Error(trimmed_stderr(run.value())).wrap(std::string(kNeedsRepository));
  if (auto bad = invalid_utf8(run.value().out)) {
    return std::move(*bad).wrap("`git rev-parse` output was not valid UTF-8").wrap(std::string(kNeedsRepository));
  }
  return std::string(trim_white_space(run.value().out));
}

Result<std::string> diff_against(const std::string& top_level, const std::string& revision,
                                 const std::atomic<bool>* stop) {
  // The "a/" and "b/" prefixes are asked for explicitly: the diff reader strips exactly
  // those, and a user's configuration may choose others or none. No external diff, no
  // textconv and no filter command of the repository runs; submodules are not looked into
  // (git would run itself there, under the submodule's own configuration). The "--" after
  // the revision makes git take it as a revision or refuse it: without it, a name that is
  // no revision but a file of the work tree (`a.py`) is read as a path, and the work tree is
  // compared with the index instead.
  auto filters = filter_overrides(top_level, stop);
  if (!filters) return std::move(filters).error();
  auto args = std::move(filters).value();
  for (std::string& a : git_prelude(top_level)) args.push_back(std::move(a));
  args.insert(args.end(), {"diff", "--unified=0", "--no-color", "-M", "--no-ext-diff", "--no-textconv",
                           "--ignore-submodules=all", "--src-prefix=a/", "--dst-prefix=b/", "--end-of-options",
                           revision, "--"});
  auto run = run_git(std::move(args), stop);
  if (!run) return std::move(run).error().wrap("failed to invoke `git diff`");
  if (auto ended = ended_early(run.value(), "git diff " + revision)) return std::move(*ended);
  if (!run.value().succeeded()) {
    return Error("`git diff " + revision + "` failed (exit " + exit_text(run.value()) +
                 "): " + trimmed_stderr(run.value()));
  }
  if (auto bad = invalid_utf8(run.value().out)) return std::move(*bad).wrap("`git diff` output was not valid UTF-8");
  return std::move(run.value().out);
}

// A path's canonical form, or the path itself when that fails, with its separators and
// dot components normalized so that equal paths give equal keys.
std::string path_key(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(fs::path(path), ec);
  const std::string chosen = ec ? path : canonical.native();
  std::string key;
  for (const auto& c : path_components(chosen)) {
    if (c.kind == ComponentKind::CurDir) continue;
    if (c.kind == ComponentKind::Root) {
      key.assign(1, '/');
      continue;
    }
    if (!key.empty() && key.back() != '/') key.push_back('/');
    key.append(c.text);
  }
  return key;
}

bool overlaps(const CallableNode& c, const std::vector<LineRange>& ranges) {
  for (const auto& r : ranges) {
    if (r.first <= c.end_line && c.start_line <= r.last) return true;
  }
  return false;
}

}  // namespace

std::string anchored_name_pattern(std::string_view qualified_name) {
  static constexpr std::string_view kMeta = "#$&()*+-.?[\\]^{|}~";
  std::string out = "^";
  for (char ch : qualified_name) {
    if (kMeta.find(ch) != std::string_view::npos) out.push_back('\\');
    out.push_back(ch);
  }
  out.push_back('$');
  return out;
}

std::string git_directory_of(std::string_view first_input) {
  const fs::path input{std::string(first_input)};
  std::error_code ec;
  if (fs::is_directory(input, ec)) return std::string(first_input);
  const std::string parent = input.parent_path().native();
  return parent.empty() ? "." : parent;
}

SinceMatch match_changed_lines(const ChangedLines& changed, const Graph& graph) {
  std::unordered_map<std::string, FileId> file_index;
  for (const auto& [id, file] : graph.files) file_index.insert_or_assign(path_key(file.path), id);
  std::unordered_map<FileId, std::vector<const CallableNode*>> callables_by_file;
  for (const auto& [id, c] : graph.callables) callables_by_file[c.file].push_back(&c);

  SinceMatch match;
  for (const auto& [path, ranges] : changed) {
    const auto file = file_index.find(path_key(path));
    const auto callables = file != file_index.end() ? callables_by_file.find(file->second) : callables_by_file.end();
    const std::size_t seeds_before = match.seeds.size();
    if (callables != callables_by_file.end()) {
      for (const CallableNode* c : callables->second) {
        if (overlaps(*c, ranges)) match.seeds.insert(c->qualified_name);
      }
    }
    if (match.seeds.size() == seeds_before) match.unmatched_files.push_back(path);
  }
  return match;
}

Result<std::vector<std::string>> seed_from_git_diff(const AnalysisOptions& options, const Graph& graph,
                                                    std::vector<Notice>& notices, std::vector<AuditEvent>& events,
                                                    const std::atomic<bool>* stop) {
  std::vector<std::string> view_patterns = options.filter;
  if (!options.since) return view_patterns;
  const std::string& since = *options.since;
  const std::string context = "resolving --since " + since;
  // Behind "--end-of-options" git would take it as a revision anyway; a leading "-" is
  // still almost always an option put in the wrong place, so say so instead of guessing.
  if (since.starts_with('-')) {
    return Error("a revision may not begin with \"-\" (got `" + since + "`)").wrap(context);
  }
  // Handed to git as a C string, a revision would end at its first NUL byte, and a
  // different revision would be compared than the one asked for.
  if (since.find('\0') != std::string::npos) {
    std::string shown;
    for (const char ch : since) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
    return Error("a revision may not contain a NUL byte (got `" + shown + "`)")
        .wrap("resolving --since " + shown);
  }
  if (options.paths.empty()) return Error("no input paths given").wrap(context);

  auto top = top_level_of(git_directory_of(options.paths.front()), stop);
  if (!top) return std::move(top).error().wrap(context);
  auto diff = diff_against(top.value(), since, stop);
  if (!diff) return std::move(diff).error().wrap(context);

  const ChangedLines changed = parse_unified_diff(diff.value(), top.value());
  SinceMatch match = match_changed_lines(changed, graph);

  events.emplace_back(SinceSeedsEvent{since, std::vector<std::string>(match.seeds.begin(), match.seeds.end()),
                                      match.unmatched_files, changed.size()});
  notices.push_back(Notice::plain("qov: --since " + since + ": " + std::to_string(changed.size()) +
                                  " file(s) changed, " + std::to_string(match.seeds.size()) + " callable seed(s), " +
                                  std::to_string(match.unmatched_files.size()) + " unmatched file(s)\n"));
  for (const auto& seed : match.seeds) view_patterns.push_back(anchored_name_pattern(seed));
  return view_patterns;
}

}  // namespace qov
