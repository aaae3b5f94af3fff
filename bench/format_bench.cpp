// Rendering throughput of the four writers on a synthetic graph of 1,000,000 callables and
// 3,000,000 edges (format_bench [callables] [edges] [format]: the counts can be changed and
// the run limited to one format, e.g. for a profiler).
//
// The graph is shaped like a real one: one name in eight needs escaping in some format
// (quotes, angle brackets, ampersands, backslashes, non-ASCII text), and every file has its
// audit record with callable references and unresolved calls, which the JSON document
// writes. For each format and setting it prints the document size, the best time of a few
// runs, and MB/s; beside it, as references measured in the same run, the time to build the
// graph and the speed of one copy of the same number of bytes into a fresh buffer, which is
// the ceiling for any writer that produces that many bytes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "format/render.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr const char* kLanguages[] = {"python", "rust", "go", "java", "typescript", "cpp"};
// Name parts that each format must escape somewhere.
constexpr const char* kAwkward[] = {"Util<T>::get", "op\"quoted\"", "a & b", "path\\part", "na\xC3\xAFve_\xE6\x97\xA5",
                                    "<Util as Display>::fmt", "tab\there"};
constexpr const char* kResolvers[] = {"intra-file", "cross-file:imports", "dispatch:fanout", "exit-node",
                                      "ffi-linker", "descriptor-linker", "framework-entry"};

qov::Graph build_graph(std::uint64_t n_callables, std::uint64_t n_edges) {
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
    if (i % 8 == 5) n.qualified_name += kAwkward[(i / 8) % std::size(kAwkward)];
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
  // One audit record per file: its callables, and one unresolved call in three callables.
  g.file_audits.reserve(n_files);
  for (std::uint64_t f = 0; f < n_files; ++f) {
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
  for (std::uint64_t i = 0; i < n_callables; ++i) {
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

// Copies the bytes into a fresh buffer in one pass (no zero-filling first): the same
// allocation and page-touching work a writer has, with none of the formatting.
double copy_seconds(const std::string& source) {
  const auto start = Clock::now();
  const std::string copy(source);
  const double s = seconds_since(start);
  if (copy.size() != source.size() || copy.back() != source.back()) std::abort();
  return s;
}

struct Setting {
  qov::OutputFormat format;
  qov::NodeIdScheme scheme;
  bool locations;
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t n_callables = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const std::uint64_t n_edges = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 3'000'000;
  const std::string only = argc > 3 ? argv[3] : "";
  constexpr int kRuns = 3;

  const auto build_start = Clock::now();
  const qov::Graph g = build_graph(n_callables, n_edges);
  const double build_s = seconds_since(build_start);
  std::printf("graph: %llu callables, %zu files, %zu edges; built in %.3f s (reference)\n",
              static_cast<unsigned long long>(g.callables.size()), g.files.size(), g.edges.size(), build_s);
  std::printf("%-8s %-6s %-9s %10s %9s %9s %12s %7s\n", "format", "ids", "locations", "MB", "best s", "MB/s",
              "copy MB/s", "ratio");

  const Setting settings[] = {
      {qov::OutputFormat::Json, qov::NodeIdScheme::Hash, false},
      {qov::OutputFormat::Dot, qov::NodeIdScheme::Hash, false},
      {qov::OutputFormat::Dot, qov::NodeIdScheme::Short, true},
      {qov::OutputFormat::Graphml, qov::NodeIdScheme::Hash, false},
      {qov::OutputFormat::Graphml, qov::NodeIdScheme::Short, true},
      {qov::OutputFormat::Mermaid, qov::NodeIdScheme::Short, false},
      {qov::OutputFormat::Mermaid, qov::NodeIdScheme::Hash, true},
  };
  for (const Setting& s : settings) {
    if (!only.empty() && only != qov::text_of(s.format)) continue;
    double best = 1e300;
    double best_copy = 1e300;
    std::size_t bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
      const auto start = Clock::now();
      qov::Result<std::string> text = qov::render_graph(g, s.format, s.scheme, s.locations);
      const double secs = seconds_since(start);
      if (!text.ok()) {
        std::fprintf(stderr, "render failed: %s\n", text.error().to_line().c_str());
        return 1;
      }
      bytes = text.value().size();
      best = std::min(best, secs);
      best_copy = std::min(best_copy, copy_seconds(text.value()));
    }
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%-8s %-6s %-9s %10.1f %9.3f %9.0f %12.0f %7.3f\n", std::string(qov::text_of(s.format)).c_str(),
                std::string(qov::debug_name(s.scheme)).c_str(), s.locations ? "yes" : "no", mb, best, mb / best,
                mb / best_copy, best_copy / best);
  }
  return 0;
}
