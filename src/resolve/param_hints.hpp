// Declared parameter types read from the signature texts of one file's callables, for the
// receiver propagation: repo.save() inside def store(repo: Repo) names a Repo.
//
// The reading is textual (no parse tree): the parameter list between the signature's first
// '(' and its last ')' is cut at every ',' and each piece is read as name: Type, as a C++
// declaration (C++ files only), or as Type name (all other files). Pure; never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/extraction.hpp"

namespace qov {

struct ParamHint {
  std::string name;             // as written, a "mut " prefix removed
  std::string type;             // the head of the declared type
  std::uint32_t callable_start = 0;  // start byte of the declaring callable
};

// The hints of every callable, in extraction order and, within one, by parameter position;
// a parameter of a built-in type (String, Boolean) among them when `builtin_types`.
std::vector<ParamHint> collect_param_hints(std::span<const ExtractedCallable> callables, bool cpp,
                                          bool builtin_types = false);

// The same read by the language's parameter-list reader (resolve/parameter_lists.hpp): every
// parameter that declares a name and a type, the type as a value of it is called by.
std::vector<ParamHint> collect_declared_param_hints(std::string_view language,
                                                    std::span<const ExtractedCallable> callables);

// The same for Go declarations: every name of the receiver, parameter and named-result
// lists (`x *T`, `a, b pkg.T`, `s Stack[T]`) with the named type it is declared with; a
// slice, array, map or channel (`xs []*T`, `args ...T`) with the Go container marker and the
// type's text, for the elements a range or an index reads.
std::vector<ParamHint> collect_go_param_hints(std::span<const ExtractedCallable> callables);

// The named type a Go type's text stands for: T, *T, pkg.T, T[A, B]; none for a slice, map,
// channel, function, interface or struct type, a variadic one, or a predeclared one.
std::optional<std::string_view> go_type_head(std::string_view type);

// The named type of a Go declaration's first result (`func f() *T`, `func (r R) m() (T, error)`);
// none for a function literal bound with `:=`, no result or an unnamed kind of type.
std::optional<std::string_view> go_result_type(std::string_view signature);

// The type head of one C++ parameter word: a container's capitalised element type when it
// has one (std::shared_ptr<Widget> gives Widget), else the capitalised type itself
// (Registry<int> gives Registry). A view into `word`.
std::optional<std::string_view> cpp_param_type_head(std::string_view word);

}  // namespace qov
