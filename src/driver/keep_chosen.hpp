// Order-preserving removal by chosen positions, for the steps that pick one element per key
// (reconciliation's collapse, edge de-duplication).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace qov {

// Keeps exactly the elements whose position is a value of `chosen` (a map from any key to a
// position in `items`), in their previous order; each kept element moves at most once.
template <class T, class Map>
void keep_chosen(std::vector<T>& items, const Map& chosen) {
  if (chosen.size() == items.size()) return;  // one position per element: nothing goes
  std::vector<bool> keep(items.size(), false);
  for (const auto& entry : chosen) keep[entry.second] = true;
  std::size_t out = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!keep[i]) continue;
    if (out != i) items[out] = std::move(items[i]);
    ++out;
  }
  items.resize(out);
}

}  // namespace qov
