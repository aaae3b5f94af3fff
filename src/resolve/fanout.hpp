// Candidate fan-out: which callables of the whole program one call site may reach, found by
// a fixed chain of strategies (the file's imports, the receiver read as a path, the owner
// types a type-like receiver names, then every callable bearing the callee's name, bounded
// by the fan-out cap). The first strategy that finds something ends the search.
//
// Makes no edges: the per-file job turns the targets into edges, or the two give-up facts
// into an unresolved record. Reads the shared index and one file's import table only, so
// every per-file job calls it concurrently without locks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/extraction.hpp"
#include "resolve/cross_file_index.hpp"
#include "resolve/go_scope.hpp"
#include "resolve/import_table.hpp"
#include "resolve/language_rules.hpp"

namespace qov {

// Descriptor references resolve to at most this many same-named callables; glob imports to
// at most eight; the unique-name step to at most three.
inline constexpr std::size_t kDescriptorCandidateLimit = 4;
inline constexpr std::size_t kGlobCandidateLimit = 8;
inline constexpr std::size_t kUniqueNameLimit = 3;

// What one file's job hands every call of the file.
struct FanoutContext {
  const CrossFileIndex& index;
  const ImportTable& table;
  const GlobCallables& globs;
  std::string_view language;
  const ResolveLanguageRules& rules;
  FileId file;
  // Whether a name holding "::" can be found for the file's language
  // (`may_find_double_colon_names`); when not, such keys are not looked up.
  bool double_colon_names = true;
  // The file's packages when its language scopes names by package (Go); null otherwise.
  const GoFileScope* go = nullptr;
  // The file's import facts, for the languages whose type names resolve through them (C#'s
  // `using` directives).
  std::span<const ImportFact> imports{};
};

struct FanoutOutcome {
  // None, or a non-empty list in the order the winning strategy found the ids (not
  // de-duplicated).
  std::optional<std::vector<CallableId>> targets;
  // Set only when the fan-out gave up: the number of candidates it was left with.
  std::uint32_t candidate_count = 0;
  // Set when a bare call named a known class that has no constructor of its own.
  bool class_without_init = false;
  // Set when the receiver's declared type alone chose the targets (its own methods, those of
  // the type an import names, or those it embeds), not a look-up by the callee's name.
  bool typed = false;
  // Set when the targets are the methods of the type the receiver names (its declared type,
  // or a class named outright) or of that type's bases.
  bool by_type = false;
  // Set when the one target was decided by a type (the receiver's, or the class a call names)
  // and the overloads of its name, not guessed from the name.
  bool decided = false;
};

// The targets of `site` (its callee, receiver, keyword names and macro flag), made from the
// callable named `enclosing_name` (none outside every callable). Never fails: a missing
// entry or a text without separators leads to the next strategy or to none. `same_named`,
// when given, is the entry of the site's language and callee (its caller's, to share).
FanoutOutcome xfile_fanout_reference(const FanoutContext& ctx, const CallSite& site,
                                     std::optional<std::string_view> enclosing_name);
// `caller`, when given, is the callable the call is made in (Scala reads which type it
// belongs to: an object's method or its companion class's).
FanoutOutcome xfile_fanout_reference(const FanoutContext& ctx, const CallSite& site,
                                     std::optional<std::string_view> enclosing_name, SameNamedEntry& same_named,
                                     std::optional<CallableId> caller = std::nullopt);

// Whether a candidate with signature `signature` accepts every keyword name the call
// passes: a signature without a parameter list, with a "**" catch-all or without names, and
// a call without keywords, always do.
bool accepts_keywords(std::string_view signature, std::span<const std::string> keywords);

// The candidates that remain once the trait methods implemented among them are dropped: a
// candidate qualified as <Type as Trait>::m names Trait, and the trait's own method
// Trait::m then leaves.
std::vector<CallableId> narrow_by_traits(const Graph& graph, std::vector<CallableId> candidates);

}  // namespace qov
