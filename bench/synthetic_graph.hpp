// The synthetic graph the benchmarks share: `n_callables` callables over one file per 50
// callables in six languages, `n_edges` edges of three calls per callable to nearby targets,
// with the optional fields, via kinds and resolvers mixed as in a real run. Deterministic.
// With `awkward_names_and_audits`, one name in eight needs escaping in some format (quotes,
// angle brackets, ampersands, backslashes, a tab, non-ASCII text) and every file has its
// audit record with callable references and unresolved calls, as a real run's graph has.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/graph.hpp"

namespace qov::bench {

inline constexpr const char* kLanguages[] = {"python", "rust", "go", "java", "typescript", "cpp"};
inline constexpr const char* kResolvers[] = {"intra-file", "cross-file:imports", "dispatch:fanout", "exit-node",
                                      "ffi-linker", "descriptor-linker", "framework-entry"};
// Name parts that each format must escape somewhere.
inline constexpr const char* kAwkward[] = {"Util<T>::get", "op\"quoted\"", "a & b", "path\\part",
                                           "na\xC3\xAFve_\xE6\x97\xA5", "<Util as Display>::fmt", "tab\there"};

// One audit record per file: its callables, and one unresolved call in three callables.
inline void add_synthetic_audits(qov::Graph& g) {
  const std::size_t n_files = g.files.size();
  g.file_audits.reserve(n_files);
  for (std::size_t f = 0; f < n_files; ++f) {
    const qov::FileRecord& file = g.files.at_position(f).second;
    qov::AuditFileRecord a;
    a.file = file.id;
    a.path = file.path;
    a.language = file.language;
    a.detected_via = file.detected_via;
    a.blake3 = file.blake3;
    a.size_bytes = file.size_bytes;
    a.lines = file.lines;
    a.parse_ms = file.parse_ms;
    a.parse_status = file.parse_status;
    g.file_audits.push_back(std::move(a));
  }
  for (std::size_t i = 0; i < g.callables.size(); ++i) {
    const qov::CallableNode& n = g.callables.at_position(i).second;
    qov::AuditFileRecord& a = g.file_audits[i % n_files];
    a.callables.push_back(qov::AuditCallableRef{n.id, n.qualified_name, "InherentMethod", n.start_line, n.end_line,
                                                n.start_byte, n.end_byte});
    if (i % 3 != 0) continue;
    qov::AuditUnresolvedCall u;
    u.src = n.id;
    u.file = n.file;
    u.site_line = n.start_line + 2;
    u.site_byte = n.start_byte + 41;
    u.name = i % 2 == 0 ? "helper_" + std::to_string(i % 977) : "self.client.get";
    u.reason = qov::UnresolvedReason{i % 2 == 0 ? qov::UnresolvedReasonKind::NoCandidateInFile
                                                : qov::UnresolvedReasonKind::FanoutCapExceeded,
                                     static_cast<std::uint32_t>(i % 2 == 0 ? 0 : 7), {}};
    a.unresolved_calls.push_back(u);
    g.unresolved.push_back(std::move(u));
  }
}

inline qov::Graph build_synthetic_graph(std::uint64_t n_callables, std::uint64_t n_edges,
                                        bool awkward_names_and_audits = false) {
  std::mt19937_64 rng(7);
  qov::Graph g = qov::graph_new();
  const std::uint64_t n_files = std::max<std::uint64_t>(1, n_callables / 50);
  g.files.reserve(n_files);
  for (std::uint64_t f = 0; f < n_files; ++f) {
    qov::FileRecord rec;
    rec.id = qov::FileId{(rng() >> 12) | 1};
    rec.language = kLanguages[f % 6];
    rec.path = "src/pkg_" + std::to_string(f / 40) + "/module_" + std::to_string(f) + ".src";
    rec.detected_via = "extension:" + rec.language;
    rec.blake3 = std::string(64, 'a');
    rec.size_bytes = 4000 + f % 9000;
    rec.lines = 100 + static_cast<std::uint32_t>(f % 900);
    rec.parse_ms = 0.125 + static_cast<double>(f % 1000) / 7.0;
    rec.parse_status = "ok";
    qov::insert_file(g, std::move(rec));
  }
  g.callables.reserve(n_callables);
  std::vector<qov::CallableId> ids;
  ids.reserve(n_callables);
  for (std::uint64_t i = 0; i < n_callables; ++i) {
    const auto& file = g.files.at_position(i % n_files).second;
    qov::CallableNode n;
    n.id = qov::CallableId{rng() >> 12};
    while (g.callables.contains(n.id)) n.id = qov::CallableId{rng() >> 12};
    n.simple_name = "method_" + std::to_string(i);
    n.qualified_name = "pkg_" + std::to_string(i / 2000) + ".module_" + std::to_string(i / 50) + ".Class_" +
                       std::to_string(i / 10) + "." + n.simple_name;
    if (awkward_names_and_audits && i % 8 == 5) n.qualified_name += kAwkward[(i / 8) % std::size(kAwkward)];
    n.kind = static_cast<qov::CallableKind>(i % 6);
    n.language = file.language;
    n.file = file.id;
    n.start_line = static_cast<std::uint32_t>(10 + i % 500);
    n.end_line = n.start_line + 12;
    n.start_byte = n.start_line * 40;
    n.end_byte = n.end_line * 40;
    if (i % 3 == 0) n.signature_hint = "def " + n.simple_name + "(self, value: int) -> str";
    if (i % 2 == 0) n.vis = qov::Visibility::Public;
    if (i % 97 == 0) n.unreferenced = qov::Confidence::Medium;
    if (i % 501 == 0) n.framework_entry = qov::EntryKind::Network;
    ids.push_back(n.id);
    qov::insert_callable(g, std::move(n));
  }
  if (awkward_names_and_audits) add_synthetic_audits(g);
  g.edges.reserve(n_edges);
  for (std::uint64_t e = 0; e < n_edges; ++e) {
    const std::uint64_t src = e / 3;  // three calls per callable, local-ish targets
    const std::uint64_t dst = (src * 31 + (rng() % 200)) % n_callables;
    qov::CallEdge edge;
    edge.src = ids[src % n_callables];
    edge.dst = ids[dst];
    edge.site_line = static_cast<std::uint32_t>(12 + e % 400);
    edge.site_byte = edge.site_line * 40 + 9;
    edge.confidence = static_cast<qov::Confidence>(e % 3);
    const auto kind = static_cast<qov::ViaKind>(e % 16 < 10 ? 0 : e % 8);
    edge.via = qov::Via{kind, qov::Via::carries_family(kind) ? "family" : ""};
    edge.resolver = kResolvers[e % 7];
    qov::graph_push_edge(g, std::move(edge));
  }
  return g;
}

}  // namespace qov::bench
