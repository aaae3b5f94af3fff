// Hand-made graphs and extraction records for the framework rule tests: files of any
// language, callables with attributes, enclosing bases and visibility, captured handler
// references, imports, and the rule matcher run over them.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/frameworks/framework_rule.hpp"
#include "resolve/frameworks/match_context.hpp"
#include "resolve/frameworks/match_rule.hpp"
#include "resolve/names.hpp"

namespace qov::fw_fixture {

struct CallableSpec {
  std::string qualified_name;
  std::string simple_name = {};  // empty: the last segment of the qualified name
  CallableKind kind = CallableKind::Function;
  std::vector<std::string> attributes = {};
  std::vector<std::string> bases = {};  // of the enclosing class, as the plugins copy them
  std::string visibility = {};
  std::uint32_t line = 1;
  std::uint32_t start_byte = 0;  // 0: the next free slot of the file
  std::uint32_t end_byte = 0;    // 0: start_byte + 50
  bool synthetic = false;
};

class World {
 public:
  Graph graph = graph_new();
  std::vector<FileExtraction> files;

  FileId add_file(std::string path, std::string language) {
    const FileId id{100 + files.size()};
    FileRecord r;
    r.id = id;
    r.path = path;
    r.language = language;
    r.parse_status = "ok";
    insert_file(graph, std::move(r));
    files.push_back(new_file_extraction(std::move(path), std::move(language), id));
    return id;
  }

  // A graph file without an extraction record (a pseudo-file).
  void add_bare_file(std::string path, std::string language) {
    FileRecord r;
    r.id = FileId{900 + graph.files.size()};
    r.path = std::move(path);
    r.language = std::move(language);
    insert_file(graph, std::move(r));
  }

  FileExtraction& record(FileId file) {
    for (auto& x : files) {
      if (x.file == file) return x;
    }
    throw std::logic_error("no such file");
  }

  CallableId add(FileId file, CallableSpec spec) {
    FileExtraction& x = record(file);
    const CallableId id{next_id_++};
    const std::uint32_t start = spec.start_byte != 0 ? spec.start_byte : 1000 * static_cast<std::uint32_t>(id.value);
    const std::uint32_t end = spec.end_byte != 0 ? spec.end_byte : start + 50;
    CallableNode n;
    n.id = id;
    n.qualified_name = spec.qualified_name;
    const auto split = split_qualified_name(spec.qualified_name);
    n.simple_name = !spec.simple_name.empty() ? spec.simple_name
                    : split                   ? std::string(split->second)
                                              : spec.qualified_name;
    n.kind = spec.kind;
    n.language = x.language;
    n.file = file;
    n.start_line = spec.line;
    n.end_line = spec.line + 2;
    n.start_byte = start;
    n.end_byte = end;
    n.visibility = spec.visibility;
    n.attributes = spec.attributes;
    n.synthetic = spec.synthetic;
    ExtractedCallable c;
    c.name = n.simple_name;
    c.qualified_name = n.qualified_name;
    c.visibility = spec.visibility;
    c.attributes = spec.attributes;
    c.implemented_traits = spec.bases;
    c.start_line = spec.line;
    c.start_byte = start;
    c.end_byte = end;
    x.callables.push_back(std::move(c));
    insert_callable(graph, std::move(n));
    return id;
  }

  // A handler reference captured at a registration call `call_text`.
  void add_reference(FileId file, std::string reference, std::string call_text, std::string route = {},
                     std::uint32_t line = 7, std::uint32_t byte = 0, bool string_ref = false) {
    CallSite s;
    s.callee = std::move(reference);
    s.receiver = std::string(string_ref ? kStringRefMarker : kValueRefMarker);
    s.consumer = std::move(call_text);
    s.string_hint = std::move(route);
    s.line = line;
    s.byte = byte;
    record(file).calls.push_back(std::move(s));
  }

  void add_call(FileId file, std::string callee, std::string receiver = {}) {
    CallSite s;
    s.callee = std::move(callee);
    s.receiver = std::move(receiver);
    record(file).calls.push_back(std::move(s));
  }

  void add_import(FileId file, std::string target) {
    ImportFact f;
    f.kind = "import";
    f.target = std::move(target);
    record(file).imports.push_back(std::move(f));
  }

  void add_edge(CallableId src, CallableId dst) {
    CallEdge e;
    e.src = src;
    e.dst = dst;
    graph_push_edge(graph, std::move(e));
  }

 private:
  std::uint64_t next_id_ = 1;
};

// One rule matched alone, as the framework pass does for each detected rule.
inline std::vector<EntryMatch> match(const World& w, const FrameworkRule& rule) {
  const FrameworkRule* detected[] = {&rule};
  const FrameworkMatchContext ctx = new_framework_match_context(w.graph, w.files, detected);
  return match_framework_rule(ctx, rule);
}

// What a test compares of a match: handler, kind, detail and evidence.
struct Seen {
  std::string handler;
  MatchKind kind;
  std::string detail;
  std::string evidence;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.handler << ", " << text_of(s.kind) << ", " << s.detail << ", " << s.evidence << "}";
  }
};

inline std::vector<Seen> seen(const std::vector<EntryMatch>& matches) {
  std::vector<Seen> out;
  for (const auto& m : matches) out.push_back({m.handler, m.match_kind, m.detail, m.evidence});
  return out;
}

inline FrameworkRule rule(std::string id, std::string language) {
  FrameworkRule r;
  r.id = std::move(id);
  r.language = std::move(language);
  r.kind = EntryKind::Network;
  return r;
}

}  // namespace qov::fw_fixture
