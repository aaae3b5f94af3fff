// The framework entry nodes: handlers that a framework calls get a synthesized caller under
// the pseudo-file "<framework-entry>", so that they are reachable; handlers of rules that
// mint no node are only marked as roots.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "driver/stable_ids.hpp"
#include "resolve/deadcode/inputs.hpp"
#include "resolve/frameworks/entry_match.hpp"

namespace qov {

// The handlers a framework rule marks as roots without minting an entry node, for the
// unreferenced report and the dead-code step: one mark per such entry, in entry order, keyed
// "{rule id}:{match kind word}".
std::vector<FrameworkRuleMatch> framework_root_marks(std::span<const EntryMatch> entries);

// "<framework-entry>::{kind}::{rule id}::{detail, or the handler's name when it is empty}".
std::string framework_entry_display_name(const EntryMatch& entry);

// For every entry that mints a node: the entry callable of its display name (made once per
// name, with the pseudo-file made before the first one) and one low-confidence
// "framework-entry" edge from it to the handler at the entry's line. Ids come from `ids`,
// the run's allocator. Does nothing without such entries. Single-threaded; never fails.
void synthesize_entry_nodes(Graph& graph, std::span<const EntryMatch> entries, StableIdAllocator& ids);

}  // namespace qov
