// Name patterns: how the options that select callables by name (`filter`, `exclude_glob`,
// `exclude_regex`, and the `roots` and `root_attributes` of the dead-code configuration)
// compile and match. The filter view, the exclusion view, the dead-code roots and the
// saved-graph replay all go through this header.
//
// A pattern text that begins with exactly "glob:" is a glob of the rest (see name_glob.hpp:
// whole-name match); any other text is a regular expression that matches anywhere in the
// name ("^" and "$" anchor it). Regular expressions run on a linear-time engine: case
// sensitive unless the pattern turns folding on inline ("(?i)"), "." matching any code
// point; look-around and back-references are refused. Subjects are matched as stored
// (a qualified name or one attribute text), never normalized; a subject that is not valid
// UTF-8 is matched as its lossy text.
//
// Errors are message strings, never faults: each compile function stops at the first bad
// text of its list and returns that text's message; the caller decides where it surfaces.
// The message texts are fixed:
//   filter / roots:   "invalid glob pattern '{}': {}" (the glob without its prefix and the
//                     glob parser's message) or "invalid regex pattern '{}': {}" (the whole
//                     text and the engine's message);
//   filter list:      "--filter: " before one of the above;
//   exclude_glob:     "--exclude-glob: invalid glob pattern '{}': {}";
//   exclude_regex:    "--exclude-regex: invalid regex pattern '{}': {}".
// The engine's message for look-around is "look-around, including look-ahead and
// look-behind, is not supported"; for a back-reference "backreferences are not supported".
//
// Compiled patterns are immutable and own their compiled form (shared between copies);
// matching is thread-safe. Nothing here reads or changes a graph beyond the names.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/graph.hpp"
#include "core/ids.hpp"
#include "driver/name_glob.hpp"

namespace re2 {
class RE2;
}

namespace qov {

class NamePattern {
 public:
  static NamePattern from_glob(NameGlob glob);
  static NamePattern from_regex(std::shared_ptr<const re2::RE2> regex);

  // A glob must cover the whole subject; a regular expression may match anywhere in it.
  bool matches(std::string_view subject) const;

 private:
  std::variant<NameGlob, std::shared_ptr<const re2::RE2>> form_;
};

// One user root of the dead-code analysis: the label says which rule selected it (the
// `roots` pattern exactly as written, or "root_attributes").
struct UserRoot {
  std::string label;
  CallableId id;
  friend bool operator==(const UserRoot&, const UserRoot&) = default;
};

// A glob, or the glob parser's message "Pattern syntax error near position {}: {}".
std::variant<NamePattern, std::string> compile_glob_pattern(std::string_view text);

// A regular expression, or the engine's message.
std::variant<NamePattern, std::string> compile_regex_pattern(std::string_view text);

// One pattern text of `filter` or `roots`: "glob:" selects a glob; otherwise a regular
// expression. Errors: "invalid glob pattern '{}': {}" / "invalid regex pattern '{}': {}".
std::variant<NamePattern, std::string> parse_filter_pattern(std::string_view text);

// `parse_filter_pattern` over a list, in order; the first failure's message is returned
// and the texts after it are not compiled. An empty list gives an empty list.
std::variant<std::vector<NamePattern>, std::string> compile_name_patterns(std::span<const std::string> texts);

// The `filter` list: as `compile_name_patterns`, a failure prefixed with "--filter: ".
std::variant<std::vector<NamePattern>, std::string> compile_filter_patterns(std::span<const std::string> texts);

// Every text as a glob ("glob:" is part of the glob here), or
// "--exclude-glob: invalid glob pattern '{}': {}" for the first that fails.
std::variant<std::vector<NamePattern>, std::string> compile_exclude_globs(std::span<const std::string> texts);

// Every text as a regular expression, or "--exclude-regex: invalid regex pattern '{}': {}"
// for the first that fails.
std::variant<std::vector<NamePattern>, std::string> compile_exclude_regexes(std::span<const std::string> texts);

// True when one of `patterns` matches `subject`; tried in list order, the first hit wins.
bool matches_any(std::span<const NamePattern> patterns, std::string_view subject);

// The ids of the callables whose qualified name matches one of `texts`, in the graph's
// order, each once; or the first compile failure's message, unchanged.
std::variant<std::vector<CallableId>, std::string> match_callable_names(const Graph& graph,
                                                                        std::span<const std::string> texts);

// The dead-code configuration's user roots: for each `roots` text in order, every callable
// it matches (graph order) labelled with that text; then, when `root_attributes` is not
// empty, each callable with an attribute that one of them matches, once, labelled
// "root_attributes". A callable matched by two `roots` texts appears once per text. The
// first bad pattern's message ends the operation.
std::variant<std::vector<UserRoot>, std::string> match_user_roots(const Graph& graph,
                                                                  std::span<const std::string> roots,
                                                                  std::span<const std::string> root_attributes);

}  // namespace qov
