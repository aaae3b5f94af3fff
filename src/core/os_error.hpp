// The operating system's wording for an errno value, for the causes of error chains and the
// details of walker records.
#pragma once

#include <string>

namespace qov {

// The system's message for `errnum` ("No such file or directory"). Thread-safe (it never
// reads the shared buffer of `strerror`); never fails: an unknown number still yields a
// text ("Unknown error 4242").
std::string os_error_text(int errnum);

}  // namespace qov
