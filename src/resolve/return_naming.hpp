// The last two ways the receiver propagation names a receiver's type when nothing declares
// it: the return type of a function the file called bare before the site (conn after
// conn = connect()), and the file's own type names in lower-camel or lower-case form
// (userService in a file that defines UserService). Both are per-file state, built and
// used inside one propagation call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/extraction.hpp"
#include "resolve/lookups.hpp"
#include "resolve/type_hints.hpp"

namespace qov {

// Callee name to the smallest byte offset among the call sites with an empty receiver.
std::unordered_map<std::string_view, std::uint32_t> min_value_name_index(std::span<const CallSite> sites);

// Return-type naming over one file's call sites (as the plugin recorded them). Scans the
// sites for its first 8 candidate tests, then answers from `min_value_name_index`, built
// once, with each receiver's candidates walked once; both give the same answers.
class ReturnTypeNaming {
 public:
  ReturnTypeNaming(std::span<const CallSite> sites, const ReturnTypeIndex& index) : sites_(sites), index_(index) {}

  // The head of the first candidate, in the index's order, that the file called bare
  // before `byte`: the exact lower-cased receiver first, then its singular without a final
  // 's'. None when the index is empty or nothing fits.
  std::optional<std::string> type_for(std::string_view receiver, std::uint32_t byte);

  // Whether the bare-call index has been built (for tests of the cost bound).
  bool built_index() const { return built_; }

 private:
  // One candidate that was called bare before any candidate ahead of it in the index's
  // order: its first bare call and its head.
  struct Step {
    std::uint32_t first_byte;
    const std::string* head;
  };

  bool called_bare_before(std::string_view callee, std::uint32_t byte);
  const std::vector<Step>& steps_for(std::string_view receiver);

  std::span<const CallSite> sites_;
  const ReturnTypeIndex& index_;
  std::uint32_t tested_ = 0;
  bool built_ = false;
  std::unordered_map<std::string_view, std::uint32_t> bare_calls_;
  // Receiver as written to its steps, once the bare-call index is built: a file names the
  // same receiver at many sites, and its candidates are walked once.
  TextIndex<std::vector<Step>> steps_;
};

// Lower-case form to type name, from the capitalised name segments of the file's callables.
using FileTypeNames = TextIndex<std::string>;
FileTypeNames file_type_names(std::span<const ExtractedCallable> callables);

}  // namespace qov
