// Hand-made programs for the dispatch and foreign-function-interface tests: files of any
// language whose callables enter both the graph (as the merge makes them) and the file's
// extraction record, and a text form of the edges and records the passes return, written
// with qualified names.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/audit.hpp"
#include "core/extraction.hpp"
#include "core/graph.hpp"
#include "resolve/names.hpp"

namespace qov::linker_testing {

using XKind = ExtractedCallableKind;

struct Fn {
  std::string qualified;
  XKind kind = XKind::FreeFunction;
  std::vector<std::string> bases = {};  // of the enclosing class, as the plugins copy them
  std::vector<std::string> attributes = {};
  std::optional<std::string> trait = {};
  std::uint32_t start = 0;  // 0 and end 0: the next free 100 bytes of the file
  std::uint32_t end = 0;
  std::uint32_t line = 0;   // 0: start / 10 + 1
  bool synthetic = false;
  std::optional<TestRole> test = {};
};

class Program {
 public:
  Graph graph = graph_new();
  std::vector<FileExtraction> files;

  Program() { files.reserve(32); }

  FileId file(std::string path, std::string language) {
    const FileId id{100 + files.size()};
    FileRecord r;
    r.id = id;
    r.path = path;
    r.language = language;
    insert_file(graph, std::move(r));
    files.push_back(new_file_extraction(std::move(path), std::move(language), id));
    next_start_.push_back(0);
    return id;
  }

  CallableId add(FileId file, Fn fn) {
    const std::size_t f = file.value - 100;
    FileExtraction& x = files[f];
    if (fn.start == 0 && fn.end == 0) {
      fn.start = next_start_[f];
      fn.end = fn.start + 100;
    }
    next_start_[f] = std::max(next_start_[f], fn.end);
    const auto split = split_qualified_name(fn.qualified);
    const std::string simple = split ? std::string(split->second) : fn.qualified;
    CallableNode n;
    n.id = CallableId{next_id_++};
    n.qualified_name = fn.qualified;
    n.simple_name = simple;
    n.kind = callable_kind_of(fn.kind);
    n.language = x.language;
    n.file = file;
    n.start_line = fn.line != 0 ? fn.line : fn.start / 10 + 1;
    n.start_byte = fn.start;
    n.end_byte = fn.end;
    n.attributes = fn.attributes;
    n.trait_impl_target = fn.trait;
    n.synthetic = fn.synthetic;
    n.test_role = fn.test;
    if (!fn.synthetic) {
      ExtractedCallable c;
      c.name = simple;
      c.qualified_name = fn.qualified;
      c.implemented_traits = fn.bases;
      c.attributes = fn.attributes;
      c.start_line = n.start_line;
      c.start_byte = fn.start;
      c.end_byte = fn.end;
      c.kind = fn.kind;
      x.callables.push_back(std::move(c));
    }
    const CallableId id = n.id;
    insert_callable(graph, std::move(n));
    return id;
  }

  CallSite& call(FileId file, std::string callee, std::uint32_t byte, std::string receiver = "",
                 std::string context = "") {
    CallSite s;
    s.callee = std::move(callee);
    s.receiver = std::move(receiver);
    s.consumer = std::move(context);
    s.byte = byte;
    s.line = byte / 10 + 1;
    auto& calls = files[file.value - 100].calls;
    calls.push_back(std::move(s));
    return calls.back();
  }

  void edge(CallableId src, CallableId dst, std::uint32_t byte = 0) {
    CallEdge e;
    e.src = src;
    e.dst = dst;
    e.site_byte = byte;
    e.resolver = "intra-file";
    graph_push_edge(graph, std::move(e));
  }

  std::string name(CallableId id) const {
    const CallableNode* n = graph.callables.find(id);
    return n == nullptr ? "?" + std::to_string(id.value) : n->qualified_name;
  }

  // "a.f -> b.g kv-python high @10 L2" (family, or the resolver for edges without one).
  std::string text(const CallEdge& e) const {
    const std::string how(e.via.family.empty() ? e.resolver.view() : e.via.family.view());
    return name(e.src) + " -> " + name(e.dst) + " " + how + " " + std::string(text_of(e.confidence)) + " @" +
           std::to_string(e.site_byte) + " L" + std::to_string(e.site_line);
  }
  std::vector<std::string> texts(const std::vector<CallEdge>& edges) const {
    std::vector<std::string> out;
    for (const CallEdge& e : edges) out.push_back(text(e));
    return out;
  }
  // "fanout-cap-exceeded 6 from kv.r @10" or "other (kv-python: 2 candidates, no owner match) from - @10".
  std::string text(const AuditUnresolvedCall& u) const {
    std::string reason(u.reason.text());
    if (UnresolvedReason::carries_count(u.reason.kind)) reason += " " + std::to_string(u.reason.count);
    if (!u.reason.detail.empty()) reason += " (" + u.reason.detail.str() + ")";
    return reason + " from " + (u.src ? name(*u.src) : std::string("-")) + " @" + std::to_string(u.site_byte);
  }

 private:
  std::uint64_t next_id_ = 1;
  std::vector<std::uint32_t> next_start_;
};

}  // namespace qov::linker_testing
