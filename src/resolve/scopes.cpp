#include "resolve/scopes.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <tuple>

namespace qov {
namespace {

// Spans clamp rather than wrap: a malformed record (end before start) has span 0.
std::uint32_t span_of(const ExtractedCallable& c) { return c.end_byte > c.start_byte ? c.end_byte - c.start_byte : 0; }

// The positions 0..n-1 ordered by their offsets, ties in position order (a stable sort).
// Extractors list callables and sites in source order as a rule, so a list already in order
// is not sorted; otherwise (offset, position) pairs packed in one word sort as plain integers.
template <class OffsetOf>
std::vector<std::uint32_t> order_by_offset(std::size_t n, OffsetOf&& offset_of) {
  std::vector<std::uint32_t> order(n);
  bool in_order = true;
  for (std::size_t i = 1; i < n && in_order; ++i) in_order = offset_of(i - 1) <= offset_of(i);
  if (in_order) {
    std::iota(order.begin(), order.end(), 0u);
    return order;
  }
  std::vector<std::uint64_t> keys(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = (static_cast<std::uint64_t>(offset_of(i)) << 32) | i;
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(keys[i]);
  return order;
}

}  // namespace

std::optional<std::uint32_t> enclosing_callable(std::span<const ExtractedCallable> callables, std::uint32_t byte) {
  std::optional<std::uint32_t> best;
  std::uint32_t best_span = 0;
  for (std::uint32_t i = 0; i < callables.size(); ++i) {
    const ExtractedCallable& c = callables[i];
    if (c.start_byte > byte || byte >= c.end_byte) continue;
    const std::uint32_t span = span_of(c);
    if (!best || span < best_span) {
      best = i;
      best_span = span;
    }
  }
  return best;
}

EnclosingSweep::EnclosingSweep(std::span<const ExtractedCallable> callables)
    : callables_(callables),
      by_start_(order_by_offset(callables.size(), [&](std::size_t i) { return callables[i].start_byte; })) {}

std::optional<std::uint32_t> EnclosingSweep::at(std::uint32_t byte, bool& fell) {
  fell = byte < last_;
  if (fell) return std::nullopt;
  last_ = byte;
  // The open callables, smallest (span, position) on top. One that ends at or before an
  // offset ends before every later offset too, so it leaves the heap for good.
  const auto later = std::greater<Open>();
  while (next_ < by_start_.size() && callables_[by_start_[next_]].start_byte <= byte) {
    const ExtractedCallable& c = callables_[by_start_[next_]];
    open_.emplace_back(span_of(c), by_start_[next_], c.end_byte);
    std::push_heap(open_.begin(), open_.end(), later);
    ++next_;
  }
  while (!open_.empty() && std::get<2>(open_.front()) <= byte) {
    std::pop_heap(open_.begin(), open_.end(), later);
    open_.pop_back();
  }
  if (open_.empty()) return std::nullopt;
  return std::get<1>(open_.front());
}

std::vector<std::optional<std::uint32_t>> enclosing_callables(std::span<const ExtractedCallable> callables,
                                                              std::span<const CallSite> sites) {
  std::vector<std::optional<std::uint32_t>> out(sites.size());
  if (callables.empty() || sites.empty()) return out;
  // Sites come in source order as a rule: they are answered in list order, each site read
  // once, until the first one out of order. The rest are then sorted by offset and answered
  // by a sweep of their own (the answer depends on the offset alone).
  std::size_t first = 0;
  {
    EnclosingSweep sweep(callables);
    bool fell = false;
    for (; first < sites.size(); ++first) {
      const std::optional<std::uint32_t> at = sweep.at(sites[first].byte, fell);
      if (fell) break;
      out[first] = at;
    }
  }
  if (first == sites.size()) return out;
  const std::span<const CallSite> rest = sites.subspan(first);
  const std::vector<std::uint32_t> site_order = order_by_offset(rest.size(), [&](std::size_t i) { return rest[i].byte; });
  EnclosingSweep sweep(callables);
  bool fell = false;
  for (std::uint32_t s : site_order) out[first + s] = sweep.at(rest[s].byte, fell);
  return out;
}

std::span<const std::optional<std::uint32_t>> site_enclosing_callables(const FileExtraction& record,
                                                                      std::vector<std::optional<std::uint32_t>>& found) {
  if (record.call_enclosing.size() == record.calls.size()) return record.call_enclosing;
  found = enclosing_callables(record.callables, record.calls);
  return found;
}

std::optional<std::uint32_t> candidate_scope(std::span<const ExtractedCallable> callables, std::uint32_t inner) {
  const ExtractedCallable& in = callables[inner];
  std::optional<std::uint32_t> best;
  std::uint32_t best_span = 0;
  for (std::uint32_t i = 0; i < callables.size(); ++i) {
    const ExtractedCallable& c = callables[i];
    if (c.start_byte > in.start_byte || c.end_byte < in.end_byte) continue;
    if (c.start_byte == in.start_byte && c.end_byte == in.end_byte) continue;
    const std::uint32_t span = span_of(c);
    if (!best || span < best_span) {
      best = i;
      best_span = span;
    }
  }
  return best;
}

ScopeVisibility visible_candidate_scope(std::span<const ExtractedCallable> callables, Candidate c,
                                        std::uint32_t site_byte) {
  const auto scope = candidate_scope(callables, c);
  if (!scope) return {true, std::nullopt};
  const ExtractedCallable& s = callables[*scope];
  if (s.start_byte <= site_byte && site_byte < s.end_byte) return {true, span_of(s)};
  return {false, std::nullopt};
}

void nested_scope_filter(std::vector<Candidate>& candidates, std::span<const ExtractedCallable> callables,
                         std::uint32_t site_byte) {
  constexpr std::uint32_t kNoScopeRank = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::pair<Candidate, std::uint32_t>> visible;
  for (Candidate c : candidates) {
    const ScopeVisibility v = visible_candidate_scope(callables, c, site_byte);
    if (v.visible) visible.emplace_back(c, v.scope_span.value_or(kNoScopeRank));
  }
  if (visible.empty()) return;
  std::uint32_t best = kNoScopeRank;
  for (const auto& [c, rank] : visible) best = std::min(best, rank);
  candidates.clear();
  for (const auto& [c, rank] : visible) {
    if (rank == best) candidates.push_back(c);
  }
}

}  // namespace qov
