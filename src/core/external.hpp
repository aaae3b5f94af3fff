// Standard-library name sets for 30 languages, and the sorting of a file's unresolved calls
// into calls of the language's standard library, calls that leave the analysed code, and
// calls that stay unresolved because the analysed code defines a matching name.
//
// The name sets are built from lists compiled into the module (stdlib_names/*.txt), once per
// process on first use; concurrent first callers wait for the one that builds them, and
// afterwards every thread reads them without a lock until the module is unloaded. A set
// holds views into the embedded lists: nothing is copied, and a view stays valid for the
// life of the module.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/audit.hpp"
#include "core/facts.hpp"
#include "core/ids.hpp"
#include "core/text_hash.hpp"

namespace qov {

// A set of names. Views into text that outlives the set (the embedded lists, or the text
// handed to `name_list_to_set`).
using NameViewSet = std::unordered_set<std::string_view, TextHash, std::equal_to<>>;

struct StdlibNameSet {
  std::string_view language;  // the plugin id
  NameViewSet names;
};

// The table of all 30 sets, in its fixed order. Built on first use; thread-safe.
std::span<const StdlibNameSet> stdlib_name_sets();

// The set of the entry whose language id equals `language` byte for byte, or null (ids are
// lower-case: "Python" has none). The pointer lives as long as the module. Thread-safe.
const NameViewSet* stdlib_names_for_language(std::string_view language);

// The names of a list: one per line, each line ended by LF or CR LF (the ending is not part
// of the name; a last line without one still counts); empty lines skipped; nothing else
// trimmed. A repeated name is one member. The set views into `list`, which must outlive it.
NameViewSet name_list_to_set(std::string_view list);

// True when `name` is in `set`, or, when it holds a '.', when its part before the first '.'
// is (so "os.path" counts as a member when "os" is one). False for an empty set.
bool name_in_set_or_module(std::string_view name, const NameViewSet& set);

// One file's import tables: a local name to the module it stands for, for plain imports
// (`module_aliases`) and for names imported from a module (`imported_names`).
using TextMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
struct FileImportMaps {
  TextMap module_aliases;
  TextMap imported_names;
  friend bool operator==(const FileImportMaps&, const FileImportMaps&) = default;
};
using FileImportMapsById = std::unordered_map<FileId, FileImportMaps>;

// The three groups, each in input order.
struct ClassifiedCalls {
  std::vector<AuditUnresolvedCall> unresolved_calls;  // left as they came
  std::vector<AuditUnresolvedCall> stdlib_calls;      // name_screen_applied = "stdlib"
  std::vector<AuditUnresolvedCall> external_calls;    // name_screen_applied = "external"
};

// The qualifiers that name the enclosing object: calls through them never reach a library.
inline constexpr std::string_view kSelfQualifiers[] = {"cls", "self", "Self", "this"};

// Takes the calls over and returns each in exactly one group. `defined_names` are the names
// the analysed files define; `language` picks the name set (none for a language outside the
// table); `imports` holds the import maps of the calls' files (null when there are none).
// Reads only its arguments and the shared table: safe to call from many threads at once.
ClassifiedCalls classify_external_call(std::vector<AuditUnresolvedCall> calls, const StringSet& defined_names,
                                       std::string_view language, const FileImportMapsById* imports);

}  // namespace qov
