// Unresolved-call records held packed into bytes while they wait. A run holds millions of
// records between the pass that finds them and the step that decides which stay; packed,
// each costs its texts and a few bytes rather than a whole record object.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "core/audit.hpp"

namespace qov {

class PackedCalls {
 public:
  PackedCalls() = default;
  // The records, packed in their order.
  explicit PackedCalls(std::span<const AuditUnresolvedCall> calls);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The records as they were packed, in order, appended to `out`.
  void unpack_into(std::vector<AuditUnresolvedCall>& out) const;

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t count_ = 0;
};

}  // namespace qov
