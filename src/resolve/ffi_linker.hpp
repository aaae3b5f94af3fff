// The foreign-function-interface linker: the call edges that cross a language border, which
// no pass within one language can see. Three stages, in this order:
//   1. assembly and C-family symbols: an assembly call reaches the C, C++ or Objective-C
//      callable of its name ("asm-c"), a C-family call the assembly label ("c-asm"); leading
//      underscores are stripped from the calling side only;
//   2. Kivy rule files: a call in a rule reaches the Python method it names, chosen by the
//      class its receiver stands for ("kv-python"); the only stage that records the calls it
//      cannot resolve;
//   3. export markers: a callable under an export marker (`ffi_export_marker`) is reached by
//      the callables of its simple name in other languages, with the marker's family.
//
// Runs once per analysis from the driver, after the cross-file pass (look-ups over every
// edge on the pool). Reads the graph and the frozen per-file facts and changes neither;
// never fails. Its output depends only on the graph's order and the file order, never on
// hash seeds.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/graph.hpp"
#include "resolve/lookups.hpp"
#include "resolve/pass.hpp"

namespace qov {

// Edges of stage 1 (file order), then stage 2, then stage 3 (graph order), each with
// `resolver` "ffi-linker"; the unresolved calls of the Kivy sites, in site order. A site
// whose (source, target, byte) edge the graph or an earlier site already holds adds none;
// stage 3 adds no edge whose (source, target) pair exists at any site. `fanout_cap` bounds
// the Python methods one Kivy call may reach.
PassEdges link_ffi(const Graph& graph, FileFacts files, std::uint32_t fanout_cap);

// True when `set` holds `text` exactly or equal ignoring ASCII case (other bytes exact).
bool string_set_contains_any_case(const TextSet& set, std::string_view text);

}  // namespace qov
