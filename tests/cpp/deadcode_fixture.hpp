// Hand-made graphs for the dead-code tests: callables numbered in insertion order (their
// node numbers), files, edges of any `via`, unresolved calls and extraction facts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/deadcode/inputs.hpp"

namespace qov::deadcode_fixture {

// Builds a graph in memory for the dead-code tests. `add` returns a callable's position in the
// graph, and `node`, `id` and `edge` take that number, so both ends of an edge must be added
// before it. Ids are the position plus 1000, which keeps the two apart in small graphs. Extraction
// facts gather beside the graph in `extractions`, and a test hands both to the analysis.
struct GraphBuilder {
  Graph graph = graph_new();
  std::vector<FileExtraction> extractions;
  std::uint64_t next_file = 1;

  FileId file(std::string path, std::string language) {
    FileRecord f;
    // Numbers start at 1, so `FileId{0}`, the default in `add`, names no file made here.
    f.id = FileId{next_file++};
    f.path = std::move(path);
    f.language = std::move(language);
    f.parse_status = "ok";
    const FileId id = f.id;
    insert_file(graph, std::move(f));
    return id;
  }

  // A callable named `qname` (its simple name is the part after the last "." or "::"), a
  // one-line function at line `line` unless changed through `node`.
  std::uint32_t add(std::string qname, std::string language = "python", FileId file = FileId{0},
                    std::uint32_t line = 1) {
    CallableNode n;
    n.id = CallableId{1000 + graph.callables.size()};
    const std::size_t dot = qname.rfind('.');
    const std::size_t colons = qname.rfind("::");
    std::size_t cut = std::string::npos;
    if (dot != std::string::npos) cut = dot + 1;
    // The later separator wins: in "a.b::c" the dot gives 2 and the colons give 5, so the name is
    // "c"; in "a::b.c" the dot's 5 beats the colons' 3.
    if (colons != std::string::npos && (cut == std::string::npos || colons + 2 > cut)) cut = colons + 2;
    n.simple_name = cut == std::string::npos ? qname : qname.substr(cut);
    n.qualified_name = std::move(qname);
    n.language = std::move(language);
    n.file = file;
    n.start_line = line;
    n.end_line = line;
    const auto number = static_cast<std::uint32_t>(graph.callables.size());
    insert_callable(graph, std::move(n));
    return number;
  }

  CallableNode& node(std::uint32_t n) { return graph.callables.at_position(n).second; }
  CallableId id(std::uint32_t n) const { return graph.callables.at_position(n).second.id; }

  void edge(std::uint32_t a, std::uint32_t b, ViaKind via = ViaKind::Direct) {
    CallEdge e;
    e.src = id(a);
    e.dst = id(b);
    e.via.kind = via;
    graph_push_edge(graph, std::move(e));
  }

  AuditUnresolvedCall& unresolved(std::string name, FileId file, UnresolvedReasonKind reason,
                                  std::string receiver = "", std::uint32_t line = 1) {
    AuditUnresolvedCall call;
    call.name = std::move(name);
    call.file = file;
    call.reason.kind = reason;
    call.receiver_hint = std::move(receiver);
    call.site_line = line;
    graph.unresolved.push_back(std::move(call));
    return graph.unresolved.back();
  }

  FileExtraction& extraction(std::string language) {
    // The reference points into a vector, so the next call may leave it dangling: finish filling
    // one extraction before adding another.
    return extractions.emplace_back(new_file_extraction("x", std::move(language), FileId{0}));
  }
};

}  // namespace qov::deadcode_fixture
