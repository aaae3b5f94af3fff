#include "resolve/return_naming.hpp"

#include <limits>
#include <unordered_set>
#include <vector>

#include "core/unicode.hpp"
#include "resolve/orderings.hpp"

namespace qov {
namespace {

constexpr std::uint32_t kScanTests = 8;  // candidate tests answered by scanning, per file

// The text with its first character lower-cased (full mapping), the rest unchanged.
std::string lower_first(std::string_view text) {
  if (text.empty()) return {};
  const unsigned char first = static_cast<unsigned char>(text.front());
  if (first >= 'A' && first <= 'Z') {
    std::string out(text);
    out[0] = static_cast<char>(first + 0x20);
    return out;
  }
  std::size_t pos = 0;
  decode_utf8(text, pos);
  return to_lower_full(text.substr(0, pos)) + std::string(text.substr(pos));
}

}  // namespace

std::unordered_map<std::string_view, std::uint32_t> min_value_name_index(std::span<const CallSite> sites) {
  std::unordered_map<std::string_view, std::uint32_t> out;
  for (const CallSite& s : sites) {
    if (!s.receiver.empty()) continue;
    auto [it, fresh] = out.try_emplace(s.callee, s.byte);
    if (!fresh && s.byte < it->second) it->second = s.byte;
  }
  return out;
}

bool ReturnTypeNaming::called_bare_before(std::string_view callee, std::uint32_t byte) {
  const std::uint32_t tested = tested_;
  if (tested_ < std::numeric_limits<std::uint32_t>::max()) ++tested_;
  if (!built_ && tested < kScanTests) {
    for (const CallSite& s : sites_) {
      if (s.receiver.empty() && s.callee == callee && s.byte < byte) return true;
    }
    return false;
  }
  if (!built_) {
    bare_calls_ = min_value_name_index(sites_);
    built_ = true;
  }
  const auto it = bare_calls_.find(callee);
  return it != bare_calls_.end() && it->second < byte;
}

// The candidates of the receiver's buckets in the order `type_for` tests them, kept only
// where a candidate's first bare call comes before that of every candidate ahead of it. The
// first candidate called before a byte always is such a one, so the first step whose call
// comes before the byte gives the same answer as testing every candidate.
const std::vector<ReturnTypeNaming::Step>& ReturnTypeNaming::steps_for(std::string_view receiver) {
  if (const auto it = steps_.find(receiver); it != steps_.end()) return it->second;
  std::vector<Step> steps;
  const std::string lower = to_lower_full(receiver);
  const std::string_view exact = lower;
  std::uint32_t earliest = std::numeric_limits<std::uint32_t>::max();
  for (const std::string_view key : {exact, exact.ends_with('s') ? exact.substr(0, exact.size() - 1) : exact}) {
    if (const auto* bucket = map_get_by_name(index_.buckets, key)) {
      if (!built_) {
        bare_calls_ = min_value_name_index(sites_);
        built_ = true;
      }
      for (const auto& [name, head] : *bucket) {
        const auto called = bare_calls_.find(name);
        if (called == bare_calls_.end() || called->second >= earliest) continue;
        earliest = called->second;
        steps.push_back({earliest, &head});
      }
    }
    if (!exact.ends_with('s')) break;
  }
  return steps_.emplace(std::string(receiver), std::move(steps)).first->second;
}

std::optional<std::string> ReturnTypeNaming::type_for(std::string_view receiver, std::uint32_t byte) {
  if (index_.empty) return std::nullopt;
  if (built_ || tested_ >= kScanTests) {
    for (const Step& step : steps_for(receiver)) {
      if (step.first_byte < byte) return *step.head;
    }
    return std::nullopt;
  }
  const std::string lower = to_lower_full(receiver);
  const std::string_view exact = lower;
  // The exact form, then for a plural (users) the singular's bucket (user).
  for (const std::string_view key : {exact, exact.ends_with('s') ? exact.substr(0, exact.size() - 1) : exact}) {
    const auto* bucket = map_get_by_name(index_.buckets, key);
    if (bucket != nullptr) {
      for (const auto& [name, head] : *bucket) {
        if (called_bare_before(name, byte)) return head;
      }
    }
    if (!exact.ends_with('s')) break;
  }
  return std::nullopt;
}

FileTypeNames file_type_names(std::span<const ExtractedCallable> callables) {
  std::unordered_set<std::string_view> distinct;
  for (const ExtractedCallable& c : callables) {
    // The names between ':' and '.' marks, found by one pass over the bytes: a search for
    // either mark would look for each mark at every byte.
    const std::string_view name = c.qualified_name;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
      if (i < name.size() && name[i] != ':' && name[i] != '.') continue;
      const std::string_view segment = name.substr(start, i - start);
      if (!segment.empty() && is_capitalised(segment)) distinct.insert(segment);
      start = i + 1;
    }
  }
  std::vector<std::string_view> names(distinct.begin(), distinct.end());
  by_text(names);
  FileTypeNames out;
  for (std::string_view t : names) {
    out.insert_or_assign(lower_first(t), std::string(t));
    out.insert_or_assign(to_lower_full(t), std::string(t));
  }
  return out;
}

}  // namespace qov
