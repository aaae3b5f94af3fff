/*
 * Sorts the lists that passes emit and ranks dead-code evidence by name. Sorts by graph position
 * go through keyed_sort, which looks each position up once and settles ties by input order; the
 * others compare the records' own fields. evidence_rank serves as the first key of
 * by_evidence_rank, which falls back to the kind's name within a rank.
 */
#include "resolve/orderings.hpp"

#include <array>

namespace qov {
namespace {

struct EvidenceRankRow {
  std::string_view kind;
  int rank;
};

// Counter-evidence first, the basic facts next, supporting evidence last.
constexpr std::array<EvidenceRankRow, 22> kEvidenceRanks = {{
    {"ambiguous-site-in-same-file", 0},
    {"implicitly-invokable-kind", 0},
    {"language-is-descriptor", 0},
    {"language-is-script-driven", 0},
    {"language-lacks-attributes", 0},
    {"language-lacks-dispatch-model", 0},
    {"language-lacks-value-references", 0},
    {"language-lacks-visibility", 0},
    {"low-root-coverage", 0},
    {"name-collides-with-screened-site", 0},
    {"name-matches-unresolved-site", 0},
    {"public-visibility", 0},
    {"in-cycle", 1},
    {"in-region", 1},
    {"incoming-only-from-dead-code", 1},
    {"no-incoming-edges", 1},
    {"language-signals-complete", 2},
    {"no-ffi-export-in-file", 2},
    {"no-unresolved-site-with-name", 2},
    {"not-reexported", 2},
    {"private-visibility", 2},
    {"single-file-blast-radius", 2},
}};

}  // namespace

void by_text(std::vector<std::string>& texts) { std::stable_sort(texts.begin(), texts.end()); }

void by_text(std::vector<std::string_view>& texts) { std::sort(texts.begin(), texts.end()); }

void by_text(std::vector<std::pair<std::string, std::string>>& pairs) {
  // The second text is not compared and the sort is not stable, so pairs sharing a first text
  // would come out in no fixed order.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void by_edge_site(std::vector<CallEdge>& edges) {
  std::stable_sort(edges.begin(), edges.end(), [](const CallEdge& a, const CallEdge& b) {
    return std::tie(a.src.value, a.dst.value, a.site_byte) < std::tie(b.src.value, b.dst.value, b.site_byte);
  });
}

void by_edge_positions(const Graph& graph, std::vector<CallEdge>& edges) {
  keyed_sort(edges, [&](const CallEdge& e) {
    return std::pair(callable_index_of(graph, e.src), callable_index_of(graph, e.dst));
  });
}

void by_graph_position(const Graph& graph, std::vector<CallableId>& ids) {
  keyed_sort(ids, [&](CallableId id) { return callable_index_of(graph, id); });
}

void by_graph_position(const Graph& graph, std::vector<FileId>& files) {
  keyed_sort(files, [&](FileId id) { return file_index_of(graph, id); });
  // unique drops only neighbours, so the sort must come first: files 7, 3, 7, with 3 placed
  // earlier in the graph, become 3, 7, 7 and then 3, 7.
  files.erase(std::unique(files.begin(), files.end()), files.end());
}

void by_dispatch_key(std::vector<const TextTriple*>& keys) {
  // Compares the keys pointed to, since addresses can differ between runs. The pointers must not
  // be null.
  std::sort(keys.begin(), keys.end(), [](const TextTriple* a, const TextTriple* b) { return *a < *b; });
}

int evidence_rank(std::string_view kind) {
  for (const EvidenceRankRow& row : kEvidenceRanks) {
    if (row.kind == kind) return row.rank;
  }
  // An unlisted kind sorts behind the supporting evidence instead of failing.
  return 3;
}

}  // namespace qov
