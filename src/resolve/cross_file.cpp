#include "resolve/cross_file.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <unordered_set>


#include "core/fresh_pages.hpp"
#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "resolve/argument_counts.hpp"
#include "resolve/argument_labels.hpp"
#include "core/work_count.hpp"
#include "resolve/fanout.hpp"
#include "resolve/import_table.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/names.hpp"
#include "resolve/overloads.hpp"
#include "resolve/parameter_lists.hpp"
#include "resolve/python_scope.hpp"
#include "resolve/qualified_lookup.hpp"
#include "resolve/scopes.hpp"
#include "resolve/via_bases.hpp"

namespace qov {
namespace {

// What the job finds at one site, kept small until the file's results are written out: the
// site by its position in the file's list, the rest as the edge or record will carry it.
struct FoundEdge {
  std::uint32_t site = 0;
  CallableId src;
  CallableId dst;
  ViaKind via = ViaKind::Direct;
  Confidence confidence = Confidence::Medium;
};
struct FoundRecord {
  std::uint32_t site = 0;
  std::optional<CallableId> src;
  UnresolvedReasonKind kind = UnresolvedReasonKind::NoCandidateInFile;
  std::uint32_t count = 0;
  bool with_receiver = false;
};
struct FileFindings {
  std::vector<FoundEdge> edges;
  std::vector<FoundRecord> records;
};

void write_edge(const FoundEdge& f, const FileExtraction& file, const TagText& resolver, CallEdge& e) {
  const CallSite& s = file.calls[f.site];
  e.src = f.src;
  e.dst = f.dst;
  e.site_line = s.line;
  e.site_byte = s.byte;
  e.confidence = f.confidence;
  e.via.kind = f.via;
  e.resolver = resolver;
  e.weight = 1;
}

void write_record(const FoundRecord& f, const FileExtraction& file, AuditUnresolvedCall& u) {
  const CallSite& s = file.calls[f.site];
  u.src = f.src;
  u.file = file.file;
  u.site_line = s.line;
  u.site_byte = s.byte;
  u.name = s.callee;
  if (f.with_receiver) u.receiver_hint = s.receiver;
  u.reason.kind = f.kind;
  u.reason.count = f.count;
  u.receiver_provenance = ReceiverProvenance::None;
}

// A call as the fan-out reads it. Views into the file's facts and the graph's names.
struct FanoutKey {
  std::string_view receiver;
  std::string_view callee;
  std::span<const std::string> keywords;
  std::uint8_t in_macro = 0;
  std::optional<std::string_view> enclosing_name;
  std::optional<std::uint32_t> arity;
  std::span<const std::string> argument_types;
  std::string_view labels;  // Swift's argument labels, which match the arguments to parameters
  std::optional<CallableId> caller;
  std::uint8_t const_object = 0;
  std::uint8_t declares_object = 0;
};
struct FanoutKeyHash {
  std::uint64_t operator()(const FanoutKey& k) const noexcept {
    std::uint64_t h = quick_text_hash(k.callee, quick_text_hash(k.receiver));
    for (const std::string& w : k.keywords) h = quick_text_hash(w, h);
    if (k.enclosing_name) h = quick_text_hash(*k.enclosing_name, h);
    if (k.arity) h = quick_word_hash(*k.arity + 1, h);
    for (const std::string& t : k.argument_types) h = quick_text_hash(t, h);
    h = quick_text_hash(k.labels, h);
    if (k.caller) h = quick_word_hash(k.caller->value, h);
    return quick_word_hash(k.in_macro + 4u * k.const_object + 16u * k.declares_object, h);
  }
};
struct FanoutKeyEqual {
  bool operator()(const FanoutKey& a, const FanoutKey& b) const noexcept {
    return a.receiver == b.receiver && a.callee == b.callee && a.in_macro == b.in_macro &&
           a.const_object == b.const_object && a.declares_object == b.declares_object &&
           a.enclosing_name == b.enclosing_name && a.arity == b.arity && a.labels == b.labels &&
           a.caller == b.caller &&
           std::equal(a.keywords.begin(), a.keywords.end(), b.keywords.begin(), b.keywords.end(),
                      [](const std::string& x, const std::string& y) { return x == y; }) &&
           std::equal(a.argument_types.begin(), a.argument_types.end(), b.argument_types.begin(),
                      b.argument_types.end(), [](const std::string& x, const std::string& y) { return x == y; });
  }
};

class FileJob {
 public:
  FileJob(const CrossFileIndex& index, const FileExtraction& file)
      : x_(index), file_(file), python_(file.language == "python"), rules_(resolve_rules_for(file.language)),
        table_(build_import_table(file, index)),
        globs_(table_, index, file.language),
        go_(rules_.go_packages ? std::optional<GoFileScope>(go_file_scope(file)) : std::nullopt),
        ctx_{index,    table_,   globs_, file.language, rules_, file.file, may_find_double_colon_names(index, file.language),
             go_ ? &*go_ : nullptr, file.imports} {}

  // Once `*stop` is true the job ends at its next thousandth site, with what it found so far
  // (a run being ended throws it away).
  FileFindings run(const std::atomic<bool>* stop = nullptr) {
    stop_ = stop;
    sources_.resize(file_.callables.size());
    const std::span<const CallSite> calls = file_.calls;
    // Sites come in source order as a rule: the enclosing callable of each is then found in
    // the same pass that resolves it. From the first site out of that order on, the rest
    // are answered by one sweep of their own.
    EnclosingSweep sweep(file_.callables);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (stopping(i)) break;
      const CallSite& s = calls[i];
      if (s.receiver == kStringRefMarker) continue;
      bool fell = false;
      const std::optional<std::uint32_t> enclosing = sweep.at(s.byte, fell);
      if (fell) {
        rest(calls, i);
        break;
      }
      site(static_cast<std::uint32_t>(i), enclosing);
    }
    flush_steps();
    return std::move(out_);
  }

 private:
  // The sites from `first` on, the enclosing callables found for them all at once.
  void rest(std::span<const CallSite> calls, std::size_t first) {
    std::vector<std::optional<std::uint32_t>> found;
    const std::span<const std::optional<std::uint32_t>> enclosing = site_enclosing_callables(file_, found).subspan(first);
    for (std::size_t i = first; i < calls.size(); ++i) {
      if (stopping(i)) break;
      if (calls[i].receiver == kStringRefMarker) continue;
      site(static_cast<std::uint32_t>(i), enclosing[i - first]);
    }
  }

  bool stopping(std::size_t site) const {
    return site % 1024 == 1023 && stop_ != nullptr && stop_->load(std::memory_order_relaxed);
  }

  // The graph callable of one of the file's callables, its position in the graph and the
  // edges out of it, looked up once per callable rather than once per call site.
  struct Source {
    bool known = false;
    std::optional<CallableId> id;
    std::uint32_t at = 0;  // in the graph's callables, when `id` is set
    std::span<const OutgoingEdge> edges;

    // Its qualified name: read only for a call the in-file edges leave open.
    std::optional<std::string_view> name(const Graph& graph) const {
      if (!id) return std::nullopt;
      return std::string_view(graph.callables.at_position(at).second.qualified_name);
    }
  };

  const Source& source(std::uint32_t enclosing) {
    Source& s = sources_[enclosing];
    if (s.known) return s;
    s.known = true;
    const ExtractedCallable& c = file_.callables[enclosing];
    const std::size_t entry = x_.callable_by_span.index_of(SpanKey{file_.file, c.start_byte, c.end_byte});
    if (entry != decltype(x_.callable_by_span)::kNone) {
      s.id = x_.callable_by_span.entry_at(entry).second;
      const std::uint32_t at = x_.span_positions[entry];
      s.at = at;
      s.edges = edges_out_of(x_, at);
    }
    return s;
  }

  void site(std::uint32_t at, std::optional<std::uint32_t> enclosing) {
    const CallSite& s = file_.calls[at];
    static const Source kOutside;
    const Source& from = enclosing ? source(*enclosing) : kOutside;
    const std::optional<CallableId> src = from.id;
    if (src && resolves_site(from.edges, s.byte, s.callee)) {
      if (s.receiver.empty() && python_) python_imported_alternative(at, *src, from.edges);
      return;
    }
    // A parameter or a local variable named bare is that value: the in-file pass has said so.
    if (s.bound_locally != 0) return;
    SameNamedEntry same_named(x_, file_.language, s.callee);
    if (s.receiver == kValueRefMarker) return value_reference(at, src, from.edges, same_named);
    call(at, src, from.name(*x_.graph), from.edges, same_named);
  }

  void value_reference(std::uint32_t at, std::optional<CallableId> src, std::span<const OutgoingEdge> known,
                       SameNamedEntry& same_named) {
    const CallSite& s = file_.calls[at];
    if (!src) return record(at, src, UnresolvedReasonKind::ValueRefNoEnclosing, 0, false);
    if (rules_.go_packages && !s.string_hint.empty()) {
      // A Go method value of a typed operand, or a function of an imported package: the
      // callables that operand's type or package declares under the name, if any.
      CallSite written = s;
      written.receiver = std::string(s.string_hint.view());
      const FanoutOutcome found = xfile_fanout_reference(ctx_, written, std::nullopt, same_named);
      // An import's name in front: that package's, or one outside the tree (no callable).
      const std::string_view head = std::string_view(written.receiver).substr(0, written.receiver.find('.'));
      const bool package = go_ && go_->import_named(head) != nullptr;
      if (found.targets && (found.typed || package)) {
        for (CallableId d : *found.targets) {
          if (d == *src || has_edge_to(known, d, s.byte)) continue;
          edge(at, *src, d, ViaKind::Reference, Confidence::Medium);
        }
      }
      if (package || (found.targets && found.typed)) return;
    }
    const auto* ids = same_named.ids();
    if (ids == nullptr) return;
    if (ids->size() == 1) {
      const CallableId d = ids->front();
      const CallableNode* node = x_.graph->callables.find(d);
      if (d == *src || node == nullptr || node->kind == CallableKind::Closure) return;
      if (has_edge_to(known, d, s.byte)) return;
      return edge(at, *src, d, ViaKind::Reference, Confidence::Medium);
    }
    if (ids->size() >= 2) {
      record(at, src, UnresolvedReasonKind::ValueRefAmbiguous, static_cast<std::uint32_t>(ids->size()), false);
    }
  }

  void call(std::uint32_t at, std::optional<CallableId> src, std::optional<std::string_view> enclosing_name,
            std::span<const OutgoingEdge> known, SameNamedEntry& same_named) {
    const CallSite& s = file_.calls[at];
    if (python_super_call(s)) return python_super(at, src, enclosing_name, known);
    if (python_inherited_self_call(at, src, enclosing_name, known)) return;
    if (python_own_class_call(at, src, known)) return;
    if (python_class_call(at, src, enclosing_name, known)) return;
    const Fanned& first = fanout(s, nullptr, enclosing_name, same_named, src);
    const bool super_call = first.super_call;
    const std::vector<CallableId>* targets = first.outcome.targets ? &*first.outcome.targets : nullptr;
    std::optional<std::vector<CallableId>> narrowed;
    if (super_call && targets != nullptr) {
      narrowed = without_own_methods(*targets, s, enclosing_name);
      targets = narrowed ? &*narrowed : nullptr;
    }
    bool retried = false;
    // A TypeScript receiver typed by an interface or a type alias of the tree (`teardown:
    // TeardownLogic`), which no method of the graph belongs to, is read as the untyped name it
    // was written as. A type the tree does not declare is a library's: what is called on it
    // is outside the tree.
    const bool methodless_type = typed_by_interfaces(file_.language) &&
                                 x_.js_methodless_types.contains(TextPairView{file_.language, type_head(s.receiver)}) &&
                                 !x_.method_owner_types.contains(TextPairView{file_.language, type_head(s.receiver)});
    // A receiver of a declared type is not read as written again: that type decided.
    const bool declared = s.typed_receiver != 0 && rules_.declared_receiver_types;
    if (targets == nullptr && !declared && (rules_.cpp || methodless_type)) {
      for (const HintedCall& rewrite : file_.hinted_calls) {
        if (rewrite.callee != s.callee || rewrite.byte != s.byte) continue;
        const Fanned& again = fanout(s, &rewrite, enclosing_name, same_named);
        if (again.outcome.targets) targets = &*again.outcome.targets;
        retried = targets != nullptr;
        break;
      }
    }
    if (targets != nullptr && rules_.local_functions_scoped) {
      // A local def of another callable is named by no call outside it. Scala: a method of the
      // receiver's type that cannot take the call's arguments is not the one called (the type
      // has it from a trait or a library).
      std::vector<CallableId> visible = *targets;
      std::erase_if(visible, [&](CallableId id) {
        const CallableNode* node = x_.graph->callables.find(id);
        return node == nullptr || local_elsewhere(*node, src) ||
               (rules_.receivers_need_types && !s.receiver.empty() && s.arity &&
                !accepts_argument_count(node->simple_name, node->signature_hint, *s.arity));
      });
      if (visible.size() != targets->size()) {
        narrowed = std::move(visible);
        targets = narrowed->empty() ? nullptr : &*narrowed;
      }
    }
    if (targets != nullptr && rules_.kotlin_scopes) {
      // Kotlin: what is private to another file, and what is deprecated as hidden, no call
      // of this file names.
      std::vector<CallableId> visible = *targets;
      std::erase_if(visible, [&](CallableId id) {
        const CallableNode* node = x_.graph->callables.find(id);
        return node == nullptr || (node->vis == Visibility::Private && node->file != file_.file) ||
               kotlin_hidden(node->attributes) || kotlin_local_elsewhere(*node, src);
      });
      // Of several, those that take as many arguments as the call passes, when some do.
      if (visible.size() >= 2 && s.arity) {
        std::vector<CallableId> taking = visible;
        std::erase_if(taking, [&](CallableId id) {
          const CallableNode* node = x_.graph->callables.find(id);
          return !accepts_argument_count(node->simple_name, node->signature_hint, *s.arity);
        });
        if (!taking.empty()) visible = std::move(taking);
      }
      if (visible.size() != targets->size()) {
        narrowed = std::move(visible);
        targets = narrowed->empty() ? nullptr : &*narrowed;
      }
    }
    if (targets == nullptr) return unresolved_call(at, src, first.outcome, super_call, same_named);
    // Labels are part of the called name: a candidate whose parameters do not take them is
    // another function, and a call no candidate takes reaches nothing of the tree.
    std::vector<CallableId> labelled;
    if (rules_.overloads_by_labels) {
      for (CallableId d : *targets) {
        const CallableNode* node = x_.graph->callables.find(d);
        if (node == nullptr || swift_takes_labels(node->signature_hint, s.string_hint)) labelled.push_back(d);
      }
      if (labelled.empty()) return unresolved_call(at, src, FanoutOutcome{}, super_call, same_named);
      // Of overloads with the same labels, those a string literal, the result and the receiver
      // pick (the arguments' types picked before, with the other typed languages').
      swift_choose_overloads(
          labelled,
          [&](CallableId d) -> std::string_view {
            const CallableNode* node = x_.graph->callables.find(d);
            return node == nullptr ? std::string_view{} : std::string_view(node->signature_hint);
          },
          s.string_hint, swift_receiver_kind(file_, s));
      targets = &labelled;
    }
    // A method whose parameters cannot take the call's argument count is another object's:
    // the call would raise there.
    std::vector<CallableId> counted;
    if (rules_.methods_by_argument_count && s.arity) {
      for (CallableId d : *targets) {
        const CallableNode* node = x_.graph->callables.find(d);
        if (node == nullptr || ruby_takes_argument_count(node->signature_hint, node->simple_name, *s.arity)) {
          counted.push_back(d);
        }
      }
      if (counted.empty()) return unresolved_call(at, src, FanoutOutcome{}, super_call, same_named);
      targets = &counted;
    }

    Confidence confidence = Confidence::Medium;
    // One target that the import named, or that the receiver's declared type (and the
    // overloads) decided.
    if (!retried && targets->size() == 1 && (first.imported || first.outcome.typed || first.outcome.decided)) {
      confidence = Confidence::High;
    }
    // A JavaScript or TypeScript receiver of a declared type decides its one method.
    if (!retried && targets->size() == 1 && rules_.receivers_named_after_types && declared_receiver(s)) {
      confidence = Confidence::High;
    }
    // Java, Kotlin and Scala (Ruby, PHP and Swift too): one method of the receiver's type (or
    // of its bases) is the one the call runs, as far as the declarations tell.
    if (!retried && targets->size() == 1 && first.outcome.by_type &&
        (rules_.bare_calls_own_class || rules_.kotlin_scopes || rules_.receivers_need_types ||
         rules_.class_receivers_decide)) {
      confidence = Confidence::High;
    }
    // A Go package's var initialiser, a JavaScript module's top-level code, or a Python
    // module's or class body's statements, call functions of other files (`const immer =
    // new Immer()`, `settings_spec = frontend.filter_settings_spec(...)`): the record is what
    // the dead-code roots read of a call made outside every callable.
    if (!src && (rules_.go_packages || rules_.imports_bind_names || python_)) {
      return record(at, src, UnresolvedReasonKind::NoEnclosingCallable, 0, true);
    }
    if (!src) return;
    for (CallableId d : *targets) {
      if (d == *src || has_edge_to(known, d, s.byte)) continue;
      edge(at, *src, d, ViaKind::Direct, confidence);
    }
  }

  // Whether the receiver propagation put a type in place of what the site was written with.
  bool declared_receiver(const CallSite& s) const {
    return std::any_of(file_.hinted_calls.begin(), file_.hinted_calls.end(),
                       [&](const HintedCall& h) { return h.declared && h.byte == s.byte && h.callee == s.callee; });
  }

  // Kotlin: a function declared inside another callable (a local function, or a method of an
  // object expression, which takes no name of its own) that the caller is not inside of: no
  // name the caller writes reaches it.
  bool kotlin_local_elsewhere(const CallableNode& target, std::optional<CallableId> caller) const {
    const std::optional<std::string_view> owner = owner_type_of(target.qualified_name);
    if (owner && !owner->empty() && is_upper_case(first_code_point_of(*owner))) return false;  // a class's member
    return local_elsewhere(target, caller);
  }

  // Whether `target` is declared inside another callable of its file that the caller is not
  // inside of.
  bool local_elsewhere(const CallableNode& target, std::optional<CallableId> caller) const {
    const auto file = x_.file_by_id.find(target.file);
    if (file == x_.file_by_id.end()) return false;
    const ExtractedCallable* outer = nullptr;
    for (const ExtractedCallable& c : file->second->callables) {
      const bool around = c.start_byte <= target.start_byte && target.end_byte <= c.end_byte &&
                          (c.start_byte != target.start_byte || c.end_byte != target.end_byte);
      if (around && c.kind != ExtractedCallableKind::Constructor) {
        outer = &c;
        break;
      }
    }
    if (outer == nullptr) return false;
    const CallableNode* from = caller ? x_.graph->callables.find(*caller) : nullptr;
    return from == nullptr || from->file != target.file || from->start_byte < outer->start_byte ||
           from->end_byte > outer->end_byte;
  }

  static std::int32_t first_code_point_of(std::string_view text) {
    std::size_t pos = 0;
    return text.empty() ? -1 : decode_utf8(text, pos);
  }

  // What the fan-out found for a call, with the two facts of its receiver and callee the
  // job reads beside it: whether it is a super call, and whether the callee (bare) or the
  // receiver (qualified) is imported.
  struct Fanned {
    FanoutOutcome outcome;
    bool super_call = false;
    bool imported = false;
  };

  // The fan-out of `s`, read with the receiver `rewrite` gives it when there is one (a
  // rewrite among the file's facts). The fan-out reads only the receiver, the callee, the
  // keyword names and the macro flag, for Rust paths the enclosing callable's name and for
  // Java the argument count, all
  // against tables fixed for the job: a call that repeats in the file (the same method
  // called on the same receiver, say) is answered once. The answers are kept where they
  // stay put while the job adds more.
  const Fanned& fanout(const CallSite& s, const HintedCall* rewrite, std::optional<std::string_view> enclosing_name,
                       SameNamedEntry& same_named, std::optional<CallableId> caller = std::nullopt) {
    const std::string_view receiver = rewrite != nullptr ? std::string_view(rewrite->receiver) : s.receiver;
    // Where a bare call's reach depends on the caller's classes, the caller is part of the key
    // (in Ruby every call's: a constant is looked up from the caller's scope outwards; in Scala
    // every call's: a type name is read from the caller's scopes, whatever the receiver).
    // Kotlin: an extension declared inside a class is in reach only from that class's scope,
    // whatever the receiver, so the caller's classes decide too.
    const bool by_caller =
        rules_.rust_paths || rules_.bare_calls_on_self || rules_.scala_scopes || rules_.kotlin_scopes ||
        ((rules_.bare_calls_own_class || rules_.kotlin_scopes || !rules_.parent_receiver.empty()) &&
         (receiver.empty() || receiver == "this" || receiver == "super" || receiver == rules_.parent_receiver));
    const bool overloads = rules_.overloads_by_argument_count || rules_.methods_by_argument_count ||
                           reads_parameter_lists(file_.language);
    // Scala: which type the caller belongs to (an object or its companion class) is read off
    // the caller itself.
    if (!by_caller || !rules_.scala_scopes) caller.reset();
    const FanoutKey key{receiver,
                        s.callee,
                        s.tags,
                        s.in_macro,
                        by_caller ? enclosing_name : std::nullopt,
                        overloads ? s.arity : std::nullopt,
                        // Rust's `T::from(x)` is told apart by x's type too.
                        overloads || rules_.rust_paths ? s.argument_types.span() : std::span<const std::string>{},
                        rules_.overloads_by_labels ? s.string_hint.view() : std::string_view{},
                        caller,
                        s.const_object,
                        s.declares_object};
    const auto [it, added] = fanned_at_.try_emplace(key, static_cast<std::uint32_t>(fanned_.size()));
    if (!added) return fanned_[it->second];
    Fanned& f = fanned_.emplace_back();
    if (rewrite == nullptr) {
      f.outcome = xfile_fanout_reference(ctx_, s, enclosing_name, same_named, caller);
    } else {
      CallSite written = s;
      written.receiver = rewrite->receiver;
      f.outcome = xfile_fanout_reference(ctx_, written, enclosing_name, same_named);
    }
    const std::string_view trimmed = trim_white_space(receiver);
    f.super_call = trimmed == "super" || trimmed.starts_with("super(");
    f.imported = receiver.empty() ? map_get_by_name(table_.imported_names, s.callee) != nullptr
                                  : map_get_by_name(table_.module_aliases, receiver) != nullptr;
    return f;
  }

  // A Python module that both defines a name and imports it (an import in one branch of an
  // if or try, a fallback definition in the other) may call either: the in-file pass chose
  // the definition, the import adds what it names.
  void python_imported_alternative(std::uint32_t at, CallableId src, std::span<const OutgoingEdge> known) {
    const CallSite& s = file_.calls[at];
    const auto* targets = map_get_by_name(table_.imported_names, s.callee);
    if (targets == nullptr || !python_imported_at_module_level(s.callee)) return;
    // Only a definition at module level competes with the import: a function's nested one
    // shadows it.
    for (const OutgoingEdge& e : known) {
      if (e.site_byte != s.byte || !e.dst_in_graph || e.dst_name != s.callee) continue;
      const CallableNode* chosen = x_.graph->callables.find(e.dst);
      const auto split = chosen == nullptr ? std::nullopt : split_qualified_name(chosen->qualified_name);
      if (!split || lookup_qualified_name(x_, file_.language, split->first)) return;
    }
    for (const std::string_view t : *targets) {
      const auto d = lookup_qualified_name(x_, file_.language, t);
      if (!d || *d == src || has_edge_to(known, *d, s.byte)) continue;
      edge(at, src, *d, ViaKind::Direct, Confidence::Medium);
    }
  }

  // Whether a from-import outside every callable of the file binds `name`. The names are
  // gathered once per file, on first use.
  bool python_imported_at_module_level(std::string_view name) {
    if (!module_imports_) {
      module_imports_.emplace();
      const std::vector<std::optional<std::uint32_t>> inside = enclosing_callables_of_imports();
      for (std::size_t f = 0; f < file_.imports.size(); ++f) {
        const ImportFact& fact = file_.imports[f];
        if (fact.kind != "from-import" || inside[f]) continue;
        std::string_view names = fact.alias;
        while (!names.empty()) {
          const std::size_t comma = names.find(',');
          std::string_view item = trim_white_space(names.substr(0, comma));
          if (const std::size_t as = item.find(" as "); as != std::string_view::npos) item = trim_white_space(item.substr(as + 4));
          module_imports_->insert(item);
          if (comma == std::string_view::npos) break;
          names.remove_prefix(comma + 1);
        }
      }
    }
    return module_imports_->contains(name);
  }

  // For each import fact of the file, a callable whose span holds it, if any.
  std::vector<std::optional<std::uint32_t>> enclosing_callables_of_imports() const {
    std::vector<std::uint32_t> positions;
    positions.reserve(file_.imports.size());
    for (const ImportFact& fact : file_.imports) positions.push_back(fact.byte);
    return enclosing_callables_of(file_.callables, positions);
  }

  // Python's `super().m()` (no arguments) in a method: the method the enclosing class's bases
  // provide, found along its base chain; never a same-named method of an unrelated class or
  // of a subclass.
  // `super(C, self).m()` names the class whose bases are searched: C, by its name.
  bool python_super_call(const CallSite& s) const {
    if (!python_) return false;
    const std::string_view r = trim_white_space(s.receiver);
    return r == "super()" || !python_super_class(r).empty();
  }
  static std::string_view python_super_class(std::string_view receiver) {
    if (!receiver.starts_with("super(") || !receiver.ends_with(')')) return {};
    const std::string_view args = receiver.substr(6, receiver.size() - 7);
    const std::string_view first = trim_white_space(args.substr(0, args.find(',')));
    if (first.find_first_of(".()[] ") != std::string_view::npos) return {};
    return first;
  }
  void python_super(std::uint32_t at, std::optional<CallableId> src, std::optional<std::string_view> enclosing_name,
                    std::span<const OutgoingEdge> known) {
    const CallSite& s = file_.calls[at];
    std::optional<std::vector<CallableId>> targets;
    if (const std::string_view named = python_super_class(trim_white_space(s.receiver)); !named.empty()) {
      // A class of the file the caller sees, its bases as the file names them; else the
      // bases of the classes of that name in the graph.
      if (const BaseTypeList* cls = visible_class(named, enclosing_name)) {
        targets = python_inherited(*cls, s.callee);
      } else {
        targets = xfile_via_bases(file_.language, named, s.callee, x_.methods_by_owner, x_.bases_by_type);
      }
    } else if (enclosing_name) {
      targets = python_base_method(*enclosing_name, s.callee);
    }
    if (!targets) return record(at, src, UnresolvedReasonKind::SuperBaseOutOfGraph, 0, true);
    if (!src) return;
    for (CallableId d : *targets) {
      if (d == *src || has_edge_to(known, d, s.byte)) continue;
      edge(at, *src, d, ViaKind::Direct, Confidence::Medium);
    }
  }

  // Python's `self.m()` or `cls.m()` in a method whose class does not define `m`: the method
  // its bases provide, in this file or another (`class BaseAsyncIOLoop(IOLoop)` calling
  // `self.split_fd(fd)`). Overrides in subclasses are linked from it by the dispatch step.
  bool python_inherited_self_call(std::uint32_t at, std::optional<CallableId> src,
                                  std::optional<std::string_view> enclosing_name, std::span<const OutgoingEdge> known) {
    const CallSite& s = file_.calls[at];
    if (!python_ || !src || !enclosing_name) return false;
    const std::string_view receiver = trim_white_space(s.receiver);
    if (receiver != "self" && receiver != "cls") return false;
    const std::optional<std::vector<CallableId>> targets = python_base_method(*enclosing_name, s.callee);
    if (!targets || targets->empty()) return false;
    for (CallableId d : *targets) {
      if (d == *src || has_edge_to(known, d, s.byte)) continue;
      edge(at, *src, d, ViaKind::Direct, Confidence::Medium);
    }
    return true;
  }

  // Python's `Codec.decode(...)` where the module defines a class `Codec`: the name is that
  // class, so the call reaches its method or, without one, the method its base provides;
  // never the same-named methods of the program's other classes called `Codec` (each
  // module of encodings defines one). A call neither finds goes the usual way.
  bool python_own_class_call(std::uint32_t at, std::optional<CallableId> src, std::span<const OutgoingEdge> known) {
    const CallSite& s = file_.calls[at];
    if (!python_ || !src) return false;
    const std::string_view receiver = trim_white_space(s.receiver);
    if (receiver.empty() || receiver.find_first_of(".()[] ") != std::string_view::npos) return false;
    const BaseTypeList* cls = module_class_named(receiver);
    if (cls == nullptr) return false;
    std::optional<std::vector<CallableId>> targets;
    if (const auto id = lookup_qualified_name(x_, file_.language, cls->class_name + "." + s.callee)) {
      targets = std::vector<CallableId>{*id};
    } else if (cls->bases.size() <= 1) {
      // The walk takes the bases depth first, which is the method resolution order only for a
      // class of one base (of `class D(B, C)`, with B and C both from A, it would take A's
      // method over C's): a class of several goes the usual way.
      targets = python_inherited(*cls, s.callee);
    }
    if (!targets || targets->empty()) return false;
    for (CallableId d : *targets) {
      if (d == *src || has_edge_to(known, d, s.byte)) continue;
      edge(at, *src, d, ViaKind::Direct, Confidence::Medium);
    }
    return true;
  }

  // Python's `C(...)` where C is a class of this file (each of two modules defines a private
  // `_DeferredLine`): the call runs that class's own `__init__`, or the one its bases
  // provide, never another module's class of the name; a class of the file without either
  // is recorded as such. `C` bound by `from m import C` runs m.C's `__init__` when m.C has
  // one. The call names the class, not its constructor: inside `C.__init__` it is a
  // recursive call, an edge of the constructor to itself.
  bool python_class_call(std::uint32_t at, std::optional<CallableId> src, std::optional<std::string_view> enclosing_name,
                         std::span<const OutgoingEdge> known) {
    const CallSite& s = file_.calls[at];
    if (!python_ || !s.receiver.empty()) return false;
    std::optional<std::vector<CallableId>> targets;
    // The class's own constructor is certain; one its bases provide as certain as the walk.
    Confidence confidence = Confidence::High;
    if (const BaseTypeList* cls = visible_class(s.callee, enclosing_name)) {
      if (const auto id = lookup_qualified_name(x_, file_.language, cls->class_name + ".__init__")) {
        targets = std::vector<CallableId>{*id};
      } else {
        targets = python_inherited(*cls, "__init__");
        confidence = Confidence::Medium;
      }
      if (!targets || targets->empty()) {
        record(at, src, UnresolvedReasonKind::ClassWithoutExplicitInit, 0, true);
        return true;
      }
    } else if (const auto* imported = map_get_by_name(table_.imported_names, s.callee)) {
      for (const std::string_view t : *imported) {
        if (const auto id = lookup_qualified_name(x_, file_.language, std::string(t) + ".__init__")) {
          targets = std::vector<CallableId>{*id};
          break;
        }
      }
      if (!targets) return false;
    } else {
      return false;
    }
    if (!src) {
      record(at, src, UnresolvedReasonKind::NoEnclosingCallable, 0, true);
      return true;
    }
    for (CallableId d : *targets) {
      if (has_edge_to(known, d, s.byte)) continue;
      edge(at, *src, d, ViaKind::Direct, confidence);
    }
    return true;
  }

  // The class of the file a bare `name` names inside the callable `enclosing_name`: one the
  // callable or a function around it defines, else one of the module (a class body's own
  // classes are no names of its methods). Outside every callable, a class of the module.
  const BaseTypeList* visible_class(std::string_view name, std::optional<std::string_view> enclosing_name) {
    if (!enclosing_name) {
      const BaseTypeList* cls = module_class_named(name);
      if (cls == nullptr) return nullptr;
      const std::size_t dot = cls->class_name.rfind('.');
      const bool in_class = dot != std::string::npos &&
                            class_of_file(std::string_view(cls->class_name).substr(0, dot)) != nullptr;
      return in_class ? nullptr : cls;
    }
    std::string key;
    for (std::string_view scope = *enclosing_name; !scope.empty();) {
      if (class_of_file(scope) == nullptr) {
        key.assign(scope).append(".").append(name);
        if (const BaseTypeList* cls = class_of_file(key)) return cls;
      }
      const std::size_t dot = scope.rfind('.');
      if (dot == std::string_view::npos) break;
      scope = scope.substr(0, dot);
    }
    return nullptr;
  }

  // The class of the file that `name` names at module level: of the classes called so, the
  // one with the shortest qualified name (a nested class's is longer), the first of equals.
  const BaseTypeList* module_class_named(std::string_view name) {
    index_classes();
    const auto it = class_by_simple_name_.find(name);
    return it == class_by_simple_name_.end() ? nullptr : it->second;
  }

  // The method `method` that the bases of the class holding `enclosing_name` provide.
  std::optional<std::vector<CallableId>> python_base_method(std::string_view enclosing_name, std::string_view method) {
    const auto split = split_qualified_name(enclosing_name);
    if (!split) return std::nullopt;
    if (const BaseTypeList* own = class_of_file(split->first)) return python_inherited(*own, method);
    const std::optional<std::string_view> owner = owner_type_of(enclosing_name);
    if (!owner) return std::nullopt;
    return xfile_via_bases(file_.language, *owner, method, x_.methods_by_owner, x_.bases_by_type);
  }

  // The file's class of this qualified name (the last of that name).
  const BaseTypeList* class_of_file(std::string_view class_name) {
    index_classes();
    const auto it = class_by_name_.find(class_name);
    return it == class_by_name_.end() ? nullptr : it->second;
  }

  // The file's classes by qualified name and by simple name, built on first use.
  void index_classes() {
    if (classes_indexed_) return;
    classes_indexed_ = true;
    for (const BaseTypeList& b : file_.class_bases) {
      const std::string_view full = b.class_name;
      class_by_name_.insert_or_assign(full, &b);
      const std::size_t dot = full.rfind('.');
      if (dot == std::string_view::npos || dot + 1 == full.size()) continue;
      const auto [it, added] = class_by_simple_name_.try_emplace(full.substr(dot + 1), &b);
      if (!added && full.size() < it->second->class_name.size()) it->second = &b;
    }
  }

  // What the bases of `cls`, a class of this file, provide as `method`. Each base is read as
  // the file names it (a from-imported class, a module alias's class or a class of the
  // file's own scopes, whose bases are followed in turn); one the file does not define is
  // then looked up by its simple name and its bases in the graph.
  //
  // A class's methods are called by name again and again (every `self.m()` in its methods):
  // the walk for one class and one name is made once per file.
  std::optional<std::vector<CallableId>> python_inherited(const BaseTypeList& cls, std::string_view method) {
    const auto [known, added] = inherited_.try_emplace(InheritedKey{&cls, method});
    if (added) {
      explored_at_.clear();
      known->second = python_inherited_from(cls, method, 0);
    }
    return known->second;
  }
  std::optional<std::vector<CallableId>> python_inherited_from(const BaseTypeList& cls, std::string_view method,
                                                               int depth) {
    if (depth == kBaseWalkLevels) return std::nullopt;
    // A class the walk has already explored from as near (or nearer) found nothing then and
    // finds nothing now: classes that each derive from all of those a level up are walked
    // once per level, not once per path.
    const auto [seen, first] = explored_at_.try_emplace(&cls, depth);
    if (!first) {
      if (seen->second <= depth) return std::nullopt;
      seen->second = depth;
    }
    for (const std::string& text : cls.bases) {
      const std::string_view base = trim_white_space(std::string_view(text).substr(0, text.find('[')));
      if (base.empty() || base.find('=') != std::string_view::npos) continue;
      std::vector<std::string> classes;  // what the base may name, fully qualified
      const std::size_t dot = base.find('.');
      const std::string_view head = base.substr(0, dot);
      const std::string_view rest = dot == std::string_view::npos ? std::string_view{} : base.substr(dot);
      if (const auto* targets = map_get_by_name(table_.imported_names, head)) {
        for (const std::string_view t : *targets) classes.push_back(std::string(t) + std::string(rest));
      }
      if (const std::string* module = map_get_by_name(table_.module_aliases, head)) {
        classes.push_back(*module + std::string(rest));
      }
      for (std::string_view scope = cls.class_name;;) {
        const std::size_t cut = scope.rfind('.');
        if (cut == std::string_view::npos) break;
        scope = scope.substr(0, cut);
        classes.push_back(std::string(scope) + "." + std::string(base));
      }
      for (const std::string& c : classes) {
        if (const auto id = lookup_qualified_name(x_, file_.language, c + "." + std::string(method))) {
          return std::vector<CallableId>{*id};
        }
      }
      bool in_file = false;
      for (const std::string& c : classes) {
        const BaseTypeList* local = class_of_file(c);
        if (local == nullptr || local == &cls) continue;
        in_file = true;
        if (auto hit = python_inherited_from(*local, method, depth + 1)) return hit;
        break;
      }
      if (in_file) continue;
      const std::string_view simple = base.substr(base.rfind('.') + 1);
      if (const auto* ids = map_get_by_name_triple(x_.methods_by_owner, file_.language, simple, method);
          ids != nullptr && !ids->empty()) {
        return *ids;
      }
      if (auto hit = xfile_via_bases(file_.language, simple, method, x_.methods_by_owner, x_.bases_by_type)) return hit;
    }
    return std::nullopt;
  }

  // A super call reaches the bases, never the enclosing class's own method of the name.
  std::optional<std::vector<CallableId>> without_own_methods(const std::vector<CallableId>& all, const CallSite& s,
                                                             std::optional<std::string_view> enclosing_name) const {
    if (!enclosing_name) return std::nullopt;
    const auto owner = owner_type_of(*enclosing_name);
    if (!owner) return std::nullopt;
    const auto* own = map_get_by_name_triple(x_.methods_by_owner, file_.language, *owner, s.callee);
    if (own == nullptr) return all;
    std::vector<CallableId> targets = all;
    std::erase_if(targets, [&](CallableId id) { return std::find(own->begin(), own->end(), id) != own->end(); });
    if (targets.empty()) return std::nullopt;
    return targets;
  }

  void unresolved_call(std::uint32_t at, std::optional<CallableId> src, const FanoutOutcome& first, bool super_call,
                       SameNamedEntry& same_named) {
    if (first.candidate_count != 0) {
      return record(at, src, UnresolvedReasonKind::FanoutCapExceeded, first.candidate_count, true);
    }
    if (super_call) return record(at, src, UnresolvedReasonKind::SuperBaseOutOfGraph, 0, true);
    if (first.class_without_init) return record(at, src, UnresolvedReasonKind::ClassWithoutExplicitInit, 0, true);
    const auto* ids = same_named.ids();
    if (ids != nullptr && !ids->empty()) {
      record(at, src, UnresolvedReasonKind::CandidatesInOtherFiles, static_cast<std::uint32_t>(ids->size()), true);
    }
  }

  void edge(std::uint32_t at, CallableId src, CallableId dst, ViaKind via, Confidence confidence) {
    if (!python_) {
      out_.edges.push_back({at, src, dst, via, confidence});
      return;
    }
    if (found_at_site(at, src, dst)) return;  // already reached as another's alternative
    out_.edges.push_back({at, src, dst, via, confidence});
    python_alternatives(at, src, dst, via, confidence);
  }

  // Whether the site's edges found so far (the last ones) include one from `src` to `dst`.
  bool found_at_site(std::uint32_t at, CallableId src, CallableId dst) const {
    for (auto e = out_.edges.rbegin(); e != out_.edges.rend() && e->site == at; ++e) {
      if (e->src == src && e->dst == dst) return true;
    }
    return false;
  }

  // A Python name defined more than once in one module (in the branches of an if, or as
  // typing overloads before the implementation) is one name: a call of it may run any.
  void python_alternatives(std::uint32_t at, CallableId src, CallableId dst, ViaKind via, Confidence confidence) {
    const auto group = x_.python_redefinition_of.find(dst);
    if (group == x_.python_redefinition_of.end()) return;
    for (CallableId id : x_.python_redefinitions[group->second]) {
      if (id == dst || id == src) continue;
      if (!found_at_site(at, src, id)) out_.edges.push_back({at, src, id, via, confidence});
    }
  }

  void record(std::uint32_t at, std::optional<CallableId> src, UnresolvedReasonKind kind, std::uint32_t count,
              bool with_receiver) {
    out_.records.push_back({at, src, kind, count, with_receiver});
  }

  const CrossFileIndex& x_;
  const FileExtraction& file_;
  const bool python_;  // asked at nearly every site
  const ResolveLanguageRules& rules_;
  const ImportTable table_;
  const GlobCallables globs_;
  const std::optional<GoFileScope> go_;
  const FanoutContext ctx_;
  std::vector<Source> sources_;  // by position among the file's callables
  // Python's: the names from-imported outside every callable, the classes by qualified and
  // simple name, and the classes the base walk under way has explored (with the depth).
  std::optional<std::unordered_set<std::string_view>> module_imports_;
  bool classes_indexed_ = false;
  std::unordered_map<std::string_view, const BaseTypeList*> class_by_name_;
  std::unordered_map<std::string_view, const BaseTypeList*> class_by_simple_name_;
  std::unordered_map<const BaseTypeList*, int> explored_at_;
  // What the bases of a class of the file provide as a name, once walked.
  struct InheritedKey {
    const BaseTypeList* cls;
    std::string_view method;
    bool operator==(const InheritedKey&) const = default;
  };
  struct InheritedKeyHash {
    std::size_t operator()(const InheritedKey& k) const noexcept {
      return std::hash<std::string_view>{}(k.method) ^ (std::hash<const void*>{}(k.cls) * 0x9E3779B97F4A7C15ULL);
    }
  };
  std::unordered_map<InheritedKey, std::optional<std::vector<CallableId>>, InheritedKeyHash> inherited_;
  FlatMap<FanoutKey, std::uint32_t, FanoutKeyHash, FanoutKeyEqual> fanned_at_;  // into `fanned_`
  std::deque<Fanned> fanned_;
  FileFindings out_;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace

PassEdges xfile_resolve_file(const CrossFileIndex& index, const FileExtraction& file) {
  const FileFindings found = FileJob(index, file).run();
  PassEdges out;
  out.edges.resize(found.edges.size());
  out.unresolved.resize(found.records.size());
  for (std::size_t i = 0; i < found.edges.size(); ++i) write_edge(found.edges[i], file, TagText::fixed(index.resolver_tag), out.edges[i]);
  for (std::size_t i = 0; i < found.records.size(); ++i) write_record(found.records[i], file, out.unresolved[i]);
  return out;
}

PassEdges build_cross_file_index(const Graph& graph, FileFacts files,
                                       std::uint32_t fanout_cap, bool dynamic_dispatch) {
  return resolve_cross_file(
      std::make_unique<CrossFileIndex>(new_cross_file_index(graph, files, fanout_cap, dynamic_dispatch)), graph,
      files);
}

PassEdges resolve_cross_file(std::unique_ptr<CrossFileIndex> index, const Graph& graph, FileFacts files,
                             std::vector<CallEdge>* edges_into, const std::atomic<bool>* stop) {
  const bool dynamic_dispatch = index->dynamic_dispatch;
  const TagText resolver = TagText::fixed(index->resolver_tag);
  PassEdges out;
  // The graph's own list takes the edges in place, and so does any list without the
  // virtual-method step; with the step, the edges of another list are returned.
  const bool into_graph = edges_into == &graph.edges;
  std::vector<CallEdge>& edges_out =
      edges_into != nullptr && (!dynamic_dispatch || into_graph) ? *edges_into : out.edges;
  const std::size_t edge_base = edges_out.size();
  std::vector<FileFindings> found(files.size());
  // The files with the most sites go first, so that no long job starts last and keeps the
  // others waiting; each job fills its own file's slot whatever the order.
  {
    std::vector<std::uint32_t> by_size(files.size());
    std::iota(by_size.begin(), by_size.end(), std::uint32_t{0});
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return files[a].calls.size() > files[b].calls.size(); });
    parallel_for_indexed(by_size.size(), [&](std::size_t k) {
      const std::uint32_t i = by_size[k];
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
      // A file without a call to resolve (a header of declarations and macros) finds
      // nothing: its import table, whose includes may bring in thousands of names, is not
      // built.
      const std::span<const CallSite> calls = files[i].calls;
      if (std::all_of(calls.begin(), calls.end(), [](const CallSite& s) { return s.receiver == kStringRefMarker; })) return;
      found[i] = FileJob(*index, files[i]).run(stop);
    });
  }
  // Growing a list writes all of its new part once, on one thread: its pages are taken on
  // the pool first. The edge list keeps a quarter to spare for the passes that append after,
  // when it is the graph's list.
  //
  // The index is done with once every file has resolved (the virtual-method step keeps only
  // its methods by owner, whose keys are the graph's texts): it is freed before the lists
  // grow to take the findings, so that the run never holds both. The lists' pages are taken
  // on the pool, the counts now known.
  FlatTextTripleMap<std::vector<CallableId>> methods_by_owner;
  if (dynamic_dispatch) methods_by_owner = std::move(index->methods_by_owner);
  index.reset();
  {
    std::size_t records = 0;
    std::size_t edges = 0;
    for (const FileFindings& f : found) {
      records += f.records.size();
      edges += f.edges.size();
    }
    run_side_by_side(
        [&] {
          out.unresolved.reserve(records);
          take_pages_on_pool(out.unresolved.data(), records * sizeof(AuditUnresolvedCall));
        },
        [&] {
          const std::size_t expected = edge_base + edges;
          edges_out.reserve(expected + expected / 4);
          take_pages_on_pool(edges_out.data() + edge_base, edges * sizeof(CallEdge));
        });
  }
  // Written out in file order: the offsets are counted here, then each file writes its own
  // range on the pool, straight from what its job found. The two lists grow side by side,
  // each written as soon as it has grown.
  std::vector<std::size_t> edge_at(files.size() + 1, 0);
  std::vector<std::size_t> record_at(files.size() + 1, 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    edge_at[i + 1] = edge_at[i] + found[i].edges.size();
    record_at[i + 1] = record_at[i] + found[i].records.size();
  }
  run_side_by_side(
      [&] {
        edges_out.resize(edge_base + edge_at.back());
        parallel_for_indexed(files.size(), [&](std::size_t i) {
          const std::vector<FoundEdge>& edges = found[i].edges;
          for (std::size_t k = 0; k < edges.size(); ++k) {
            write_edge(edges[k], files[i], resolver, edges_out[edge_base + edge_at[i] + k]);
          }
        });
      },
      [&] {
        out.unresolved.resize(record_at.back());
        parallel_for_indexed(files.size(), [&](std::size_t i) {
          const std::vector<FoundRecord>& records = found[i].records;
          for (std::size_t k = 0; k < records.size(); ++k) {
            write_record(records[k], files[i], out.unresolved[record_at[i] + k]);
          }
        });
      });
  if (dynamic_dispatch) {
    // Written into the graph's list, this pass's edges are among the graph's edges already.
    const std::span<const CallEdge> pending = into_graph ? std::span<const CallEdge>() : out.edges;
    std::vector<CallEdge> virtual_edges = link_cpp_virtual_cross_file(graph, files, pending, methods_by_owner);
    std::move(virtual_edges.begin(), virtual_edges.end(), std::back_inserter(out.edges));
  }
  run_side_by_side([&] { methods_by_owner = {}; }, [&] { found = {}; });
  return out;
}

}  // namespace qov
