// The orderings that the resolution passes, the framework pass, the dead-code analysis and
// the filter view share, each under its own name, so every step that emits hash-gathered
// results does so in one fixed order whatever the hash seeds.
//
// Texts compare as unsigned bytes (std::string's own order: no case folding, no locale);
// positions are places in the graph's insertion order, and an id the graph does not hold
// sorts before every id it holds; file paths compare component by component
// (`walk_path_order`). Every function sorts in place and keeps no state; each runs on the
// thread of the step that owns the list.
//
// Orderings over records that other passes define are templates: they name the fields
// they read, and a record type passes by having them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/paths.hpp"
#include "resolve/lookups.hpp"

namespace qov {

// Sorts by a key computed once per record, ties in input order: a stable sort by the key
// without recomputing it per comparison. For keys that cost a lookup or a copy.
template <class T, class KeyFn>
void keyed_sort(std::vector<T>& items, KeyFn key_of) {
  if (items.size() < 2) return;
  using Key = decltype(key_of(items.front()));
  std::vector<std::pair<Key, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(key_of(items[i]), i);
  std::sort(keys.begin(), keys.end());
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (auto& k : keys) sorted.push_back(std::move(items[k.second]));
  items = std::move(sorted);
}

// ---- Texts -------------------------------------------------------------------------------

// (a) A plain list of texts, stable.
void by_text(std::vector<std::string>& texts);
// (b) Distinct texts held by reference (a set's members).
void by_text(std::vector<std::string_view>& texts);
// (c) Pairs ordered by their first text, which is distinct across the list.
void by_text(std::vector<std::pair<std::string, std::string>>& pairs);

// ---- Edges -------------------------------------------------------------------------------

// src, dst, site_byte; edges equal in those keep their creation order.
void by_edge_site(std::vector<CallEdge>& edges);

// Position of src, then of dst; keyed.
void by_edge_positions(const Graph& graph, std::vector<CallEdge>& edges);

// ---- Graph positions ---------------------------------------------------------------------

// (a) Callable ids by their position; keyed.
void by_graph_position(const Graph& graph, std::vector<CallableId>& ids);

// (b) Records naming one callable each (`id_of(record)` gives it), by its position; keyed.
template <class T, class IdOf>
void by_graph_position(const Graph& graph, std::vector<T>& records, IdOf id_of) {
  keyed_sort(records, [&](const T& r) { return callable_index_of(graph, id_of(r)); });
}

// (c) File ids by their position, then adjacent equal ids removed: each file once.
void by_graph_position(const Graph& graph, std::vector<FileId>& files);

// ---- Arity groups of the intra-file pass -------------------------------------------------

// Records with a `start_byte`; stable.
template <class Group>
void by_start_byte(std::vector<Group>& groups) {
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.start_byte < b.start_byte; });
}

// ---- Framework pass ----------------------------------------------------------------------

// Rows with `framework_id` and `language`; stable.
template <class Row>
void by_framework_then_language(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.framework_id, a.language) < std::tie(b.framework_id, b.language);
  });
}

// Rows with `files` (descending) and `language`; stable.
template <class Row>
void by_file_count_desc(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.files != b.files) return a.files > b.files;
    return a.language < b.language;
  });
}

// Rows with `entries` (descending), `framework_id` and `language`; stable.
template <class Row>
void by_entry_count_desc(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.entries != b.entries) return a.entries > b.entries;
    return std::tie(a.framework_id, a.language) < std::tie(b.framework_id, b.language);
  });
}

// Handler records with `callable` (a CallableId), `rule_id` and `display_name`: a record
// whose (callable, rule id, display name) appeared earlier is dropped, then the rest are
// ordered by the callable's position, rule id and display name; keyed.
template <class Handler>
void by_handler_position(const Graph& graph, std::vector<Handler>& handlers) {
  struct Seen {
    std::uint64_t id;
    std::string_view rule;
    std::string_view name;
    bool operator==(const Seen&) const = default;
  };
  struct SeenHash {
    std::size_t operator()(const Seen& s) const noexcept {
      return std::hash<std::uint64_t>{}(s.id) ^ (TextHash{}(s.rule) * 31) ^ (TextHash{}(s.name) * 1009);
    }
  };
  // Decide every record first: the seen keys view texts of records that move afterwards.
  std::vector<bool> keep(handlers.size());
  {
    std::unordered_set<Seen, SeenHash> seen;
    for (std::size_t i = 0; i < handlers.size(); ++i) {
      const Handler& h = handlers[i];
      keep[i] = seen.insert(Seen{h.callable.value, h.rule_id, h.display_name}).second;
    }
  }
  std::vector<Handler> kept;
  kept.reserve(handlers.size());
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(handlers[i]));
  }
  keyed_sort(kept, [&](const Handler& h) {
    return std::tuple(callable_index_of(graph, h.callable), h.rule_id, h.display_name);
  });
  handlers = std::move(kept);
}

// ---- Dispatch ----------------------------------------------------------------------------

// Distinct group keys (language, owner type, simple name), by reference.
void by_dispatch_key(std::vector<const TextTriple*>& keys);

// ---- Dead-code analysis ------------------------------------------------------------------

// Findings with `band` (Confidence), `score` (signed, descending), `path` (component-wise),
// `start_line` and `qualified_name`; stable.
template <class Finding>
void by_finding_rank(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.band != b.band) return a.band < b.band;
    if (a.score != b.score) return static_cast<std::int32_t>(a.score) > static_cast<std::int32_t>(b.score);
    if (const auto c = walk_path_order(a.path, b.path); c != 0) return c < 0;
    if (a.start_line != b.start_line) return a.start_line < b.start_line;
    return a.qualified_name < b.qualified_name;
  });
}

// The rank of a dead-code evidence kind by its name: 0 counter-evidence, 1 basic facts,
// 2 supporting evidence; an unknown name ranks after all (3).
int evidence_rank(std::string_view kind);

// Evidence items (`kind_of(item)` gives the kind's name) by rank, then name; stable; then
// adjacent items of the same kind are removed, keeping the first.
template <class Item, class KindOf>
void by_evidence_rank(std::vector<Item>& items, KindOf kind_of) {
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    const std::string_view ka = kind_of(a);
    const std::string_view kb = kind_of(b);
    const int ra = evidence_rank(ka);
    const int rb = evidence_rank(kb);
    if (ra != rb) return ra < rb;
    return ka < kb;
  });
  items.erase(std::unique(items.begin(), items.end(),
                          [&](const Item& a, const Item& b) { return kind_of(a) == kind_of(b); }),
              items.end());
}

}  // namespace qov
