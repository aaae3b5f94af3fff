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
#include "resolve/flat_map.hpp"
#include "resolve/lookups.hpp"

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
  bool nested = false;  // declared inside another callable (a function literal bound with `:=`)
  bool interface_method = false;  // a method an interface type declares
};
std::optional<GoPlace> go_place(const Graph& graph, CallableId id);

// The Go callables of a graph by where they are declared, built once per pass so that a call
// site looks up the few candidates its package or import can name instead of scanning every
// callable of the name. Closures and callables nested in others are left out of the lists
// (no other function names them); `places` holds every Go callable.
struct GoCallables {
  FlatIdMap<GoPlace> places;
  FlatTextPairMap<std::vector<CallableId>> by_dir;       // (simple name, directory)
  FlatTextPairMap<std::vector<CallableId>> by_dir_name;  // (simple name, `go_dir_import_name` of the directory)
  FlatTextPairMap<std::vector<CallableId>> by_package;   // (simple name, package clause's name)
  FlatTextMap<std::vector<CallableId>> methods;          // simple name: the methods
  FlatTextPairSet interfaces;                            // (directory, type): the interface types
};
// Views into the graph's texts: the graph must outlive the tables unchanged. Lists keep graph
// order.
GoCallables index_go_callables(const Graph& graph);

// The last segment of a directory as an import path's last segment matches it: a module-cache
// directory "name@version" as "name".
std::string_view go_dir_import_name(std::string_view dir);
// The segment of an import path that names its package directory: the last, or the one
// before a major-version suffix ("example.com/m/v2" gives "m").
std::string_view go_import_dir_name(std::string_view import_path);

// The directory up to and including its first "testdata" component; empty when it has none.
// The go command builds no package below such a directory: one there answers no import of
// code outside it.
std::string_view go_testdata_root(std::string_view dir);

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
