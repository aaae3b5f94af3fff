// Per-rule framework matching: one detected rule against the whole graph, returning the
// entry handlers that the rule's framework invokes by itself.
#pragma once

#include <vector>

#include "resolve/frameworks/entry_match.hpp"
#include "resolve/frameworks/framework_rule.hpp"
#include "resolve/frameworks/match_context.hpp"

namespace qov {

// Runs the seven stages in their fixed order (attributes, base types, methods, registrars,
// worker modules, visibility, observers), each appending its records; no stage removes
// another's, so one callable can appear several times (the framework pass merges them).
// Pure: reads the context and the rule only, so jobs for several rules may run at once.
// A rule whose language has no indexes in the context is a broken invariant.
std::vector<EntryMatch> match_framework_rule(const FrameworkMatchContext& ctx, const FrameworkRule& rule);

}  // namespace qov
