#include "driver/since.hpp"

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

// Options in front of every git command: no file-system monitor hook, and paths printed as
// they are rather than quoted with octal escapes (a non-ASCII name must still match).
std::vector<std::string> git_prelude(std::string directory) {
  return {"-c", "core.fsmonitor=false", "-c", "core.quotePath=false", "-C", std::move(directory)};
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

Result<ProgramOutput> run_git(std::vector<std::string> args) {
  return run_program("git", args, kGitRedirectingVariables);
}

Result<std::string> top_level_of(std::string directory) {
  auto args = git_prelude(std::move(directory));
  args.insert(args.end(), {"rev-parse", "--show-toplevel"});
  auto run = run_git(std::move(args));
  if (!run) return std::move(run).error().wrap("failed to invoke `git rev-parse`").wrap(std::string(kNeedsRepository));
  if (!run.value().succeeded()) return Error(trimmed_stderr(run.value())).wrap(std::string(kNeedsRepository));
  if (auto bad = invalid_utf8(run.value().out)) {
    return std::move(*bad).wrap("`git rev-parse` output was not valid UTF-8").wrap(std::string(kNeedsRepository));
  }
  return std::string(trim_white_space(run.value().out));
}

Result<std::string> diff_against(const std::string& top_level, const std::string& revision) {
  // The "a/" and "b/" prefixes are asked for explicitly: the diff reader strips exactly
  // those, and a user's configuration may choose others or none.
  auto args = git_prelude(top_level);
  args.insert(args.end(), {"diff", "--unified=0", "--no-color", "-M", "--no-ext-diff", "--no-textconv",
                           "--src-prefix=a/", "--dst-prefix=b/", "--end-of-options", revision});
  auto run = run_git(std::move(args));
  if (!run) return std::move(run).error().wrap("failed to invoke `git diff`");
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
                                                    std::vector<Notice>& notices, std::vector<AuditEvent>& events) {
  std::vector<std::string> view_patterns = options.filter;
  if (!options.since) return view_patterns;
  const std::string& since = *options.since;
  const std::string context = "resolving --since " + since;
  // Behind "--end-of-options" git would take it as a revision anyway; a leading "-" is
  // still almost always an option put in the wrong place, so say so instead of guessing.
  if (since.starts_with('-')) {
    return Error("a revision may not begin with \"-\" (got `" + since + "`)").wrap(context);
  }
  if (options.paths.empty()) return Error("no input paths given").wrap(context);

  auto top = top_level_of(git_directory_of(options.paths.front()));
  if (!top) return std::move(top).error().wrap(context);
  auto diff = diff_against(top.value(), since);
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
