// Which callable of a file encloses a byte offset, and which candidates a Python bare call
// can see through the nesting of functions. Positions are indexes into the file's callable
// list; spans are [start byte, end byte). Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "core/extraction.hpp"

namespace qov {

// A candidate of a call site: the callable's position in its file's list.
using Candidate = std::uint32_t;

// The callable whose span contains `byte` (start <= byte < end) with the smallest span;
// on equal spans the earliest in the list. None outside every callable.
std::optional<std::uint32_t> enclosing_callable(std::span<const ExtractedCallable> callables, std::uint32_t byte);

// Whether some callable of a file spans an offset, for many offsets in any order: the
// callables' spans merged once, then one binary search per question. Keeps no view.
class CallableCover {
 public:
  explicit CallableCover(std::span<const ExtractedCallable> callables);
  // True when some callable's span holds `byte` (`enclosing_callable` is not none).
  bool covers(std::uint32_t byte) const;

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merged_;  // disjoint, rising
};

// `enclosing_callable` answered for offsets in rising order, one offset at a time: a sweep
// over the callables sorted by start, the open ones kept smallest first. Offsets must not
// fall (`at` reports a fall as none, and the caller turns to `enclosing_callables`). Keeps a
// view of `callables`.
class EnclosingSweep {
 public:
  explicit EnclosingSweep(std::span<const ExtractedCallable> callables);
  // The enclosing callable of `byte`, or none; `fell` set when `byte` is below the last one
  // asked (the answer is then none and the sweep is spent).
  std::optional<std::uint32_t> at(std::uint32_t byte, bool& fell);

 private:
  using Open = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // span, position, end
  std::span<const ExtractedCallable> callables_;
  std::vector<std::uint32_t> by_start_;
  std::vector<Open> open_;  // a min-heap
  std::size_t next_ = 0;
  std::uint32_t last_ = 0;
};

// `enclosing_callable` of every call site's byte offset, in site order: one sweep over the
// sites sorted by offset instead of one scan of the callables per site.
std::vector<std::optional<std::uint32_t>> enclosing_callables(std::span<const ExtractedCallable> callables,
                                                              std::span<const CallSite> sites);

// `enclosing_callable` of each offset, in the order given: the same sweep as for sites.
std::vector<std::optional<std::uint32_t>> enclosing_callables_of(std::span<const ExtractedCallable> callables,
                                                                 std::span<const std::uint32_t> offsets);

// The enclosing callables of all the record's sites, in site order: its `call_enclosing`
// when that has one entry per site, else found now by `enclosing_callables` into `found`.
std::span<const std::optional<std::uint32_t>> site_enclosing_callables(const FileExtraction& record,
                                                                      std::vector<std::optional<std::uint32_t>>& found);

// The innermost callable that strictly contains callable `inner` (its span within, and not
// identical); on equal spans the earliest in the list. None at module level or in a class
// body.
std::optional<std::uint32_t> candidate_scope(std::span<const ExtractedCallable> callables, std::uint32_t inner);

// How a file's callables nest, worked out once for all of them: `candidate_scope` of each
// callable, and of each the nearest one around it (itself included) that `pick` accepted,
// answered by a table look-up instead of a scan of the file per question. Spans that do
// not nest (one overlapping another's end, or empty), which no parse tree gives, are
// answered by the scans themselves. Keeps a view of `callables`.
class CallableNesting {
 public:
  explicit CallableNesting(std::span<const ExtractedCallable> callables);
  // `candidate_scope(callables, c)`.
  std::optional<std::uint32_t> scope_of(std::uint32_t c) const;
  // Of the callables that hold `c` or share its span, and of those around it, the one of
  // the smallest span that the marks accept (on equal spans the earliest in the list), for
  // marks set by `mark` once per callable; none when no such callable holds it.
  template <class Pick>
  std::vector<std::optional<std::uint32_t>> nearest_marked(Pick&& pick) const {
    std::vector<std::uint8_t> marks(callables_.size());
    for (std::uint32_t i = 0; i < callables_.size(); ++i) marks[i] = pick(callables_[i]) ? 1 : 0;
    return nearest_of(marks);
  }
  // Whether the spans nest, so that the tables answer.
  bool nests() const { return nests_; }
  // The callables of the file, outermost first among those that hold one another (sorted by
  // start, then by end falling, then by position): every callable comes after its scope.
  std::span<const std::uint32_t> outer_first() const { return order_; }

 private:
  std::vector<std::optional<std::uint32_t>> nearest_of(const std::vector<std::uint8_t>& marks) const;

  std::span<const ExtractedCallable> callables_;
  std::vector<std::uint32_t> order_;
  std::vector<std::optional<std::uint32_t>> scope_;
  std::vector<std::uint32_t> first_of_span_;  // the earliest callable of the same span
  bool nests_ = true;
};

// For every callable, the innermost other callable whose span holds its span (of equal
// spans, the earlier in the list holds the later), or none: one pass over the callables in
// order of their starts.
std::vector<std::optional<std::uint32_t>> containing_callables(std::span<const ExtractedCallable> callables);

// One step of the nested-scope filter: whether candidate `c` is visible from `site_byte`,
// and if so the span of its scope (none when it has no scope).
struct ScopeVisibility {
  bool visible = false;
  std::optional<std::uint32_t> scope_span;
};
ScopeVisibility visible_candidate_scope(std::span<const ExtractedCallable> callables, Candidate c,
                                        std::uint32_t site_byte);
// The same, each scope read from the file's nesting rather than found by a scan of the file.
ScopeVisibility visible_candidate_scope(std::span<const ExtractedCallable> callables, const CallableNesting& nesting,
                                        Candidate c, std::uint32_t site_byte);

// Keeps the visible candidates of the innermost scope around the site (module-level ones
// rank last); leaves the list unchanged when none is visible.
void nested_scope_filter(std::vector<Candidate>& candidates, std::span<const ExtractedCallable> callables,
                         std::uint32_t site_byte);
// The same, with each candidate's scope read from the file's nesting.
void nested_scope_filter(std::vector<Candidate>& candidates, std::span<const ExtractedCallable> callables,
                         const CallableNesting& nesting, std::uint32_t site_byte);

}  // namespace qov
