// The import table of one file for cross-file resolution: what each local name may stand
// for, which short names denote which modules, which modules are imported whole, which
// callables those bring into reach, and which type each local variable has.
//
// Built from the file's import facts by one dispatch on the fact's kind and, for some
// kinds, on the language's row of the resolution rules; module texts that name files are
// resolved lexically (module_paths.hpp). Built and read by one file's job, on one worker.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/extraction.hpp"
#include "resolve/cross_file_index.hpp"
#include "resolve/module_paths.hpp"
#include "resolve/parameter_lists.hpp"

namespace qov {

struct ImportTable {
  ImportTable() = default;
  ImportTable(ImportTable&&) = default;
  ImportTable& operator=(ImportTable&&) = default;
  // The names borrow from `own_texts`: a copy would borrow from the original's.
  ImportTable(const ImportTable&) = delete;
  ImportTable& operator=(const ImportTable&) = delete;

  // The texts the table made (joined module paths, Rust use keys), kept where they stay put.
  std::deque<std::string> own_texts;
  // Local name to the qualified names or module paths it may stand for, insertion order;
  // texts borrowed from the file's facts, the facts of the files it includes, or `own_texts`.
  ImportedNames imported_names;
  // Alias or short module name to the module text; a later insert replaces the value.
  TextIndex<std::string> module_aliases;
  // Modules imported as a whole, in fact order.
  std::vector<std::string> whole_module_imports;
  // Variable to its type, only for variables bound to one type.
  TextIndex<std::string> variable_types;
  // Files module-path resolution expanded for this file, with their remaining depth.
  VisitedFiles visited_files;
  // Every whole-module import and aliased module with "." as "/", ASCII-lower-cased, sorted,
  // each once: a same-language file whose lower-cased path holds one of them as a
  // substring brings its callables into reach (`GlobCallables`).
  std::vector<std::string> module_patterns;
};

// Builds the table of `file`. Cannot fail; a fact no rule takes adds nothing.
ImportTable build_import_table(const FileExtraction& file, const CrossFileIndex& index);

// The callables that the whole-module imports and aliased modules of one file bring into
// reach, by simple name: the callables of every same-language file whose path matches a
// module pattern, in file order, each given as the id its qualified name has in the index.
// Asked name by name, so only the files of callables that bear the name are ever matched;
// a file's match is remembered for the rest of the job. One instance per job.
class GlobCallables {
 public:
  GlobCallables(const ImportTable& table, const CrossFileIndex& index, std::string_view language)
      : table_(table), index_(index), language_(language) {}

  // The ids under `name`, or an empty list; stops collecting once `limit` is exceeded (the
  // result then holds limit + 1 ids).
  std::vector<CallableId> named(std::string_view name, std::size_t limit) const;
  // The same, for a name whose entry its caller has looked up already.
  std::vector<CallableId> named(SameNamedEntry& entry, std::size_t limit) const;

 private:
  // Whether the file at `position` of the index's files matches, remembered.
  bool file_matches(std::uint32_t position) const;

  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kMatches = 1;
  static constexpr std::uint8_t kNoMatch = 2;

  const ImportTable& table_;
  const CrossFileIndex& index_;
  std::string_view language_;
  bool overloads_ = reads_parameter_lists(language_);
  mutable std::vector<std::uint8_t> matched_;  // by file position, made on first use
};

}  // namespace qov
