// Hand-made graphs and audit records for the driver steps that follow resolution.
#pragma once

#include <optional>
#include <string>

#include "core/audit.hpp"
#include "core/graph.hpp"

namespace qov::post_steps {

// Sets just the identity, names and lines; the remaining fields keep their defaults. Without line
// arguments both lines are 0.
inline CallableNode callable(std::uint64_t id, std::uint64_t file, std::string simple, std::string qualified,
                             std::uint32_t start_line = 0, std::uint32_t end_line = 0) {
  CallableNode n;
  n.id = CallableId{id};
  n.file = FileId{file};
  n.simple_name = std::move(simple);
  n.qualified_name = std::move(qualified);
  n.start_line = start_line;
  n.end_line = end_line;
  return n;
}

inline FileRecord file(std::uint64_t id, std::string language, std::string path = "") {
  FileRecord f;
  f.id = FileId{id};
  f.language = std::move(language);
  f.path = std::move(path);
  return f;
}

inline CallEdge edge(std::uint64_t src, std::uint64_t dst, std::uint32_t site_byte,
                     Confidence confidence = Confidence::High, std::string resolver = "intra-file") {
  CallEdge e;
  e.src = CallableId{src};
  e.dst = CallableId{dst};
  e.site_byte = site_byte;
  e.site_line = site_byte / 10 + 1;
  e.confidence = confidence;
  e.resolver = std::move(resolver);
  return e;
}

inline AuditUnresolvedCall call(std::uint64_t file, std::uint32_t site_byte, std::string name,
                                std::optional<std::uint64_t> src = std::nullopt, std::string receiver_hint = "",
                                UnresolvedReasonKind reason = UnresolvedReasonKind::NoCandidateInFile) {
  AuditUnresolvedCall c;
  c.file = FileId{file};
  c.site_byte = site_byte;
  c.site_line = site_byte / 10 + 1;
  c.name = std::move(name);
  // Without a source the field stays at its default, which sets it apart from a call whose source
  // has id 0.
  if (src) c.src = CallableId{*src};
  c.receiver_hint = std::move(receiver_hint);
  c.reason.kind = reason;
  return c;
}

// Carries only the file id; a test adds the calls and other entries it needs.
inline AuditFileRecord audit(std::uint64_t file) {
  AuditFileRecord a;
  a.file = FileId{file};
  return a;
}

}  // namespace qov::post_steps
