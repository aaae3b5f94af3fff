// Hand-made programs of several files for the cross-file resolution tests: extraction
// records written a line per callable, a graph built from them the way the merge builds it,
// and texts of what the passes return, written with qualified names instead of ids.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/names.hpp"

namespace qov::xfile_testing {

using Kind = ExtractedCallableKind;

// A callable named after the last segment of its qualified name. Its span is given by its
// place in the file (see World::add) unless set.
inline ExtractedCallable fn(std::string qualified, Kind kind = Kind::FreeFunction) {
  ExtractedCallable c;
  const auto split = split_qualified_name(qualified);
  c.name = split ? std::string(split->second) : qualified;
  c.qualified_name = std::move(qualified);
  c.kind = kind;
  return c;
}
inline ExtractedCallable method(std::string qualified) { return fn(std::move(qualified), Kind::InherentMethod); }

inline CallSite call(std::string callee, std::string receiver, std::uint32_t byte) {
  CallSite s;
  s.callee = std::move(callee);
  s.receiver = std::move(receiver);
  s.byte = byte;
  s.line = byte / 10 + 1;
  return s;
}

inline ImportFact import(std::string kind, std::string target, std::string alias = "") {
  ImportFact f;
  f.kind = std::move(kind);
  f.target = std::move(target);
  f.alias = std::move(alias);
  return f;
}

// A program: files added one by one, then `build` makes the graph. Callable k of a file
// spans the bytes [100k, 100k + 100) unless its span was set, so a site at byte 105 lies in
// callable 1. Callables get the ids 1000, 1001, ... in file order, as the merge orders them.
struct World {
  Graph graph = graph_new();
  std::vector<FileExtraction> files;

  World() { files.reserve(64); }  // records stay in place: the index refers to them

  FileExtraction& add(std::string path, std::string language, std::vector<ExtractedCallable> callables = {},
                      std::vector<CallSite> calls = {}, std::vector<ImportFact> imports = {}) {
    FileExtraction f = new_file_extraction(std::move(path), std::move(language), FileId{100 + files.size()});
    for (std::uint32_t k = 0; k < callables.size(); ++k) {
      if (callables[k].start_byte == 0 && callables[k].end_byte == 0) {
        callables[k].start_byte = 100 * k;
        callables[k].end_byte = 100 * k + 100;
      }
    }
    f.callables = std::move(callables);
    f.calls = std::move(calls);
    f.imports = std::move(imports);
    files.push_back(std::move(f));
    return files.back();
  }

  // The graph of every file added so far, as the merge makes it.
  World& build() {
    std::uint64_t next = 1000;
    for (const FileExtraction& f : files) {
      FileRecord r;
      r.id = f.file;
      r.path = f.path;
      r.language = f.language;
      insert_file(graph, r);
      for (const ExtractedCallable& c : f.callables) {
        CallableNode n;
        n.id = CallableId{next++};
        n.qualified_name = c.qualified_name;
        n.simple_name = c.name;
        n.kind = callable_kind_of(c.kind);
        n.language = f.language;
        n.file = f.file;
        n.start_byte = c.start_byte;
        n.end_byte = c.end_byte;
        n.signature_hint = c.signature;
        n.attributes = c.attributes;
        n.vis = static_cast<Visibility>(c.vis);
        insert_callable(graph, std::move(n));
      }
    }
    return *this;
  }

  // The id of the first callable with this qualified name (a test bug when there is none).
  CallableId id(std::string_view qualified) const {
    for (const auto& [id, c] : graph.callables) {
      if (c.qualified_name == qualified) return id;
    }
    return CallableId{0};
  }

  std::string name(CallableId id) const {
    const CallableNode* n = graph.callables.find(id);
    return n == nullptr ? "?" + std::to_string(id.value) : n->qualified_name;
  }

  // "a.f b.g", or "-" for none.
  std::string names(const std::optional<std::vector<CallableId>>& ids) const {
    if (!ids) return "-";
    std::string out;
    for (CallableId id : *ids) {
      if (!out.empty()) out += ' ';
      out += name(id);
    }
    return out;
  }
  std::string names(const std::vector<CallableId>* ids) const {
    return ids == nullptr ? "-" : names(std::optional<std::vector<CallableId>>(*ids));
  }
};

}  // namespace qov::xfile_testing
