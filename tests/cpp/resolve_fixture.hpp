// Hand-made extraction records for the resolution tests: callables and call sites written
// as one line each, ids that read as the callable's position, and a text form of the
// edges and records a pass returns.
#pragma once

#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "core/audit.hpp"
#include "core/callable_id_map.hpp"
#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/names.hpp"

namespace qov::resolve_testing {

using Kind = ExtractedCallableKind;

inline constexpr FileId kFile{7};

// A callable named after the last segment of its qualified name.
inline ExtractedCallable callable(std::string qualified, std::uint32_t start, std::uint32_t end,
                                  Kind kind = Kind::FreeFunction, std::string signature = "") {
  ExtractedCallable c;
  const auto split = split_qualified_name(qualified);
  c.name = split ? std::string(split->second) : qualified;
  c.qualified_name = std::move(qualified);
  c.signature = std::move(signature);
  c.start_byte = start;
  c.end_byte = end;
  c.kind = kind;
  return c;
}

inline CallSite call(std::string callee, std::string receiver, std::uint32_t byte,
                     std::optional<std::uint32_t> arity = std::nullopt) {
  CallSite s;
  s.callee = std::move(callee);
  s.receiver = std::move(receiver);
  s.byte = byte;
  s.line = byte / 10 + 1;
  s.arity = arity;
  return s;
}

inline FileExtraction file(std::string language, std::vector<ExtractedCallable> callables,
                           std::vector<CallSite> calls) {
  FileExtraction x = new_file_extraction("f", std::move(language), kFile);
  x.callables = std::move(callables);
  x.calls = std::move(calls);
  return x;
}

// Callable i of the file gets the id 100 + i.
inline CallableIdMap ids_for(const FileExtraction& x) {
  CallableIdMap ids;
  for (std::uint32_t i = 0; i < x.callables.size(); ++i) ids.emplace(CallableIndexKey{x.file, i}, CallableId{100 + i});
  return ids;
}

// "0>1 direct high @30": positions of src and dst, via, confidence, site byte.
inline std::string edge_text(const CallEdge& e) {
  return std::to_string(e.src.value - 100) + ">" + std::to_string(e.dst.value - 100) + " " +
         std::string(text_of(e.via.kind)) + " " + std::string(text_of(e.confidence)) + " @" +
         std::to_string(e.site_byte);
}

// "ambiguous-in-file 2 from 0 @30": reason, its number (count or file-local candidates),
// the source position or "-", site byte.
inline std::string record_text(const AuditUnresolvedCall& u) {
  const std::uint32_t number = UnresolvedReason::carries_count(u.reason.kind) ? u.reason.count : u.candidates.file_local;
  return std::string(u.reason.text()) + " " + std::to_string(number) + " from " +
         (u.src ? std::to_string(u.src->value - 100) : std::string("-")) + " @" + std::to_string(u.site_byte);
}

// The text a table holds under `key`, "-" when it holds none.
template <class Table>
std::string entry_or_dash(const Table& table, std::string_view key) {
  const auto it = table.find(key);
  return it == table.end() ? std::string("-") : std::string(it->second);
}

}  // namespace qov::resolve_testing
