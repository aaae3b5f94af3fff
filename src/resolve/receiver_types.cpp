#include "resolve/receiver_types.hpp"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/go_names.hpp"
#include "core/unicode.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/names.hpp"
#include "resolve/param_hints.hpp"
#include "resolve/return_naming.hpp"
#include "resolve/scopes.hpp"

namespace qov {
namespace {

// A key of (start byte of a callable or binding position, name).
struct PositionedName {
  std::uint32_t position;
  std::string_view name;
  bool operator==(const PositionedName&) const = default;
};
struct PositionedNameHash {
  std::size_t operator()(const PositionedName& k) const noexcept {
    return std::hash<std::string_view>{}(k.name) ^ (static_cast<std::size_t>(k.position) * 0x9E3779B97F4A7C15ULL);
  }
};
using PositionedMap = std::unordered_map<PositionedName, std::string_view, PositionedNameHash>;

bool never_inferred(std::string_view r) {
  return r.empty() || r == "cls" || r == "self" || r == "Self" || r == "this" || r == kValueRefMarker;
}

template <class Map, class Key>
std::optional<std::string_view> lookup(const Map& map, const Key& key) {
  if (map.empty()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return std::string_view(it->second);
}

// The C++ declarations of one file by name, each marked as at file level or not, for the
// position-scoped lookup.
class ScopedBindings {
 public:
  explicit ScopedBindings(const FileExtraction& record) : record_(record) {
    for (std::uint32_t i = 0; i < record.type_bindings.size(); ++i) {
      by_name_[record.type_bindings[i].variable].push_back(i);
    }
  }

  std::optional<std::string_view> type_at(std::uint32_t byte, std::string_view name,
                                          std::optional<std::uint32_t> enclosing) {
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    const ExtractedCallable* e = enclosing ? &record_.callables[*enclosing] : nullptr;
    const TypeBinding* local = nullptr;
    const TypeBinding* global = nullptr;
    for (std::uint32_t i : it->second) {
      const TypeBinding& b = record_.type_bindings[i];
      if (b.position > byte) continue;
      if (e != nullptr && e->start_byte <= b.position && b.position < e->end_byte) {
        if (local == nullptr || b.position >= local->position) local = &b;
      } else if (is_global(i)) {
        if (global == nullptr || b.position >= global->position) global = &b;
      }
    }
    if (local != nullptr) return std::string_view(local->type_name);
    if (global != nullptr) return std::string_view(global->type_name);
    return std::nullopt;
  }

 private:
  bool is_global(std::uint32_t binding) {
    auto [it, fresh] = global_.try_emplace(binding, false);
    if (fresh) it->second = !enclosing_callable(record_.callables, record_.type_bindings[binding].position);
    return it->second;
  }

  const FileExtraction& record_;
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_name_;
  std::unordered_map<std::uint32_t, bool> global_;  // memo: binding lies inside no callable
};

// The declarations of one file by name for languages whose locals live in their callable:
// a binding holds where the callable around it (none: the whole file) encloses the site.
// Of the bindings that hold, the one of the innermost callable wins; within it the last one
// at or before the site. A binding after the site holds only at file level or in a class
// that stands for its constructor (a property declared below the method that reads it).
class NestedBindings {
 public:
  explicit NestedBindings(const FileExtraction& record) : record_(record) {
    for (std::uint32_t i = 0; i < record.type_bindings.size(); ++i) {
      by_name_[record.type_bindings[i].variable].push_back(i);
    }
  }

  std::optional<std::string_view> type_at(std::uint32_t byte, std::string_view name) {
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    const TypeBinding* best = nullptr;
    std::uint32_t best_span = 0;
    for (std::uint32_t i : it->second) {
      const TypeBinding& b = record_.type_bindings[i];
      std::uint32_t span = std::numeric_limits<std::uint32_t>::max();
      if (const auto owner = scope_of(i)) {
        const ExtractedCallable& c = record_.callables[*owner];
        if (byte < c.start_byte || byte >= c.end_byte) continue;
        if (b.position > byte && c.kind != ExtractedCallableKind::Constructor) continue;
        span = c.end_byte - c.start_byte;
      }
      if (best == nullptr || span < best_span || (span == best_span && closer(b, *best, byte))) {
        best = &b;
        best_span = span;
      }
    }
    if (best == nullptr) return std::nullopt;
    return std::string_view(best->type_name);
  }

 private:
  // `a` serves the site at `byte` better than `b`, both of one scope.
  static bool closer(const TypeBinding& a, const TypeBinding& b, std::uint32_t byte) {
    const bool a_before = a.position <= byte;
    const bool b_before = b.position <= byte;
    if (a_before != b_before) return a_before;
    return a_before ? a.position >= b.position : a.position < b.position;
  }

  std::optional<std::uint32_t> scope_of(std::uint32_t binding) {
    auto [it, fresh] = scope_.try_emplace(binding);
    if (fresh) it->second = enclosing_callable(record_.callables, record_.type_bindings[binding].position);
    return it->second;
  }

  const FileExtraction& record_;
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_name_;
  std::unordered_map<std::uint32_t, std::optional<std::uint32_t>> scope_;  // memo: the binding's callable
};

// The per-file working state of one propagation call.
class FileHints {
 public:
  FileHints(FileExtraction& record, const TypeHintTables& tables)
      : record_(record), tables_(tables), rules_(resolve_rules_for(record.language)),
        params_(rules_.go_packages ? collect_go_param_hints(record.callables)
                                    : collect_param_hints(record.callables, rules_.cpp)), naming_(record.calls, tables.return_type_index) {
    for (ParamHint& h : params_) {
      // A Python annotation written as a string (a forward reference) names the same type.
      if (record.language == "python" && h.type.size() >= 2 && (h.type.front() == '"' || h.type.front() == '\'') &&
          h.type.back() == h.type.front()) {
        h.type = h.type.substr(1, h.type.size() - 2);
      }
      param_map_.insert_or_assign({h.callable_start, h.name}, h.type);
    }
    for (const TypeBinding& b : record.type_bindings) {
      if (std::string_view(b.variable).starts_with("self.")) {
        self_map_.insert_or_assign({b.position, b.variable}, b.type_name);
      } else {
        variable_map_.insert_or_assign(b.variable, b.type_name);
      }
    }
  }

  void run() {
    // Kept with the record: the later passes over the file ask the same of the same sites.
    record_.call_enclosing = enclosing_callables(record_.callables, record_.calls);
    const std::vector<std::optional<std::uint32_t>>& enclosing = record_.call_enclosing;
    std::vector<std::pair<std::size_t, std::string>> results;
    for (std::size_t i = 0; i < record_.calls.size(); ++i) {
      const CallSite& site = record_.calls[i];
      if (auto type = infer(site.receiver, site.byte, enclosing[i])) results.emplace_back(i, std::move(*type));
    }
    apply(results);
  }

 private:
  // The cascade for one receiver as the plugin recorded it; none leaves it as written.
  std::optional<std::string> infer(std::string_view r, std::uint32_t byte, std::optional<std::uint32_t> enclosing) {
    if (never_inferred(r)) return std::nullopt;
    if (rules_.cpp && (r.find("->") != std::string_view::npos || r.find('.') != std::string_view::npos)) {
      return member_chain(r, byte, enclosing);
    }
    if (r.starts_with("self.")) {
      if (!enclosing) return std::nullopt;
      return owned(lookup(self_map_, PositionedName{record_.callables[*enclosing].start_byte, r}));
    }
    if (rules_.c_family) {
      if (auto t = lookup(tables_.macro_types, r)) return std::string(*t);
      if (auto t = lookup(tables_.cpp_aliases, r)) return std::string(*t);
    }
    if (rules_.go_packages && r.find('.') != std::string_view::npos) return go_field_chain(r, byte, enclosing);
    if (is_capitalised(r) || r.find("::") != std::string_view::npos || r.find('.') != std::string_view::npos) {
      return std::nullopt;
    }
    if (auto t = parameter_type(r, enclosing)) return std::string(*t);
    if (rules_.cpp || rules_.go_packages) {
      // A declaration holds in its own function, and before it only the file's own.
      if (auto t = scoped().type_at(byte, r, enclosing)) return go_result_or_type(*t);
    } else if (rules_.block_scoped_bindings) {
      if (auto t = nested().type_at(byte, r)) return std::string(*t);
    } else if (auto t = lookup(variable_map_, r)) {
      return std::string(*t);
    }
    if (!tables_.return_type_index.empty) {
      if (auto t = naming_.type_for(r, byte)) return t;
    }
    return owned(lookup(type_names(), r));
  }

  // c.fd.pfd: the type of the variable c, then of each field in turn, by the struct field
  // types of the run (a qualified type is looked up by its name). None when a piece is no
  // plain name or a type or field is unknown.
  std::optional<std::string> go_field_chain(std::string_view r, std::uint32_t byte,
                                            std::optional<std::uint32_t> enclosing) {
    const std::size_t at = r.find('.');
    const std::string_view head = r.substr(0, at);
    if (!is_plain_identifier(head)) return std::nullopt;
    std::optional<std::string> type;
    if (auto t = parameter_type(head, enclosing)) {
      type = std::string(*t);
    } else if (auto s = scoped().type_at(byte, head, enclosing)) {
      type = go_result_or_type(*s);
    }
    std::string_view rest = r.substr(at + 1);
    while (type) {
      const std::size_t dot = rest.find('.');
      const std::string_view piece = rest.substr(0, dot);
      if (!is_plain_identifier(piece)) return std::nullopt;
      const std::string_view name = std::string_view(*type).substr(std::string_view(*type).rfind('.') + 1);
      const auto* owner = map_get_by_name(tables_.field_types, name);
      const std::string* field = owner == nullptr ? nullptr : map_get_by_name(*owner, piece);
      if (field == nullptr) return std::nullopt;
      type = *field;
      if (dot == std::string_view::npos) return type;
      rest.remove_prefix(dot + 1);
    }
    return std::nullopt;
  }

  // A Go variable bound to a call's result has the called function's result type, when the
  // program's declarations of the name agree on one.
  std::optional<std::string> go_result_or_type(std::string_view type) const {
    if (!type.starts_with(kGoResultMarker)) return std::string(type);
    const auto it = tables_.go_results.find(std::string(type.substr(kGoResultMarker.size())));
    if (it == tables_.go_results.end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::string_view> parameter_type(std::string_view name, std::optional<std::uint32_t> enclosing) const {
    if (!enclosing || param_map_.empty()) return std::nullopt;
    return lookup(param_map_, PositionedName{record_.callables[*enclosing].start_byte, name});
  }

  // this->engine->start(): the type of the head, then field after field.
  std::optional<std::string> member_chain(std::string_view r, std::uint32_t byte,
                                          std::optional<std::uint32_t> enclosing) {
    const std::string_view sep = r.find("->") != std::string_view::npos ? "->" : ".";
    const std::size_t at = r.find(sep);
    const std::string_view head = trim_white_space(r.substr(0, at));
    std::string current;
    if (head == "this") {
      if (!enclosing) return std::nullopt;
      const auto owner = qualifier_of(record_.callables[*enclosing].qualified_name);
      if (!owner) return std::nullopt;
      current = type_head(*owner);
      if (current.empty()) return std::nullopt;
    } else if (auto t = parameter_type(head, enclosing)) {
      current = *t;
    } else if (auto s = scoped().type_at(byte, head, enclosing)) {
      current = *s;
    } else if (auto m = lookup(tables_.macro_types, head)) {
      current = *m;
    } else {
      return std::nullopt;
    }
    return follow_field_chain(std::move(current), r.substr(at), sep, tables_.field_types);
  }

  void apply(std::vector<std::pair<std::size_t, std::string>>& results) {
    for (auto& [i, type] : results) {
      CallSite& site = record_.calls[i];
      if (rules_.cpp) {
        if (auto alias = lookup(tables_.cpp_aliases, type)) type = std::string(*alias);
        if (site.receiver != type) record_.hinted_calls.push_back({site.callee, site.byte, site.receiver});
      } else if (typed_by_interfaces(record_.language) && site.receiver != type) {
        record_.hinted_calls.push_back({site.callee, site.byte, site.receiver});
      }
      site.receiver = std::move(type);
    }
  }

  // Built on first use: most files never need them, and the answers do not depend on when.
  ScopedBindings& scoped() {
    if (!scoped_) scoped_.emplace(record_);
    return *scoped_;
  }
  NestedBindings& nested() {
    if (!nested_) nested_.emplace(record_);
    return *nested_;
  }
  const FileTypeNames& type_names() {
    if (!type_names_) type_names_ = file_type_names(record_.callables);
    return *type_names_;
  }

  static std::optional<std::string> owned(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
  }

  FileExtraction& record_;
  const TypeHintTables& tables_;
  const ResolveLanguageRules& rules_;
  std::vector<ParamHint> params_;
  ReturnTypeNaming naming_;
  std::optional<FileTypeNames> type_names_;
  std::optional<ScopedBindings> scoped_;
  std::optional<NestedBindings> nested_;
  PositionedMap param_map_;
  PositionedMap self_map_;
  std::unordered_map<std::string_view, std::string_view> variable_map_;
};

}  // namespace

void resolve_type_hints_in_file(FileExtraction& record, const TypeHintTables& tables) {
  FileHints(record, tables).run();
}

std::optional<std::string_view> scoped_binding_type(const FileExtraction& record, std::uint32_t byte,
                                                    std::string_view name) {
  return ScopedBindings(record).type_at(byte, name, enclosing_callable(record.callables, byte));
}

}  // namespace qov
