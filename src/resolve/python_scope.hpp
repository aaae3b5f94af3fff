// Python's own scoping rule for bare names, in front of the name look-ups: a name that is a
// parameter of a function or named lambda around its use is that parameter, whatever
// callables of the program bear the name.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/extraction.hpp"

namespace qov {

// Whether `name`, used at `byte` of the Python file `file`, is a parameter of one of the
// file's callables whose span holds that byte (read from their signatures).
bool python_parameter_at(const FileExtraction& file, std::uint32_t byte, std::string_view name);

// Whether `name` is among the parameters of a Python signature: a definition's parameter
// list in parentheses, or a named lambda's parameters between "lambda" and its ":".
bool python_signature_binds(std::string_view signature, std::string_view name);

}  // namespace qov
