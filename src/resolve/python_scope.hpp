// Python's own scoping rule for bare names, in front of the name look-ups: a name that is a
// parameter of a function or named lambda around its use is that parameter, whatever
// callables of the program bear the name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/extraction.hpp"

namespace qov {

// Whether `name`, used at `byte` of the Python file `file`, is a parameter of one of the
// file's callables whose span holds that byte (read from their signatures).
bool python_parameter_at(const FileExtraction& file, std::uint32_t byte, std::string_view name);

// Whether `name` is among the parameters of a Python signature: a definition's parameter
// list in parentheses, or a named lambda's parameters between "lambda" and its ":".
bool python_signature_binds(std::string_view signature, std::string_view name);

// The local names a Python file's imports bind, each with what it stands for: "from m import
// A as B" binds B to m.A, "import a.b" binds a to a, "import a.b as c" binds c to a.b. The
// keys view the file's import facts.
std::unordered_map<std::string_view, std::string> python_import_bindings(const FileExtraction& file);

}  // namespace qov
