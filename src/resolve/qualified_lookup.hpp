// Four small rules of cross-file resolution: a qualified name to its callable (through Rust
// re-exports, and across C, C++ and Objective-C), whether a Rust candidate may be called
// from a site (test modules, private items of other files), whether a Rust path leads out
// of the analysed crates, and the module a leading "self", "super" or "crate" stands for.
//
// All read only the shared index, the graph and one file's import table: safe from every
// per-file job at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "resolve/cross_file_index.hpp"
#include "resolve/module_paths.hpp"

namespace qov {

inline constexpr std::size_t kReexportChainLimit = 8;

// The callable whose qualified name is `name` in `language`; else, following Rust
// re-exports, the callable a chain of at most seven re-export targets reaches (the eighth
// link ends it, so a cycle cannot loop); else, for C, C++ and Objective-C, the callable of
// that name in another of the three, in the order c, cpp, objc.
std::optional<CallableId> lookup_qualified_name(const CrossFileIndex& index, std::string_view language,
                                                std::string_view name);

// Whether `lookup_qualified_name` can find a name holding "::" in `language`: false when no
// qualified name of the language (or, for C, C++ and Objective-C, of any of the three) holds
// one and no Rust re-export applies, so such a look-up may be skipped.
bool may_find_double_colon_names(const CrossFileIndex& index, std::string_view language);

// Whether a Rust candidate stays: false for an item of a tests module called from outside it
// (unless a use names it or glob-imports the module), and for a private item of another file
// called from outside its module. An id the graph does not hold stays.
bool candidate_visible(const Graph& graph, CallableId candidate, FileId referencing_file,
                       std::optional<std::string_view> enclosing_name, const ImportedNames& imported_names);

// Whether the first segment of a Rust path names a crate outside the workspace: the standard
// crates always; otherwise any name that is neither an analysed crate nor a type with
// methods, after following an alias or use of that name to its own first segment.
bool is_external_crate_path(std::string_view segment, const NameViewSet& rust_crates,
                            const NameViewSet& rust_method_types, const ImportedNames& imported_names,
                            const TextIndex<std::string>& module_aliases);

// The module path a leading "self", "super" or "crate" of a Rust path stands for, seen from
// the callable named `enclosing_name`; none for any other segment or too short a name.
std::optional<std::string> rust_path_anchor(std::string_view segment, std::string_view enclosing_name);

}  // namespace qov
