// The state of one Python extraction and the operations of its tree walk, shared by the
// files that implement them: python.cpp (the extract operation and its file-level passes),
// python_visit.cpp (definitions, calls, value references, imports) and python_types.cpp
// (class field types and constructor bindings).
//
// A `PythonVisitor` lives for one extract call on one worker; nothing in it is shared.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "lang/extraction.hpp"

namespace qov {

struct PythonVisitor {
  std::vector<std::string> scope;          // entry 0 is the module path
  std::vector<std::uint8_t> scope_kinds;   // parallel to `scope`: 0 module or function, 1 class
  std::vector<std::vector<std::string>> class_bases;          // one per enclosing class
  std::vector<std::map<std::string, std::string>> field_types;  // field -> type name ("" = disputed)
  std::vector<std::set<std::string>> annotated_fields;        // fields annotated in the class body
  ExtractContext context;
  std::string_view source;
  FileExtraction* out = nullptr;
  std::set<std::string> local_classes;  // simple names of classes defined inside a function
  const TSTree* tree = nullptr;
  std::vector<Reexport> all_names;  // "__all__" entries in the order the walk met them
  // Start bytes of the callables recorded so far, by the qualified name's part before its
  // last "." (in `callables` order), so that leaving a class finds its members directly.
  std::unordered_map<std::string, std::vector<std::uint32_t>> members_by_owner;
};

// Appends a callable to the record and to `members_by_owner`.
void python_push_callable(PythonVisitor& v, ExtractedCallable c);

// The grammar fields the walk reads, looked up by id (resolved once per process) rather
// than by name on every node.
enum class PyField : std::uint8_t { Name, Body, Left, Right, Type, Function, Attribute, Object, Arguments };

// The node's child in that field; a null node when there is none.
TSNode python_field(TSNode node, PyField field);

// The module path of a file: the package directories that hold an "__init__.py" (outermost
// first) and the file stem, joined with ".". Tests the file system for every call.
std::string python_module_path(std::string_view path);

// Walks the whole tree under `root` (iteratively: depth costs no call stack).
void python_visit(PythonVisitor& v, TSNode root);

// The scope entries and the name joined with ".".
std::string python_qualified_name(const std::vector<std::string>& scope, std::string_view name);

// Public for dunder names and names without a leading underscore, otherwise private.
Visibility python_visibility(std::string_view name);

// The class name a call's function node names (identifier, or an attribute's last name)
// when it starts, after leading underscores, with an upper-case letter.
std::optional<std::string> python_class_call_name(TSNode function, std::string_view source);

// The import fact of an import statement's trimmed text.
ImportFact python_import_fact(std::string_view text, std::uint32_t line, std::uint32_t byte);

// Type facts, called by the class case and the expression-statement case of the walk.
void python_enter_class_fields(PythonVisitor& v, TSNode class_node);
void python_constructor_assignment(PythonVisitor& v, TSNode statement);
void python_leave_class_fields(PythonVisitor& v);

// Drops the bindings to a local class whose simple name another class of the file shares.
void python_filter_local_classes(PythonVisitor& v);

// The "__all__" scan rides on the walk (it covers every node the walk reaches, and nothing an
// import statement holds is an assignment): `python_collect_all_names` reads one assignment,
// `python_all_exports` sorts the collected names and drops duplicates.
void python_collect_all_names(PythonVisitor& v, TSNode assignment);
std::vector<Reexport> python_all_exports(std::vector<Reexport> names);

}  // namespace qov
