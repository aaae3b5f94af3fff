#include "core/os_error.hpp"

#include <cstring>

namespace qov {
namespace {

// `strerror_r` comes in two forms: the GNU one returns the text (which may or may not be
// the buffer), the POSIX one fills the buffer and returns a status. Overloads pick the
// right reading for whichever form the C library declares.
[[maybe_unused]] const char* strerror_result(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] const char* strerror_result(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}

}  // namespace

std::string os_error_text(int errnum) {
  char buffer[256] = {};
  const char* text = strerror_result(::strerror_r(errnum, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(errnum);
  return text;
}

}  // namespace qov
