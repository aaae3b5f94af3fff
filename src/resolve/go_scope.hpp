// What a Go file can name: its own package (a package is the files of one directory that
// share a package clause) and the packages it imports, each under the name the file uses.
// Go resolves a bare call only in the caller's package (or a dot-imported one), a call
// qualified by an import name only in that package, and a call on a value only to a method;
// an unexported name never leaves its package. The cross-file and in-file passes ask these
// questions of a candidate in front of their general rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/extraction.hpp"
#include "core/graph.hpp"

namespace qov {

struct GoImport {
  std::string_view name;  // the local name: the alias, else the package's default name; "." for a dot import
  std::string_view path;  // the import path
};

struct GoFileScope {
  std::string_view package;  // the package clause's name
  std::string_view dir;      // the file's directory, as walked
  std::vector<GoImport> imports;

  // The import the file knows under `name`; none for "_", "." and names it does not import.
  const GoImport* import_named(std::string_view name) const;
};

// The package clause's name of one Go file's extraction record (a view into it); empty when
// it records none.
std::string_view go_package_of(const FileExtraction& file);

// The scope of one Go file's extraction record (views into it).
GoFileScope go_file_scope(const FileExtraction& file);

// Where a callable of the graph is declared, as Go sees it.
struct GoPlace {
  std::string_view package;  // the first segment of its qualified name
  std::string_view dir;      // its file's directory
  std::string_view owner;    // a method's receiver type; empty for a function
  bool method = false;
  bool closure = false;
};
std::optional<GoPlace> go_place(const Graph& graph, CallableId id);

// The directory part of a path ("" for a bare name).
std::string_view go_dir_of(std::string_view path);

// Whether an import path is a module's (its first segment holds a dot: a domain), not the
// standard library's.
bool go_is_module_path(std::string_view import_path);

// How well a package directory answers an import path: the number of the path's trailing
// segments the directory ends with (a module-cache directory "name@version" counts as
// "name"); 0 when the last does not match, or when a path whose first segment holds no dot
// (the standard library's form) is not matched whole.
std::size_t go_import_match(std::string_view dir, std::string_view import_path);

}  // namespace qov
