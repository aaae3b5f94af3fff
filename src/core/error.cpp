#include "core/error.hpp"

namespace qov {

std::string Error::to_line() const {
  std::string line;
  for (const auto& part : chain_) {
    if (!line.empty()) line += ": ";
    line += part;
  }
  return line;
}

void invariant_failed(std::string message) { throw InvariantViolation(std::move(message)); }

}  // namespace qov
