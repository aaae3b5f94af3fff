#pragma once
// The built-in framework rule table: for each framework in each language, how the detection
// scan recognises the framework, how the matcher finds its handlers, which EntryKind they get,
// and the notice reported when the framework's handlers cannot be found.
//
// The rows live in builtin_rules.json next to this header; the build turns that file into
// constant-initialized static data (gen_builtin_rules.py), so nothing is parsed at run time.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/enums.hpp"
#include "resolve/frameworks/framework_rule.hpp"

namespace qov {

// One row of the table. Every text and list points into static storage that lives as long as
// the program; a row is never copied into owned strings by the table itself.
struct BuiltinFrameworkRule {
  std::string_view id;                               // framework id; also the edge family
  std::string_view language;                         // the language plugin id
  std::span<const std::string_view> detect;          // import targets or their prefixes
  std::span<const std::string_view> detect_paths;    // path fragments ("dir/" or a file name)
  std::span<const std::string_view> extra_calls;     // call names that show the framework
  std::span<const std::string_view> attributes;      // decorator or attribute names of handlers
  std::span<const std::string_view> registrars;      // calls whose arguments name handlers
  std::span<const std::string_view> base_types;      // bases whose subclasses hold handlers
  std::span<const std::string_view> methods;         // handler method or function names
  std::string_view notice;                           // why entries cannot be found; may be empty
  std::span<const std::string_view> observer_types;  // property types with observer callbacks
  EntryKind kind;
  bool string_targets;              // resolve textual handler targets in registrar strings
  bool node;                        // handlers get a synthesized entry node, not only a root mark
  bool handler_on_enclosing_owner;  // look registered handlers up on the enclosing class first
};

// All rows, in the table's fixed order. Static and immutable: safe to read from any thread.
std::span<const BuiltinFrameworkRule> builtin_rule_table();

// All rows as `FrameworkRule` values, in table order: a new list with every text copied.
// `extra_calls` and `notice` stay in the table (read them by id and language).
std::vector<FrameworkRule> builtin_framework_rules();

// Matching modes: 0, a rule matches by its lists alone; 2, it has a matching stage of its
// own and so counts as having entry rules whatever its lists hold.
inline constexpr std::uint8_t kMatchByLists = 0;
inline constexpr std::uint8_t kOwnMatchingStage = 2;

// Mode 2 for id "solidity-public" with language "solidity" (its visibility stage), else 0.
// Exact comparisons; any rule, configuration rules included.
std::uint8_t is_solidity_public_rule(std::string_view id, std::string_view language);

// Mode 2 for id "worker-threads" with language "javascript" or "typescript" (its
// worker-modules stage), else 0. Exact comparisons.
std::uint8_t is_worker_threads_rule(std::string_view id, std::string_view language);

// Every `registrars` entry of every row, sorted ascending by its ASCII-lower-cased text, with one
// entry kept (the first in table order) of each run that is equal ignoring ASCII case. Built once
// on first use; concurrent first callers wait for that one build. The list and its texts are
// shared read-only until the program ends.
const std::vector<std::string_view>& registrar_name_set();

// The first row, in table order, whose id and language equal the given texts byte for byte;
// nullptr when there is none. Thread-safe; the lookup index is built once on first use.
const BuiltinFrameworkRule* find_builtin_rule(std::string_view id, std::string_view language);

// The notice of the first row with that id and language; none when no row has the pair or its
// notice is empty.
std::optional<std::string_view> builtin_rule_notice(std::string_view id, std::string_view language);

// The `extra_calls` list of the first row with that id and language; empty when there is none.
std::span<const std::string_view> builtin_rule_extra_calls(std::string_view id, std::string_view language);

// The languages that have built-in rules, sorted ascending byte for byte, without duplicates.
// A new list per call; its texts point into the static table.
std::vector<std::string_view> builtin_rule_languages();

}  // namespace qov
