// Seeding the views from a git diff (`since`): git says which lines of the working tree
// differ from a revision; the callables whose spans touch them become anchored name
// patterns added to the `filter` patterns, so the views grow outward from changed code.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/graph.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"
#include "driver/unified_diff.hpp"

namespace qov {

// The environment variables removed before git runs: any of them would point git at another
// repository, work tree or object store than the one that holds the input.
inline constexpr std::string_view kGitRedirectingVariables[] = {
    "GIT_DIR",     "GIT_WORK_TREE",  "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_COMMON_DIR", "GIT_NAMESPACE", "GIT_PREFIX"};

// `filter`, then (when `since` is given) one "^…$" pattern per seeded qualified name in
// byte order. With `since` it runs git twice and appends the "--since" notice and the
// SinceSeeds audit event. Reads the graph only. Fails, wrapped in "resolving --since {}",
// when git cannot run, the inputs lie in no repository, git rejects the revision, or the
// revision begins with "-"; also when a git command outlasts its time limit, or `stop`
// becomes true while one runs (the command is ended either way).
Result<std::vector<std::string>> seed_from_git_diff(const AnalysisOptions& options, const Graph& graph,
                                                    std::vector<Notice>& notices, std::vector<AuditEvent>& events,
                                                    const std::atomic<bool>* stop = nullptr);

// The changed files' seeds and the files that added none (exposed for tests).
struct SinceMatch {
  std::set<std::string> seeds;
  std::vector<std::string> unmatched_files;  // in `changed` order (component-wise)
};
SinceMatch match_changed_lines(const ChangedLines& changed, const Graph& graph);

// "^" + the name with a backslash before each regular-expression metacharacter + "$".
std::string anchored_name_pattern(std::string_view qualified_name);

// Where git is asked for the top level: the first input when it is a directory, else its
// parent ("." when it has none).
std::string git_directory_of(std::string_view first_input);

}  // namespace qov
