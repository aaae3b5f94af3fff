// The operating system's wording for an errno value, for the causes of error chains and the
// details of walker records.
#pragma once

#include <string>

namespace qov {

// Thread-safe; never fails (an unknown number still yields a text).
std::string os_error_text(int errnum);

}  // namespace qov
