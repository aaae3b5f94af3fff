// What a Python file's imports bind, for the name look-ups that put Python's own scoping in
// front of the shared mechanism.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/extraction.hpp"

namespace qov {

// The local names a Python file's imports bind, each with what it stands for: "from m import
// A as B" binds B to m.A, "import a.b" binds a to a, "import a.b as c" binds c to a.b. The
// keys view the file's import facts.
std::unordered_map<std::string_view, std::string> python_import_bindings(const FileExtraction& file);

}  // namespace qov
