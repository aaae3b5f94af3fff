// The descriptor linker: operations declared in Protocol Buffers, GraphQL and Smithy files
// get an edge to every callable of another language that implements them, judged by name.
#pragma once

#include <vector>

#include "core/graph.hpp"

namespace qov {

// One low-confidence "descriptor-linker" edge from each descriptor callable (language
// "proto", "graphql" or "smithy") to every other-language callable whose simple name equals
// the descriptor's ignoring ASCII case and whose owner type contains the descriptor's owner
// (its qualifier's last segment), ASCII-lower-cased. Synthesized callables, callables whose
// qualified name begins with "<", and other descriptor callables are never targets. Edges
// come in graph order of their source, then of their target. Reads the graph only; never
// fails; returns nothing, without building its index, when there is no descriptor callable.
std::vector<CallEdge> link_descriptors(const Graph& graph);

}  // namespace qov
