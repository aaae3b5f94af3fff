/*
 * Answers which declaration of a name is in force at a byte of one file. The constructor files
 * each binding under its callable and links callables to the ones around them; binding_at then
 * climbs those links outwards from the site and asks in_scope at each level, ending with the file
 * level. If the constructor finds callables that do not nest, binding_at hands over to scanned,
 * which tests the name's bindings one by one. The tables hold indices into the record's lists, so
 * those lists must not change while this object is in use.
 */
#include "resolve/nested_bindings.hpp"

#include <algorithm>
#include <span>

#include "core/work_count.hpp"
#include "resolve/scopes.hpp"

namespace qov {

NestedBindings::NestedBindings(const FileExtraction& record) : record_(record) {
  const std::span<const ExtractedCallable> callables = record.callables;
  const std::vector<TypeBinding>& bindings = record.type_bindings;
  std::vector<std::uint32_t> positions;
  positions.reserve(bindings.size());
  for (const TypeBinding& b : bindings) positions.push_back(b.position);
  scope_ = enclosing_callables_of(callables, positions);
  count_steps(bindings.size() + callables.size());
  for (std::uint32_t i = 0; i < bindings.size(); ++i) {
    by_scope_[ScopedName{bindings[i].variable, scope_[i] ? *scope_[i] : kFile}].push_back(i);
  }
  for (auto& [key, list] : by_scope_) {
    // in_scope searches these lists by bisection, so they must be sorted by position. Stability
    // keeps bindings at one position in record order, which makes the first of them the lowest
    // index, as the tie rule in better expects.
    std::stable_sort(list.begin(), list.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return bindings[a].position < bindings[b].position; });
  }
  by_start_.resize(callables.size());
  for (std::uint32_t i = 0; i < by_start_.size(); ++i) by_start_[i] = i;
  // Wider first on equal starts puts an outer callable on the stack below before the one inside
  // it, so the inner one finds it as parent.
  std::stable_sort(by_start_.begin(), by_start_.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (callables[a].start_byte != callables[b].start_byte) return callables[a].start_byte < callables[b].start_byte;
    return callables[a].end_byte > callables[b].end_byte;
  });
  parent_.assign(callables.size(), kFile);
  std::vector<std::uint32_t> open;
  // `open` holds the callables that may still enclose the next one. With A at 0-100, B at 10-40
  // and C at 50-60, B gets parent A; at C, B is popped because it ended at 40, and C gets A too.
  for (const std::uint32_t c : by_start_) {
    if (callables[c].end_byte < callables[c].start_byte) nested_ = false;
    while (!open.empty() && callables[open.back()].end_byte <= callables[c].start_byte) open.pop_back();
    if (!open.empty()) {
      // Spans such as 0-50 and 30-80 overlap without nesting, so climbing parents could miss a
      // callable around a site.
      if (callables[c].end_byte > callables[open.back()].end_byte) nested_ = false;
      parent_[c] = open.back();
    }
    open.push_back(c);
  }
  if (!nested_) {
    for (std::uint32_t i = 0; i < bindings.size(); ++i) by_name_[bindings[i].variable].push_back(i);
  }
}

// Needs a list sorted by position. With positions 5, 20, 20, 90 and byte 30, the answer is the
// first binding at 20; with byte 3 it is the one at 5 if `later_hold` is set, otherwise none.
std::optional<std::uint32_t> NestedBindings::in_scope(const std::vector<std::uint32_t>& list, std::uint32_t byte,
                                                      bool later_hold) const {
  const std::vector<TypeBinding>& bindings = record_.type_bindings;
  const auto at = [&](std::uint32_t i) { return bindings[i].position; };
  const auto after = std::upper_bound(list.begin(), list.end(), byte,
                                      [&](std::uint32_t value, std::uint32_t i) { return value < at(i); });
  if (after != list.begin()) {
    // The last position at or before the site; of bindings at that one position, the first.
    const std::uint32_t position = at(*(after - 1));
    return *std::lower_bound(list.begin(), after, position,
                             [&](std::uint32_t i, std::uint32_t value) { return at(i) < value; });
  }
  if (later_hold && after != list.end()) return *after;
  return std::nullopt;
}

// A binding at or before the site beats a later one, and on the same side the nearer wins: at byte
// 30, 20 beats 10, 40 beats 50, and 10 beats 31. This is the order in_scope follows within one
// list.
bool NestedBindings::better(std::uint32_t a, std::uint32_t b, std::uint32_t byte) const {
  const TypeBinding& x = record_.type_bindings[a];
  const TypeBinding& y = record_.type_bindings[b];
  const bool x_before = x.position <= byte;
  const bool y_before = y.position <= byte;
  if (x_before != y_before) return x_before;
  if (x.position != y.position) return x_before ? x.position > y.position : x.position < y.position;
  return a < b;
}

const TypeBinding* NestedBindings::binding_at(std::uint32_t byte, std::string_view name) const {
  if (!nested_) return scanned(byte, name);
  const std::span<const ExtractedCallable> callables = record_.callables;
  // The callable that starts last at or before the site; those around the site are it and
  // the callables it is nested in, from the first that reaches past the site outwards.
  const auto past = std::upper_bound(by_start_.begin(), by_start_.end(), byte,
                                     [&](std::uint32_t value, std::uint32_t c) { return value < callables[c].start_byte; });
  std::uint32_t c = past == by_start_.begin() ? kFile : *(past - 1);
  // end_byte is exclusive, so a callable ending exactly at the site does not enclose it.
  while (c != kFile && callables[c].end_byte <= byte) {
    count_steps(1);
    c = parent_[c];
  }
  // Callables of one span (the same bytes, one nested in the other) count as one scope.
  std::optional<std::uint32_t> best;
  while (c != kFile) {
    const std::uint32_t span = callables[c].end_byte - callables[c].start_byte;
    for (; c != kFile && callables[c].end_byte - callables[c].start_byte == span; c = parent_[c]) {
      count_steps(1);
      const auto it = by_scope_.find(ScopedName{name, c});
      if (it == by_scope_.end()) continue;
      const auto found = in_scope(it->second, byte, callables[c].kind == ExtractedCallableKind::Constructor);
      if (found && (!best || better(*found, *best, byte))) best = found;
    }
    // The climb stops at the narrowest width that yields a binding. A local declared after the
    // site yields none outside a constructor, so it does not hide an outer declaration.
    if (best) return &record_.type_bindings[*best];
  }
  const auto it = by_scope_.find(ScopedName{name, kFile});
  if (it == by_scope_.end()) return nullptr;
  const auto found = in_scope(it->second, byte, true);
  return found ? &record_.type_bindings[*found] : nullptr;
}

const TypeBinding* NestedBindings::scanned(std::uint32_t byte, std::string_view name) const {
  const auto it = by_name_.find(name);
  if (it == by_name_.end()) return nullptr;
  std::optional<std::uint32_t> best;
  std::uint32_t best_span = 0;
  for (const std::uint32_t i : it->second) {
    count_steps(1);
    const TypeBinding& b = record_.type_bindings[i];
    // A file-level binding gets the greatest width, so a binding in any callable around the site
    // beats it.
    std::uint32_t span = UINT32_MAX;
    if (const auto owner = scope_[i]) {
      const ExtractedCallable& c = record_.callables[*owner];
      if (byte < c.start_byte || byte >= c.end_byte) continue;
      if (b.position > byte && c.kind != ExtractedCallableKind::Constructor) continue;
      span = c.end_byte - c.start_byte;
    }
    // Width decides first and better only among equals, the same precedence that binding_at gets
    // by climbing.
    if (!best || span < best_span || (span == best_span && better(i, *best, byte))) {
      best = i;
      best_span = span;
    }
  }
  return best ? &record_.type_bindings[*best] : nullptr;
}

}  // namespace qov
