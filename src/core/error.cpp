#include "core/error.hpp"

namespace qov {

std::string Error::to_line() const {
  std::string line;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (i != 0) line += ": ";  // every cause is joined, an empty phrase too
    line += chain_[i];
  }
  return line;
}

void invariant_failed(std::string message) { throw InvariantViolation(std::move(message)); }

}  // namespace qov
