#include "walk/os_error.hpp"

#include <system_error>

namespace qov {

std::string os_error_text(int errnum) { return std::generic_category().message(errnum); }

}  // namespace qov
