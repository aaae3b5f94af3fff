// The dynamic-dispatch passes: a call that reaches a trait's or an interface's method may run
// any implementation of it, and a call that reaches a Python base method may run any
// override of it. Both passes add low-confidence `dynamic` edges from the declared method to
// the methods that may run in its place, so that whatever reaches the declaration reaches
// them too.
//
// The driver runs them only with `dynamic_dispatch` on, after the entry nodes: the fan-out
// pass first, its edges appended, then the inheritance pass. Both read the graph (and the
// inheritance pass the frozen per-file facts) and change nothing; neither fails. Both run on
// the calling thread, and their output order depends only on the graph's order and texts,
// never on hash seeds or worker counts.
#pragma once

#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "resolve/pass.hpp"

namespace qov {

// Edges "dispatch:fanout" from each trait method in the graph (a callable without a
// `trait_impl_target` whose owner type, language and simple name match; the first such in
// graph order) to every callable whose `trait_impl_target` names that owner type exactly.
// Groups come in ascending (language, trait, name) byte order, each group's targets in graph
// order; the site is the source's start line and byte.
std::vector<CallEdge> dispatch_fanout(const Graph& graph);

// Edges "dispatch:inheritance" from a Python method of the nearest ancestor class that
// defines the name (breadth first over the class bases the Python files record, at most 8
// levels) to each overriding method; constructors, destructors, closures and plain
// functions take no part. Sorted by (src, dst, site byte); each (src, dst) pair once.
std::vector<CallEdge> dispatch_inheritance(const Graph& graph, FileFacts files);

// True for a name that may name a user class among a class's bases: capitalised after any
// leading underscores (Unicode upper case) and none of the typing and root names ("object",
// "ABC", "Generic", "Protocol", "Enum", "Exception", ...) that every class may name.
bool is_candidate_base_name(std::string_view name);

}  // namespace qov
