/*
 * Works out which callable holds a byte offset and which callable holds another, always preferring
 * the smallest span that fits and, on equal spans, the earlier list position. A single question is
 * answered by a scan of the list; many questions go through a sweep over the callables sorted by
 * start, with the open ones on a heap. Nesting is found the same way, by sorting starts upwards
 * and ends downwards and keeping a stack of open callables, so an outer span is met before what
 * lies inside it. The candidate filters at the end build on this: a candidate's scope must hold
 * the call site, and the smallest such scope wins.
 */
#include "resolve/scopes.hpp"

#include "core/work_count.hpp"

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
  // The comparison lets equal offsets pass, since a run of ties already stands in position order
  // and the identity order is then right.
  for (std::size_t i = 1; i < n && in_order; ++i) in_order = offset_of(i - 1) <= offset_of(i);
  if (in_order) {
    std::iota(order.begin(), order.end(), 0u);
    return order;
  }
  std::vector<std::uint64_t> keys(n);
  // The offset takes the high 32 bits and the position the low 32, so comparing the words compares
  // offsets first and breaks ties by position. Offset 7 at position 2 sorts before offset 7 at
  // position 5, which is what keeps an unstable sort in stable order. The narrowing cast below
  // keeps just the low half, the position.
  for (std::size_t i = 0; i < n; ++i) keys[i] = (static_cast<std::uint64_t>(offset_of(i)) << 32) | i;
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(keys[i]);
  return order;
}

}  // namespace

// The strict `<` on spans is what keeps the earliest of equal spans. With spans [0,100) and
// [10,40), byte 20 gives the second, and byte 40 gives the first because ends are exclusive. An
// empty span can hold no byte, so it is never chosen.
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

std::vector<std::optional<std::uint32_t>> containing_callables(std::span<const ExtractedCallable> callables) {
  count_steps(callables.size());
  std::vector<std::optional<std::uint32_t>> out(callables.size());
  std::vector<std::uint32_t> order(callables.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Equal starts put the longer span first, so a holder is on the stack before what it holds. The
  // sort has to be stable: of two identical spans the earlier in the list is then visited first
  // and becomes the holder of the later one.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return callables[a].start_byte < callables[b].start_byte ||
           (callables[a].start_byte == callables[b].start_byte && callables[a].end_byte > callables[b].end_byte);
  });
  std::vector<std::uint32_t> open;
  for (const std::uint32_t i : order) {
    const ExtractedCallable& c = callables[i];
    while (!open.empty() && callables[open.back()].end_byte <= c.start_byte) open.pop_back();
    // Reached once callables that ended at or before this start are popped, so the top is the
    // latest one still open. It is taken as the holder if it also reaches this callable's end;
    // equal ends count as held.
    if (!open.empty() && c.end_byte <= callables[open.back()].end_byte) out[i] = open.back();
    open.push_back(i);
  }
  return out;
}

CallableCover::CallableCover(std::span<const ExtractedCallable> callables) {
  count_steps(callables.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  spans.reserve(callables.size());
  for (const ExtractedCallable& c : callables) {
    // An empty or inverted span covers no byte. Keeping one would put a range into `merged_` that
    // breaks the disjoint, rising order the binary search depends on.
    if (c.start_byte < c.end_byte) spans.emplace_back(c.start_byte, c.end_byte);
  }
  std::sort(spans.begin(), spans.end());
  for (const auto& span : spans) {
    // Spans arrive by rising start, so only the last merged range can meet the next one. The `<=`
    // also joins ranges that merely touch: [0,10), [10,20) and [30,40) become [0,20) and [30,40).
    // The maximum is needed because a nested span may end before the range it falls in.
    if (!merged_.empty() && span.first <= merged_.back().second) {
      merged_.back().second = std::max(merged_.back().second, span.second);
    } else {
      merged_.push_back(span);
    }
  }
}

bool CallableCover::covers(std::uint32_t byte) const {
  // Pairing the byte with the largest end makes the search step past a range that starts exactly
  // at the byte, so the range before `after` is the last one starting at or before it. With [0,20)
  // and [30,40), byte 30 lands in the second range, while byte 20 is checked against the first and
  // fails on its exclusive end.
  const auto after = std::upper_bound(merged_.begin(), merged_.end(), std::pair{byte, std::numeric_limits<std::uint32_t>::max()});
  return after != merged_.begin() && byte < std::prev(after)->second;
}

EnclosingSweep::EnclosingSweep(std::span<const ExtractedCallable> callables)
    : callables_(callables),
      by_start_(order_by_offset(callables.size(), [&](std::size_t i) { return callables[i].start_byte; })) {}

std::optional<std::uint32_t> EnclosingSweep::at(std::uint32_t byte, bool& fell) {
  // Asking for the same offset again is no fall, so several sites may share a byte. A fall cannot
  // be answered here because callables that closed before `last_` have already left the heap.
  fell = byte < last_;
  if (fell) return std::nullopt;
  last_ = byte;
  // The open callables, smallest (span, position) on top. One that ends at or before an
  // offset ends before every later offset too, so it leaves the heap for good.
  const auto later = std::greater<Open>();
  // Takes in the callables that start at or before the byte, each once over the life of the sweep.
  // An empty span enters too, but it ends no later than the byte, so the loop below removes it as
  // soon as it reaches the top.
  while (next_ < by_start_.size() && callables_[by_start_[next_]].start_byte <= byte) {
    const ExtractedCallable& c = callables_[by_start_[next_]];
    open_.emplace_back(span_of(c), by_start_[next_], c.end_byte);
    std::push_heap(open_.begin(), open_.end(), later);
    ++next_;
  }
  // Only the top needs to be open for the answer to be right. A closed callable with a larger span
  // may stay lower in the heap until it surfaces, and is dropped then.
  while (!open_.empty() && std::get<2>(open_.front()) <= byte) {
    std::pop_heap(open_.begin(), open_.end(), later);
    open_.pop_back();
  }
  if (open_.empty()) return std::nullopt;
  return std::get<1>(open_.front());
}

namespace {

// `enclosing_callable` of the n offsets that `offset_of` gives, in their order.
template <class OffsetOf>
std::vector<std::optional<std::uint32_t>> sweep_offsets(std::span<const ExtractedCallable> callables, std::size_t n,
                                                        OffsetOf&& offset_of) {
  std::vector<std::optional<std::uint32_t>> out(n);
  if (callables.empty() || n == 0) return out;
  // Offsets come in source order as a rule: they are answered in list order, each read
  // once, until the first one out of order. The rest are then sorted and answered by a
  // sweep of their own (the answer depends on the offset alone).
  std::size_t first = 0;
  {
    EnclosingSweep sweep(callables);
    bool fell = false;
    for (; first < n; ++first) {
      const std::optional<std::uint32_t> at = sweep.at(offset_of(first), fell);
      // Leaves before writing a slot, so the offset that fell is the first one the second sweep
      // answers.
      if (fell) break;
      out[first] = at;
    }
  }
  if (first == n) return out;
  // Sorts only the unanswered tail, with positions counted from `first`. For offsets 5, 9, 3, 7
  // the first sweep answers 5 and 9; the tail 3, 7 then goes through a fresh sweep, and each
  // answer returns to its own slot, so the output keeps the caller's order.
  const std::vector<std::uint32_t> rest_order = order_by_offset(n - first, [&](std::size_t i) { return offset_of(first + i); });
  EnclosingSweep sweep(callables);
  bool fell = false;
  for (std::uint32_t s : rest_order) out[first + s] = sweep.at(offset_of(first + s), fell);
  return out;
}

}  // namespace

std::vector<std::optional<std::uint32_t>> enclosing_callables(std::span<const ExtractedCallable> callables,
                                                              std::span<const CallSite> sites) {
  return sweep_offsets(callables, sites.size(), [&](std::size_t i) { return sites[i].byte; });
}

std::vector<std::optional<std::uint32_t>> enclosing_callables_of(std::span<const ExtractedCallable> callables,
                                                                 std::span<const std::uint32_t> offsets) {
  return sweep_offsets(callables, offsets.size(), [&](std::size_t i) { return offsets[i]; });
}

std::span<const std::optional<std::uint32_t>> site_enclosing_callables(const FileExtraction& record,
                                                                      std::vector<std::optional<std::uint32_t>>& found) {
  // The result is a view into either the record or `found`, so both must outlive its use. `found`
  // is left untouched when the record already has its answers.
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
    // Skips identical spans, and with them `inner` itself. Two callables of the same span
    // therefore never scope each other; both get the next larger one around them.
    if (c.start_byte == in.start_byte && c.end_byte == in.end_byte) continue;
    const std::uint32_t span = span_of(c);
    if (!best || span < best_span) {
      best = i;
      best_span = span;
    }
  }
  return best;
}

CallableNesting::CallableNesting(std::span<const ExtractedCallable> callables)
    : callables_(callables), scope_(callables.size()), first_of_span_(callables.size()) {
  const std::size_t n = callables.size();
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0u);
  // The final tie on position makes the order total, so a plain sort is enough and the first of a
  // group of equal spans is its earliest in the list.
  std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const ExtractedCallable& x = callables[a];
    const ExtractedCallable& y = callables[b];
    if (x.start_byte != y.start_byte) return x.start_byte < y.start_byte;
    if (x.end_byte != y.end_byte) return x.end_byte > y.end_byte;
    return a < b;
  });
  // The callables that hold the current one, outermost first, one per span: each group of
  // equal spans stands on the stack as its earliest member. A callable that ends at or
  // before the next one starts holds nothing after it.
  std::vector<std::uint32_t> open;
  for (std::uint32_t i : order_) {
    const ExtractedCallable& c = callables[i];
    if (c.end_byte <= c.start_byte) nests_ = false;
    while (!open.empty() && callables[open.back()].end_byte <= c.start_byte) open.pop_back();
    if (!open.empty()) {
      const ExtractedCallable& top = callables[open.back()];
      // Later members of an equal-span group copy the scope of the first and are not pushed. Given
      // A [0,100), B [10,50), C [10,50) and D [20,30), C gets B as first of its span and A as
      // scope, and D gets B as scope.
      if (top.start_byte == c.start_byte && top.end_byte == c.end_byte) {
        first_of_span_[i] = open.back();
        scope_[i] = scope_[open.back()];
        continue;
      }
      if (top.end_byte < c.end_byte) nests_ = false;  // overlaps the top's end
      scope_[i] = open.back();
    }
    first_of_span_[i] = i;
    open.push_back(i);
  }
}

std::optional<std::uint32_t> CallableNesting::scope_of(std::uint32_t c) const {
  if (!nests_) return candidate_scope(callables_, c);
  return scope_[c];
}

std::vector<std::optional<std::uint32_t>> CallableNesting::nearest_of(const std::vector<std::uint8_t>& marks) const {
  const std::size_t n = callables_.size();
  std::vector<std::optional<std::uint32_t>> out(n);
  // The earliest marked callable of each span, kept at the span's first callable.
  std::vector<std::optional<std::uint32_t>> marked_of_span(n);
  // Positions rise, so the first mark stored for a span is its earliest marked callable, even when
  // the span's first callable is itself unmarked.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (marks[i] != 0 && !marked_of_span[first_of_span_[i]]) marked_of_span[first_of_span_[i]] = i;
  }
  // Outer callables come first, so the answer of a scope or of a span's first member is ready when
  // it is read. With A [0,100), B and C [10,50), D [20,30) and only C marked, B and C answer C, D
  // inherits C through its scope B, and A has none.
  for (std::uint32_t i : order_) {
    const std::uint32_t first = first_of_span_[i];
    if (first != i) {
      out[i] = out[first];
    } else if (marked_of_span[i]) {
      out[i] = marked_of_span[i];
    } else if (scope_[i]) {
      out[i] = out[*scope_[i]];
    }
  }
  return out;
}

namespace {

ScopeVisibility visible_in(std::span<const ExtractedCallable> callables, std::optional<std::uint32_t> scope,
                           std::uint32_t site_byte) {
  // A candidate with no scope can be seen from anywhere in the file; the missing span lets the
  // caller tell it from one found in a scope.
  if (!scope) return {true, std::nullopt};
  const ExtractedCallable& s = callables[*scope];
  if (s.start_byte <= site_byte && site_byte < s.end_byte) return {true, span_of(s)};
  return {false, std::nullopt};
}

}  // namespace

ScopeVisibility visible_candidate_scope(std::span<const ExtractedCallable> callables, Candidate c,
                                        std::uint32_t site_byte) {
  return visible_in(callables, candidate_scope(callables, c), site_byte);
}

ScopeVisibility visible_candidate_scope(std::span<const ExtractedCallable> callables, const CallableNesting& nesting,
                                        Candidate c, std::uint32_t site_byte) {
  return visible_in(callables, nesting.scope_of(c), site_byte);
}

namespace {

template <class ScopeOf>
void filter_by_scope(std::vector<Candidate>& candidates, std::span<const ExtractedCallable> callables,
                     std::uint32_t site_byte, ScopeOf&& scope_of) {
  // The largest value ranks module-level candidates behind one whose scope holds the site. If they
  // are the only visible ones, the best rank stays at this value and they are kept.
  constexpr std::uint32_t kNoScopeRank = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::pair<Candidate, std::uint32_t>> visible;
  for (Candidate c : candidates) {
    const std::optional<std::uint32_t> scope = scope_of(c);
    if (!scope) {
      visible.emplace_back(c, kNoScopeRank);
      continue;
    }
    const ExtractedCallable& s = callables[*scope];
    if (s.start_byte <= site_byte && site_byte < s.end_byte) visible.emplace_back(c, span_of(s));
  }
  if (visible.empty()) return;
  std::uint32_t best = kNoScopeRank;
  for (const auto& [c, rank] : visible) best = std::min(best, rank);
  candidates.clear();
  // Keeps the candidates tied for the smallest scope, in their first order. With visible scopes of
  // 100 and 40 bytes and one module-level candidate, only those in the 40-byte scope remain.
  for (const auto& [c, rank] : visible) {
    if (rank == best) candidates.push_back(c);
  }
}

}  // namespace

void nested_scope_filter(std::vector<Candidate>& candidates, std::span<const ExtractedCallable> callables,
                         std::uint32_t site_byte) {
  filter_by_scope(candidates, callables, site_byte, [&](Candidate c) { return candidate_scope(callables, c); });
}

void nested_scope_filter(std::vector<Candidate>& candidates, std::span<const ExtractedCallable> callables,
                         const CallableNesting& nesting, std::uint32_t site_byte) {
  filter_by_scope(candidates, callables, site_byte, [&](Candidate c) { return nesting.scope_of(c); });
}

}  // namespace qov
