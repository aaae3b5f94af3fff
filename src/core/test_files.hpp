// Whether a file is a test file, and by which rule. Pure: reads only its arguments.
#pragma once

#include <optional>
#include <string_view>

#include "core/enums.hpp"

namespace qov {

// Language rules of the file's language first (in their fixed order), then the generic
// directory rule over every component but the last. None when nothing matches or the path
// has no file name.
std::optional<TestFileRule> classify_test_file(std::string_view path, std::string_view language_id);

}  // namespace qov
