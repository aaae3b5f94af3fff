// Cross-file resolution: the call sites the in-file passes left unresolved, resolved across
// file boundaries through imports, module paths, qualified names, owner types and base
// classes. Edges carry the resolver "cross-file:imports"; what stays unresolved is recorded
// with its reason.
//
// The pass reads the graph and every file's facts and changes neither: it returns its edges
// and records, which the driver appends. It builds one index, runs one job per file as an
// indexed parallel loop on the current pool, and writes the jobs' results out in file order,
// so its output never depends on the number of workers or on the order the jobs ran in.
#pragma once

#include <atomic>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/audit.hpp"
#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/cross_file_index.hpp"
#include "resolve/pass.hpp"

namespace qov {

// The cross-file pass over `graph` and `files` (every analysed file's facts in the driver's
// file order, each carrying its file id). Its edges come in site order, then candidate
// order; its unresolved calls in site order, at most one per site. With `dynamic_dispatch`, the C++ virtual-method
// linking follows and its edges come last. Cannot fail.
PassEdges build_cross_file_index(const Graph& graph, FileFacts files,
                                       std::uint32_t fanout_cap, bool dynamic_dispatch);

// The same pass over an index built beforehand over `graph` and `files` (its dynamic
// dispatch switch applies), which it frees once every file has resolved, before the
// results are written (with dynamic dispatch it keeps the index's methods by owner for the
// virtual-method step).
// Without dynamic dispatch the pass reads the graph's edges only through the index, so
// `edges_into` may be the graph's own edge list: the edges are then appended there, in
// the order they would be returned, and the returned list is empty. With dynamic dispatch
// they are appended there only when it is the graph's own list (the virtual-method step
// then finds them among the graph's edges), and the returned list holds the step's edges;
// into another list, they are returned.
// Once `stop` is true, the files whose jobs have not begun find nothing: the run is being
// ended, and its caller discards what the pass returns.
PassEdges resolve_cross_file(std::unique_ptr<CrossFileIndex> index, const Graph& graph, FileFacts files,
                             std::vector<CallEdge>* edges_into = nullptr, const std::atomic<bool>* stop = nullptr);

// The per-file job: the file's import table, then every call site in order (string
// references skipped, sites an earlier pass resolved skipped, value references by the
// simple-name index, calls by the fan-out). Reads only the index and the record.
PassEdges xfile_resolve_file(const CrossFileIndex& index, const FileExtraction& file);

// C++ calls through member pointers and calls that may reach overrides of virtual methods
// in other files, given the edges the pass made so far (resolve/cpp_virtual.cpp). Edges
// "cross-file:cpp-virtual", low confidence, sorted by (src, dst, site byte), none known before.
std::vector<CallEdge> link_cpp_virtual_cross_file(const Graph& graph, std::span<const FileExtraction> files,
                                                  std::span<const CallEdge> pending,
                                                  const FlatTextTripleMap<std::vector<CallableId>>& methods_by_owner);

}  // namespace qov
