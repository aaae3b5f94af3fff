#include "resolve/cross_file.hpp"

#include <algorithm>
#include <iterator>


#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "resolve/fanout.hpp"
#include "resolve/import_table.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/names.hpp"
#include "resolve/scopes.hpp"

namespace qov {
namespace {

class FileJob {
 public:
  FileJob(const CrossFileIndex& index, const FileExtraction& file)
      : x_(index), file_(file), rules_(resolve_rules_for(file.language)), table_(build_import_table(file, index)),
        globs_(table_, index, file.language), ctx_{index, table_, globs_, file.language, rules_, file.file} {}

  PassEdges run() {
    const std::vector<std::optional<std::uint32_t>> enclosing = enclosing_callables(file_.callables, file_.calls);
    sources_.resize(file_.callables.size());
    for (std::size_t i = 0; i < file_.calls.size(); ++i) site(file_.calls[i], enclosing[i]);
    return std::move(out_);
  }

 private:
  // The graph callable of one of the file's callables, its qualified name and the edges
  // out of it, looked up once per callable rather than once per call site.
  struct Source {
    bool known = false;
    std::optional<CallableId> id;
    std::optional<std::string_view> name;
    std::span<const OutgoingEdge> edges;
  };

  const Source& source(std::uint32_t enclosing) {
    Source& s = sources_[enclosing];
    if (s.known) return s;
    s.known = true;
    const ExtractedCallable& c = file_.callables[enclosing];
    if (const auto it = x_.callable_by_span.find(SpanKey{file_.file, c.start_byte, c.end_byte}); it != x_.callable_by_span.end()) {
      s.id = it->second;
      if (const auto at = x_.graph->callables.position(*s.id)) {
        s.name = x_.graph->callables.at_position(*at).second.qualified_name;
        s.edges = edges_out_of(x_, *at);
      }
    }
    return s;
  }

  void site(const CallSite& s, std::optional<std::uint32_t> enclosing) {
    if (s.receiver == kStringRefMarker) return;
    static const Source kOutside;
    const Source& from = enclosing ? source(*enclosing) : kOutside;
    const std::optional<CallableId> src = from.id;
    if (src && resolves_site(from.edges, s.byte, s.callee)) return;
    if (s.receiver == kValueRefMarker) return value_reference(s, src, from.edges);
    call(s, src, from.name, from.edges);
  }

  void value_reference(const CallSite& s, std::optional<CallableId> src, std::span<const OutgoingEdge> known) {
    if (!src) return record(s, src, {UnresolvedReasonKind::ValueRefNoEnclosing, 0, {}}, false);
    const auto* ids = map_get_by_name_pair(x_.callables_by_simple_name, file_.language, s.callee);
    if (ids == nullptr) return;
    if (ids->size() == 1) {
      const CallableId d = ids->front();
      const CallableNode* node = x_.graph->callables.find(d);
      if (d == *src || node == nullptr || node->kind == CallableKind::Closure) return;
      if (has_edge_to(known, d, s.byte)) return;
      return edge(s, *src, d, ViaKind::Reference, Confidence::Medium);
    }
    if (ids->size() >= 2) {
      record(s, src, {UnresolvedReasonKind::ValueRefAmbiguous, static_cast<std::uint32_t>(ids->size()), {}}, false);
    }
  }

  void call(const CallSite& s, std::optional<CallableId> src, std::optional<std::string_view> enclosing_name,
            std::span<const OutgoingEdge> known) {
    const std::string_view receiver = trim_white_space(s.receiver);
    const bool super_call = receiver == "super" || receiver.starts_with("super(");

    const FanoutOutcome first = xfile_fanout_reference(ctx_, s, enclosing_name);
    std::optional<std::vector<CallableId>> targets = first.targets;
    if (super_call && targets) targets = without_own_methods(std::move(*targets), s, enclosing_name);
    bool retried = false;
    if (!targets && rules_.cpp) {
      for (const HintedCall& rewrite : file_.hinted_calls) {
        if (rewrite.callee != s.callee || rewrite.byte != s.byte) continue;
        CallSite written = s;
        written.receiver = rewrite.receiver;
        targets = xfile_fanout_reference(ctx_, written, enclosing_name).targets;
        retried = targets.has_value();
        break;
      }
    }
    if (!targets) return unresolved_call(s, src, first, super_call);

    Confidence confidence = Confidence::Medium;
    if (!retried && targets->size() == 1) {
      const bool imported = s.receiver.empty() ? map_get_by_name(table_.imported_names, s.callee) != nullptr
                                               : map_get_by_name(table_.module_aliases, s.receiver) != nullptr;
      if (imported) confidence = Confidence::High;
    }
    if (!src) return;
    for (CallableId d : *targets) {
      if (d == *src || has_edge_to(known, d, s.byte)) continue;
      edge(s, *src, d, ViaKind::Direct, confidence);
    }
  }

  // A super call reaches the bases, never the enclosing class's own method of the name.
  std::optional<std::vector<CallableId>> without_own_methods(std::vector<CallableId> targets, const CallSite& s,
                                                             std::optional<std::string_view> enclosing_name) const {
    if (!enclosing_name) return std::nullopt;
    const auto owner = owner_type_of(*enclosing_name);
    if (!owner) return std::nullopt;
    const auto* own = map_get_by_name_triple(x_.methods_by_owner, file_.language, *owner, s.callee);
    if (own == nullptr) return targets;
    std::erase_if(targets, [&](CallableId id) { return std::find(own->begin(), own->end(), id) != own->end(); });
    if (targets.empty()) return std::nullopt;
    return targets;
  }

  void unresolved_call(const CallSite& s, std::optional<CallableId> src, const FanoutOutcome& first, bool super_call) {
    if (first.candidate_count != 0) {
      return record(s, src, {UnresolvedReasonKind::FanoutCapExceeded, first.candidate_count, {}}, true);
    }
    if (super_call) return record(s, src, {UnresolvedReasonKind::SuperBaseOutOfGraph, 0, {}}, true);
    if (first.class_without_init) return record(s, src, {UnresolvedReasonKind::ClassWithoutExplicitInit, 0, {}}, true);
    const auto* ids = map_get_by_name_pair(x_.callables_by_simple_name, file_.language, s.callee);
    if (ids != nullptr && !ids->empty()) {
      record(s, src, {UnresolvedReasonKind::CandidatesInOtherFiles, static_cast<std::uint32_t>(ids->size()), {}}, true);
    }
  }

  void edge(const CallSite& s, CallableId src, CallableId dst, ViaKind via, Confidence confidence) {
    CallEdge e;
    e.src = src;
    e.dst = dst;
    e.site_line = s.line;
    e.site_byte = s.byte;
    e.confidence = confidence;
    e.via.kind = via;
    e.resolver = x_.resolver_tag;
    e.weight = 1;
    out_.edges.push_back(std::move(e));
  }

  void record(const CallSite& s, std::optional<CallableId> src, UnresolvedReason reason, bool with_receiver) {
    AuditUnresolvedCall u;
    u.src = src;
    u.file = file_.file;
    u.site_line = s.line;
    u.site_byte = s.byte;
    u.name = s.callee;
    if (with_receiver) u.receiver_hint = s.receiver;
    u.reason = std::move(reason);
    u.receiver_provenance = ReceiverProvenance::None;
    out_.unresolved.push_back(std::move(u));
  }

  const CrossFileIndex& x_;
  const FileExtraction& file_;
  const ResolveLanguageRules& rules_;
  const ImportTable table_;
  const GlobCallables globs_;
  const FanoutContext ctx_;
  std::vector<Source> sources_;  // by position among the file's callables
  PassEdges out_;
};

}  // namespace

PassEdges xfile_resolve_file(const CrossFileIndex& index, const FileExtraction& file) {
  return FileJob(index, file).run();
}

PassEdges build_cross_file_index(const Graph& graph, FileFacts files,
                                       std::uint32_t fanout_cap, bool dynamic_dispatch) {
  const CrossFileIndex index = new_cross_file_index(graph, files, fanout_cap, dynamic_dispatch);
  std::vector<PassEdges> per_file =
      parallel_map_indexed<PassEdges>(files.size(), [&](std::size_t i) { return xfile_resolve_file(index, files[i]); });
  // Concatenated in file order: the offsets are counted here, the moves (and the freeing of
  // each file's lists) run on the pool, each file into its own range.
  PassEdges out;
  std::vector<std::size_t> edge_at(per_file.size() + 1, 0);
  std::vector<std::size_t> unresolved_at(per_file.size() + 1, 0);
  for (std::size_t i = 0; i < per_file.size(); ++i) {
    edge_at[i + 1] = edge_at[i] + per_file[i].edges.size();
    unresolved_at[i + 1] = unresolved_at[i] + per_file[i].unresolved.size();
  }
  // Growing each list writes all of it once, on one thread: the two grow side by side.
  run_side_by_side([&] { out.edges.resize(edge_at.back()); },
                               [&] { out.unresolved.resize(unresolved_at.back()); });
  parallel_for_indexed(per_file.size(), [&](std::size_t i) {
    PassEdges& r = per_file[i];
    std::move(r.edges.begin(), r.edges.end(), out.edges.begin() + static_cast<std::ptrdiff_t>(edge_at[i]));
    std::move(r.unresolved.begin(), r.unresolved.end(),
              out.unresolved.begin() + static_cast<std::ptrdiff_t>(unresolved_at[i]));
    r = PassEdges{};
  });
  if (dynamic_dispatch) {
    std::vector<CallEdge> virtual_edges = link_cpp_virtual_cross_file(graph, files, out.edges, index.methods_by_owner);
    std::move(virtual_edges.begin(), virtual_edges.end(), std::back_inserter(out.edges));
  }
  return out;
}

}  // namespace qov
