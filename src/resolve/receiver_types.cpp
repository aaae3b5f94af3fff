#include "resolve/receiver_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/go_names.hpp"
#include "core/work_count.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/cpp_visitor.hpp"
#include "lang/plugins/rust_names.hpp"
#include "resolve/argument_labels.hpp"
#include "resolve/go_scope.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/names.hpp"
#include "resolve/nested_bindings.hpp"
#include "resolve/overloads.hpp"
#include "resolve/param_hints.hpp"
#include "resolve/parameter_lists.hpp"
#include "resolve/return_naming.hpp"
#include "resolve/scala_scope.hpp"
#include "resolve/scopes.hpp"
#include "resolve/type_hints.hpp"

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

// The callable around each type binding of the file, in binding order: one sweep over the
// bindings by position rather than a scan of the callables per binding.
std::vector<std::optional<std::uint32_t>> binding_scopes(const FileExtraction& record) {
  std::vector<std::uint32_t> positions;
  positions.reserve(record.type_bindings.size());
  for (const TypeBinding& b : record.type_bindings) positions.push_back(b.position);
  return enclosing_callables_of(record.callables, positions);
}

// The C++ and Go declarations of one file by name, each name's in position order, and apart
// from them those at file level, for the position-scoped lookup: a site finds its binding by
// two binary searches, however many declarations of the name the file holds.
class ScopedBindings {
 public:
  explicit ScopedBindings(const FileExtraction& record) : record_(record) {
    const std::vector<TypeBinding>& bindings = record.type_bindings;
    count_steps(bindings.size());
    for (std::uint32_t i = 0; i < bindings.size(); ++i) by_name_[bindings[i].variable].all.push_back(i);
    // A binding in no callable's span is at file level.
    const CallableCover cover(record.callables);
    for (auto& [name, lists] : by_name_) {
      std::stable_sort(lists.all.begin(), lists.all.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return bindings[a].position < bindings[b].position; });
      for (const std::uint32_t i : lists.all) {
        if (!cover.covers(bindings[i].position)) lists.global.push_back(i);
      }
    }
  }

  std::optional<std::string_view> type_at(std::uint32_t byte, std::string_view name,
                                          std::optional<std::uint32_t> enclosing) {
    const TypeBinding* b = binding_at(byte, name, enclosing);
    if (b == nullptr) return std::nullopt;
    return std::string_view(b->type_name);
  }

  // The binding that holds at `byte`: the last one at or before it in the enclosing
  // callable, else the last one at file level (of equal positions, the later declared).
  const TypeBinding* binding_at(std::uint32_t byte, std::string_view name, std::optional<std::uint32_t> enclosing) {
    count_steps(1);
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return nullptr;
    if (enclosing) {
      if (const TypeBinding* b = local_in(it->second, byte, *enclosing)) return b;
    }
    return last_at_or_before(it->second.global, byte);
  }

  // The last binding at or before `byte` inside callable `enclosing`; none at file level.
  const TypeBinding* local_binding_at(std::uint32_t byte, std::string_view name, std::uint32_t enclosing) {
    count_steps(1);
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : local_in(it->second, byte, enclosing);
  }

 private:
  const TypeBinding* last_at_or_before(const std::vector<std::uint32_t>& list, std::uint32_t byte) const {
    const auto after = std::upper_bound(list.begin(), list.end(), byte, [&](std::uint32_t at, std::uint32_t i) {
      return at < record_.type_bindings[i].position;
    });
    if (after == list.begin()) return nullptr;
    return &record_.type_bindings[*std::prev(after)];
  }

  struct Lists {
    std::vector<std::uint32_t> all;     // by position
    std::vector<std::uint32_t> global;  // those at file level, by position
  };

  const TypeBinding* local_in(const Lists& lists, std::uint32_t byte, std::uint32_t enclosing) const {
    const ExtractedCallable& e = record_.callables[enclosing];
    if (e.end_byte <= e.start_byte) return nullptr;
    const TypeBinding* b = last_at_or_before(lists.all, std::min(byte, e.end_byte - 1));
    return b != nullptr && b->position >= e.start_byte ? b : nullptr;
  }
  const FileExtraction& record_;
  std::unordered_map<std::string_view, Lists> by_name_;
};

// The plain-name bindings of one Python file, for its function scopes: a binding holds in
// the callable around it and those nested in it, one outside every callable in the whole
// file. For a site, the innermost callable around it that has a binding of the name that
// holds there decides (one at or before the site in a function, the last such; in a
// constructor or at file level, one after the site when none is before it); the file's own
// bindings come last. A binding without a type is the function's own variable of no known
// type. The answers are those of `NestedBindings`, found through the chain of callables
// around the site and, within one scope, by position, so that a site costs its depth and a
// logarithm rather than every binding of its name.
class PythonBindings {
 public:
  explicit PythonBindings(const FileExtraction& record) : record_(record) {
    const std::span<const ExtractedCallable> callables = record.callables;
    const std::vector<std::optional<std::uint32_t>> scope = binding_scopes(record);
    for (std::uint32_t i = 0; i < record.type_bindings.size(); ++i) {
      const std::uint32_t s = scope[i] ? *scope[i] : kFile;
      by_scope_[ScopedName{record.type_bindings[i].variable, s}].push_back(i);
    }
    for (auto& [key, list] : by_scope_) {
      std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
        return record.type_bindings[a].position < record.type_bindings[b].position;
      });
    }
    // The callable each callable is nested in: the innermost open one when it starts, in
    // order of start and, among equal starts, widest first.
    parent_.assign(callables.size(), kFile);
    std::vector<std::uint32_t> order(callables.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (callables[a].start_byte != callables[b].start_byte) return callables[a].start_byte < callables[b].start_byte;
      return callables[a].end_byte > callables[b].end_byte;
    });
    std::vector<std::uint32_t> open;
    for (const std::uint32_t c : order) {
      while (!open.empty() && callables[open.back()].end_byte <= callables[c].start_byte) open.pop_back();
      if (!open.empty() && callables[c].end_byte <= callables[open.back()].end_byte) parent_[c] = open.back();
      open.push_back(c);
    }
  }

  // The type of `name` at `byte` inside the callable `enclosing` (none: outside every one);
  // none when no binding holds or the one that decides has no type.
  std::optional<std::string_view> type_at(std::uint32_t byte, std::string_view name,
                                          std::optional<std::uint32_t> enclosing) const {
    std::size_t steps = 0;
    for (std::uint32_t s = enclosing ? *enclosing : kFile;; s = parent_[s]) {
      const TypeBinding* b = holding(name, s, byte, s == kFile || record_.callables[s].kind == ExtractedCallableKind::Constructor);
      if (b != nullptr) {
        if (b->type_name.empty()) return std::nullopt;
        return std::string_view(b->type_name);
      }
      if (s == kFile || ++steps > kMaxDepth) return std::nullopt;
    }
  }

 private:
  static constexpr std::uint32_t kFile = std::numeric_limits<std::uint32_t>::max();
  // Callables nested deeper than this are not followed further out (the tree's own depth
  // limit keeps real code far below it).
  static constexpr std::size_t kMaxDepth = 4096;

  // The binding of `name` in scope `s` that serves `byte`: the last at or before it, else,
  // where later ones hold too, the first after it.
  const TypeBinding* holding(std::string_view name, std::uint32_t s, std::uint32_t byte, bool later_hold) const {
    const auto it = by_scope_.find(ScopedName{name, s});
    if (it == by_scope_.end()) return nullptr;
    const std::vector<std::uint32_t>& list = it->second;
    const auto after = std::upper_bound(list.begin(), list.end(), byte, [&](std::uint32_t value, std::uint32_t i) {
      return value < record_.type_bindings[i].position;
    });
    if (after != list.begin()) return &record_.type_bindings[*(after - 1)];
    if (later_hold && after != list.end()) return &record_.type_bindings[*after];
    return nullptr;
  }

  const FileExtraction& record_;
  std::unordered_map<ScopedName, std::vector<std::uint32_t>, ScopedNameHash> by_scope_;
  std::vector<std::uint32_t> parent_;  // by callable: the callable around it, or kFile
};

// The per-file working state of one propagation call.
class FileHints {
 public:
  FileHints(FileExtraction& record, const TypeHintTables& tables)
      : record_(record), tables_(tables), rules_(resolve_rules_for(record.language)),
        params_(rules_.go_packages ? collect_go_param_hints(record.callables)
                : rules_.rust_paths // the plugin binds Rust parameters as variables of their function
                    ? std::vector<ParamHint>{}
                : rules_.declared_parameter_lists
                    ? collect_declared_param_hints(record.language, record.callables)
                    : collect_param_hints(record.callables, rules_.cpp, rules_.builtin_parameter_types)),
        naming_(record.calls, tables.return_type_index) {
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
      declared_type_ = false;
      if (auto type = infer(site.receiver, site.byte, enclosing[i])) {
        if (declared_type_ && rules_.declared_receiver_types) declared_sites_.push_back(i);
        results.emplace_back(i, std::move(*type));
      }
      if (!site.argument_types.empty()) type_arguments(record_.calls[i], enclosing[i]);
    }
    apply(results);
    if (rules_.go_packages) type_go_method_values(enclosing);
    for (std::size_t i : declared_sites_) record_.calls[i].typed_receiver = 1;
  }

  std::uint64_t callables_read() const { return callables_read_; }

  // The arguments a plugin named for a look-up get their declared types (a local, a
  // parameter, a field, a member chain); a name of no known type becomes unknown.
  void type_arguments(CallSite& site, std::optional<std::uint32_t> enclosing) {
    std::vector<std::string> types(site.argument_types.begin(), site.argument_types.end());
    for (std::string& t : types) {
      if (!std::string_view(t).starts_with(kArgumentName)) continue;
      const std::string_view name = std::string_view(t).substr(kArgumentName.size());
      std::optional<std::string> found;
      if (rules_.overloads_by_labels) {
        found = swift_argument_type(name, site.byte, enclosing);
      } else if (rules_.declared_members) {
        found = declared_chain_type(name, site.byte, enclosing);
      } else if (record_.language == "java" || record_.language == "kotlin") {
        // A name, a member chain, a call's result by its declared return type; one of a type
        // outside the tree (written in parentheses) is not told.
        found = jvm_receiver(name, site.byte, enclosing, 0);
        if (found && found->starts_with('(')) found.reset();
      } else if (rules_.cpp) {
        found = cpp_argument_type(name, site.byte, enclosing);
      } else if (auto p = parameter_type(name, enclosing)) {
        found = std::string(*p);
      } else if (rules_.cpp || rules_.go_packages) {
        if (auto b = scoped().type_at(site.byte, name, enclosing)) found = std::string(*b);
      } else if (rules_.block_scoped_bindings) {
        if (auto b = nested().type_at(site.byte, name)) found = std::string(*b);
      } else if (auto b = lookup(variable_map_, name)) {
        found = std::string(*b);
      }
      t = found.value_or(std::string{});
    }
    site.argument_types = SparseList<std::string>(std::move(types));
  }

 private:
  // ---- JavaScript and TypeScript: the declared type of a receiver expression ----

  static bool is_js_member(const ExtractedCallable& c) {
    return c.kind == ExtractedCallableKind::InherentMethod || c.kind == ExtractedCallableKind::Constructor ||
           c.kind == ExtractedCallableKind::StaticMethod || c.kind == ExtractedCallableKind::Property;
  }

  // The nesting of the file's callables and what the receiver types read off it, worked out
  // on first use: the member around each callable, and the callable with typed parameters.
  const CallableNesting& nesting() {
    if (!nesting_) {
      nesting_.emplace(record_.callables);
      callables_read_ += 3 * record_.callables.size();  // the nesting and the two tables
      if (nesting_->nests()) {
        member_around_ = nesting_->nearest_marked([](const ExtractedCallable& c) { return is_js_member(c); });
        std::unordered_set<std::uint32_t> typed;
        for (const ParamHint& h : params_) typed.insert(h.callable_start);
        typed_around_ = nesting_->nearest_marked([&](const ExtractedCallable& c) { return typed.contains(c.start_byte); });
      }
    }
    return *nesting_;
  }

  // The class whose method (or constructor, or accessor) holds the site at `byte`, inside
  // callable `enclosing`: `this` there.
  std::optional<std::string_view> js_class_at(std::uint32_t byte, std::optional<std::uint32_t> enclosing) {
    const ExtractedCallable* best = nullptr;
    if (!nesting().nests()) {
      callables_read_ += record_.callables.size();
      for (const ExtractedCallable& c : record_.callables) {
        if (!is_js_member(c) || byte < c.start_byte || byte >= c.end_byte) continue;
        if (best == nullptr || c.end_byte - c.start_byte < best->end_byte - best->start_byte) best = &c;
      }
    } else if (enclosing && member_around_[*enclosing]) {
      best = &record_.callables[*member_around_[*enclosing]];
    }
    if (best == nullptr) return std::nullopt;
    const std::optional<std::string_view> owner = owner_type_of(best->qualified_name);
    if (!owner || owner->empty() || !is_capitalised(*owner)) return std::nullopt;
    return owner;
  }

  // A declared type's class: `Foo`, `Foo<T>`, `ns.Foo`, `Foo | undefined` give Foo; a union
  // of two types, an array, a function or object type, a primitive give none, and so do
  // JavaScript's own generic classes (Promise, Array, Record ...) where the language has them:
  // a Swift `Promise` is a class of the tree.
  std::optional<std::string> js_type_name(std::string_view type) const {
    type = trim_white_space(type);
    if (type.starts_with("readonly ")) type = trim_white_space(type.substr(9));
    std::string_view kept;
    std::int32_t depth = 0;
    std::size_t piece = 0;
    for (std::size_t i = 0; i <= type.size(); ++i) {
      const char c = i < type.size() ? type[i] : '|';
      if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
      if (c == '>' || c == ')' || c == ']' || c == '}') --depth;
      if (c != '|' || depth != 0) continue;
      const std::string_view part = trim_white_space(type.substr(piece, i - piece));
      piece = i + 1;
      if (part.empty() || part == "undefined" || part == "null" || part == "void") continue;
      if (!kept.empty()) return std::nullopt;
      kept = part;
    }
    if (kept.empty() || kept.ends_with("]")) return std::nullopt;
    std::string_view head = kept.substr(0, kept.find('<'));
    head = head.substr(head.rfind('.') == std::string_view::npos ? 0 : head.rfind('.') + 1);
    head = trim_white_space(head);
    if (!is_plain_identifier(head) || !is_capitalised(head) || is_primitive_type_name(head)) return std::nullopt;
    if (rules_.imports_bind_names &&
        (head == "Array" || head == "ReadonlyArray" || head == "Promise" || head == "Record" || head == "Partial" ||
         head == "Readonly" || head == "Required" || head == "Pick" || head == "Omit")) {
      return std::nullopt;
    }
    return std::string(head);
  }

  // The type of member `key` (a field, or "name()" for what a method returns) of `type` or
  // of a type it extends.
  std::optional<std::string> js_member(std::string_view type, std::string_view key) const {
    std::vector<std::string_view> open{type};
    for (std::size_t i = 0; i < open.size() && i < 32; ++i) {
      if (const auto* fields = map_get_by_name(tables_.field_types, open[i])) {
        if (const std::string* t = map_get_by_name(*fields, key)) {
          // A method that returns its own object (`this`) gives the type it was called on.
          if (*t == "this") return type.empty() ? std::nullopt : std::optional<std::string>(std::string(type));
          return js_type_name(*t);
        }
      }
      const auto bases = tables_.js_bases.find(std::string(open[i]));
      if (bases == tables_.js_bases.end()) continue;
      for (const std::string& b : bases->second) {
        if (std::find(open.begin(), open.end(), b) == open.end()) open.push_back(b);
      }
    }
    return std::nullopt;
  }

  // The pieces of a member chain, `this.#client.getQueryCache()` giving this, #client and
  // getQueryCache(): split at the dots outside brackets, optional chaining and non-null
  // marks dropped, the arguments of a call cut to "()". None for an index or anything else
  // that is no plain chain.
  static std::optional<std::vector<std::string>> js_chain(std::string_view r) {
    std::vector<std::string> pieces;
    std::string current;
    std::int32_t depth = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const char c = r[i];
      if (c == '(') {
        if (depth++ == 0) current += "()";
        continue;
      }
      if (c == ')') {
        if (--depth < 0) return std::nullopt;
        continue;
      }
      if (depth > 0) continue;
      if (c == '[' || c == '{' || c == '<' || c == '`' || c == '\'' || c == '"') return std::nullopt;
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '!' || c == '?') continue;
      if (c == '.') {
        if (current.empty()) {
          if (i > 0 && r[i - 1] == '?') continue;  // `a?.b`
          return std::nullopt;
        }
        pieces.push_back(std::move(current));
        current.clear();
        continue;
      }
      current += c;
    }
    if (depth != 0 || current.empty()) return std::nullopt;
    pieces.push_back(std::move(current));
    return pieces;
  }

  // A receiver written as a `new` expression, `new Walker(x)` or `(new ns.Walker<T>(x)).rules`:
  // the class constructed and the chain after its arguments (without its leading dot),
  // none for anything else or a class that is no plain capitalised name.
  static std::optional<std::pair<std::string, std::string_view>> js_constructed(std::string_view r) {
    r = trim_white_space(r);
    while (r.starts_with('(') && r.size() >= 2) {
      // Outer parentheses around the whole `new` only.
      std::int32_t depth = 0;
      std::size_t close = std::string_view::npos;
      for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i] == '(') ++depth;
        if (r[i] == ')' && --depth == 0) {
          close = i;
          break;
        }
      }
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view inner = trim_white_space(r.substr(1, close - 1));
      if (!inner.starts_with("new")) return std::nullopt;
      const std::string_view after = trim_white_space(r.substr(close + 1));
      if (after.empty()) {
        r = inner;
        continue;
      }
      if (!after.starts_with('.')) return std::nullopt;
      auto made = js_constructed(inner);
      if (!made || !made->second.empty()) return std::nullopt;
      made->second = after.substr(1);
      return made;
    }
    if (!r.starts_with("new") || r.size() < 4 || (r[3] != ' ' && r[3] != '\t' && r[3] != '\n' && r[3] != '\r')) return std::nullopt;
    const std::string_view rest = trim_white_space(r.substr(4));
    const std::size_t open = rest.find('(');
    std::string_view name = trim_white_space(rest.substr(0, open));
    name = trim_white_space(name.substr(0, name.find('<')));
    name = name.substr(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1);
    if (!is_plain_identifier(name) || !is_capitalised(name)) return std::nullopt;
    std::string_view after;
    if (open != std::string_view::npos) {
      std::int32_t depth = 0;
      std::size_t close = std::string_view::npos;
      for (std::size_t i = open; i < rest.size(); ++i) {
        if (rest[i] == '(') ++depth;
        if (rest[i] == ')' && --depth == 0) {
          close = i;
          break;
        }
      }
      if (close == std::string_view::npos) return std::nullopt;
      after = trim_white_space(rest.substr(close + 1));
      if (!after.empty() && !after.starts_with('.')) return std::nullopt;
      if (!after.empty()) after.remove_prefix(1);
    } else if (name.size() != trim_white_space(rest).size()) {
      return std::nullopt;
    }
    return std::make_pair(std::string(name), after);
  }

  // The declared type of a parameter of the callable around `byte`, or of one around that:
  // a closure sees the parameters of the functions it is written in.
  std::optional<std::string_view> js_parameter(std::string_view name, std::uint32_t byte,
                                              std::optional<std::uint32_t> enclosing) {
    if (param_map_.empty()) return std::nullopt;
    if (nesting().nests()) {
      // Outwards from the innermost callable, over those with typed parameters only.
      for (std::optional<std::uint32_t> c = enclosing ? typed_around_[*enclosing] : std::nullopt; c;) {
        ++callables_read_;
        if (auto t = lookup(param_map_, PositionedName{record_.callables[*c].start_byte, name})) return t;
        const std::optional<std::uint32_t> outer = nesting_->scope_of(*c);
        c = outer ? typed_around_[*outer] : std::nullopt;
      }
      return std::nullopt;
    }
    std::vector<const ExtractedCallable*> around;
    callables_read_ += record_.callables.size();
    for (const ExtractedCallable& c : record_.callables) {
      if (c.start_byte <= byte && byte < c.end_byte) around.push_back(&c);
    }
    std::sort(around.begin(), around.end(), [](const ExtractedCallable* a, const ExtractedCallable* b) {
      return a->end_byte - a->start_byte < b->end_byte - b->start_byte;
    });
    for (const ExtractedCallable* c : around) {
      if (auto t = lookup(param_map_, PositionedName{c->start_byte, name})) return t;
    }
    return std::nullopt;
  }

  // The declared type of a JavaScript or TypeScript receiver: `this` in a class's method, a
  // parameter or variable of a declared type or initialised by `new`, a field of such, or
  // what a method of declared return type gives; none when a piece has no known type.
  std::optional<std::string> js_receiver(std::string_view r, std::uint32_t byte, std::optional<std::uint32_t> enclosing,
                                         unsigned depth) {
    if (depth > 4) return std::nullopt;
    if (auto made = js_constructed(r)) {
      // `new Walker(x).start()`: the object made is of the class constructed.
      std::optional<std::string> type = std::move(made->first);
      if (made->second.empty()) return type;
      const auto rest = js_chain(made->second);
      if (!rest) return std::nullopt;
      for (std::size_t i = 0; type && i < rest->size(); ++i) type = js_member(*type, (*rest)[i]);
      return type;
    }
    const auto pieces = js_chain(r);
    if (!pieces) return std::nullopt;
    const std::string& head = pieces->front();
    std::optional<std::string> type;
    if (head == "this") {
      if (const auto cls = js_class_at(byte, enclosing)) type = std::string(*cls);
    } else if (head.ends_with("()")) {
      const std::string_view name = std::string_view(head).substr(0, head.size() - 2);
      if (is_plain_identifier(name)) type = js_member({}, head);
    } else if (is_plain_identifier(head) && !is_capitalised(head)) {
      if (auto t = js_parameter(head, byte, enclosing)) {
        type = js_type_name(*t);
      } else if (auto b = nested().type_at(byte, head)) {
        if (b->starts_with(kJsExpressionTypeMarker)) {
          type = js_receiver(b->substr(kJsExpressionTypeMarker.size()), byte, enclosing, depth + 1);
        } else {
          type = js_type_name(*b);
        }
      }
    }
    for (std::size_t i = 1; type && i < pieces->size(); ++i) type = js_member(*type, (*pieces)[i]);
    return type;
  }

  // The cascade for one receiver as the plugin recorded it; none leaves it as written.
  std::optional<std::string> infer(std::string_view r, std::uint32_t byte, std::optional<std::uint32_t> enclosing) {
    if (rules_.receivers_named_after_types && !r.empty() && r != kValueRefMarker && !is_capitalised(r)) {
      if (auto t = js_receiver(r, byte, enclosing, 0)) {
        declared_.insert(byte);
        return t;
      }
      // What names no declared type is read as before: a plain name only, and never `this`.
      if (r == "this" || r.find_first_of(".()") != std::string_view::npos) return std::nullopt;
      if (!tables_.return_type_index.empty) {
        if (auto t = naming_.type_for(r, byte)) return t;
      }
      return owned(lookup(type_names(), r));
    }
    // Java and Kotlin name the object "this" only: a `cls` or a `self` there is a variable.
    const bool variable = rules_.block_scoped_bindings && !r.empty() && r != "this" && r != kValueRefMarker;
    if (never_inferred(r) && !variable) return std::nullopt;
    if (rules_.rust_paths) {
      // A value's type from its declarations; a type or a path (Config, io::stdout) is left
      // as written for the cross-file steps.
      if (auto t = rust_expression_type(r, byte, enclosing, 0)) return declared(std::move(t));
      if (r.starts_with("self.") || r.find('.') != std::string_view::npos || r.ends_with(')') || r.ends_with(']')) {
        return std::nullopt;
      }
    }
    if (rules_.cpp && (r.find("->") != std::string_view::npos || r.find('.') != std::string_view::npos)) {
      return declared(member_chain(r, byte, enclosing));
    }
    if (r.starts_with("self.")) {
      if (!enclosing) return std::nullopt;
      return owned(lookup(self_map_, PositionedName{record_.callables[*enclosing].start_byte, r}));
    }
    if (rules_.c_family) {
      if (auto t = lookup(tables_.macro_types, r)) return std::string(*t);
      if (auto t = lookup(tables_.cpp_aliases, r)) return std::string(*t);
    }
    if (rules_.go_packages) {
      // A Go receiver that names no variable of a known type goes on to the guesses below.
      if (r.find_first_of(".[]()") != std::string_view::npos) return go_receiver(r, byte, enclosing);
      // Go variables may be upper-case (`Vp, _ := V.(*TypeParam)`): a declared name is one.
      const std::optional<std::uint32_t> scope = go_scope_of(r, byte, enclosing);
      if (scoped().binding_at(byte, r, scope) != nullptr || parameter_type(r, scope) || go_package_var(r, 0)) {
        return go_receiver(r, byte, enclosing);
      }
    }
    if (rules_.declared_members) {
      // A capitalised member (`Writer`) or a member chain: the declared type, when the
      // declarations give one. A capitalised name that none declares is a type, as written.
      if (auto t = declared_chain_type(r, byte, enclosing)) return t;
      if (is_capitalised(r) || r.find_first_of(".(") != std::string_view::npos) return std::nullopt;
    } else if (rules_.block_scoped_bindings) {
      if (auto t = jvm_receiver(r, byte, enclosing, 0)) return t;
      // A plain lower-case name of no declared type may still be named after one.
      if (!is_plain_identifier(r) || is_capitalised(r)) return std::nullopt;
      if (!tables_.return_type_index.empty) {
        if (auto t = naming_.type_for(r, byte)) return t;
      }
      return owned(lookup(type_names(), r));
    }
    // Scala: an object named outright (`Ior.left(x)`): the object's type, not its companion
    // class's.
    if (rules_.scala_scopes) {
      if (auto object = scala_object_receiver(r)) return object;
    }
    if (is_capitalised(r) || r.find("::") != std::string_view::npos || r.find('.') != std::string_view::npos) {
      return std::nullopt;
    }
    if (auto t = parameter_type(r, enclosing)) return declared(std::string(*t));
    if (rules_.cpp || rules_.go_packages) {
      // A declaration holds in its own function, and before it only the file's own.
      if (auto t = scoped().type_at(byte, r, enclosing)) {
        if (t->starts_with(kCppCallResultMarker)) return declared(cpp_call_result(*t));
        return declared(go_result_or_type(*t));
      }
    } else if (rules_.block_scoped_bindings || rules_.assigned_locals) {
      if (auto t = nested().type_at(byte, r)) return std::string(*t);
    } else if (rules_.function_scoped_bindings) {
      if (!python_) python_.emplace(record_);
      if (auto t = python_->type_at(byte, r, enclosing)) return std::string(*t);
    } else if (rules_.rust_paths) {
      // A Rust variable holds in its function and the closures in it, from its `let` on.
      if (const TypeBinding* b = nested().binding_at(byte, r)) return declared(rust_variable_type(*b, enclosing));
    } else if (auto t = lookup(variable_map_, r)) {
      return std::string(*t);
    }
    // A C++ data member named bare inside a method of its class (or of a class derived from it).
    if (rules_.cpp && enclosing && is_plain_identifier(r)) {
      if (auto t = own_field_type(r, *enclosing)) return declared(std::move(t));
    }
    if (!tables_.return_type_index.empty) {
      if (auto t = naming_.type_for(r, byte)) return t;
    }
    return owned(lookup(type_names(), r));
  }

  // ---- Java and Kotlin: the declared type of a receiver chain ----

  // The Kotlin standard functions whose result is what their argument or block gives.
  static bool kotlin_passes_through(std::string_view name) {
    static constexpr std::array<std::string_view, 10> kNames = {
        "run", "with", "requireNotNull", "checkNotNull", "synchronized", "lazy", "maxOf", "minOf", "withLock", "runBlocking"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
  }

  struct JvmPiece {
    std::string_view name;
    bool call = false;
  };

  // `a.b().c` as its pieces; none when a piece is neither a name nor a name's call (an
  // index, a literal, a lambda).
  static std::optional<std::vector<JvmPiece>> jvm_pieces(std::string_view r) {
    std::vector<JvmPiece> out;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= r.size(); ++i) {
      const char c = i < r.size() ? r[i] : '.';
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (depth < 0 || ((c == '[' || c == '{' || c == '"') && depth == 0)) return std::nullopt;
      if (c != '.' || depth != 0) continue;
      std::string_view piece = trim_white_space(r.substr(start, i - start));
      start = i + 1;
      // Kotlin's `x!!` and `x?.m()` are of x's type.
      while (piece.ends_with('!') || piece.ends_with('?')) piece = trim_white_space(piece.substr(0, piece.size() - 1));
      JvmPiece p;
      p.call = piece.ends_with(')');
      p.name = p.call ? trim_white_space(piece.substr(0, piece.find('('))) : piece;
      if (!is_plain_identifier(p.name)) return std::nullopt;
      out.push_back(p);
    }
    return out;
  }

  // The types whose members a bare name in the enclosing callable reaches: a Kotlin
  // extension's receiver type, a Kotlin class (the callable that stands for its
  // constructor), then the classes around the callable, innermost first.
  std::vector<std::string_view> jvm_own_types(std::optional<std::uint32_t> enclosing) const {
    std::vector<std::string_view> types;
    if (!enclosing) return types;
    const ExtractedCallable& c = record_.callables[*enclosing];
    if (record_.language == "kotlin") {
      if (const auto receiver = kotlin_extension_receiver(c.signature, c.name)) types.push_back(*receiver);
      if (c.kind == ExtractedCallableKind::Constructor) types.push_back(c.name);
    }
    std::string_view rest = c.qualified_name;
    while (true) {
      const std::size_t dot = rest.rfind('.');
      if (dot == std::string_view::npos) break;
      rest = rest.substr(0, dot);
      const std::string_view segment = rest.substr(rest.rfind('.') == std::string_view::npos ? 0 : rest.rfind('.') + 1);
      if (!is_capitalised(segment)) break;  // the package
      types.push_back(segment);
    }
    return types;
  }

  // The type of `member` (a field, or a method with "()") of `type` or of its nearest base
  // that declares it.
  std::optional<std::string> jvm_member_type(std::string_view type, std::string_view member) const {
    if (tables_.jvm_members.empty()) return std::nullopt;
    std::vector<std::string> level{std::string(type)};
    std::vector<std::string> seen;
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
      std::vector<std::string> next;
      for (const std::string& t : level) {
        if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        seen.push_back(t);
        const auto it = tables_.jvm_members.find(jvm_member_key(record_.language, t, member));
        if (it != tables_.jvm_members.end()) return it->second;
        const auto bases = tables_.jvm_bases.find(jvm_member_key(record_.language, t, ""));
        if (bases != tables_.jvm_bases.end()) next.insert(next.end(), bases->second.begin(), bases->second.end());
      }
      level = std::move(next);
    }
    return std::nullopt;
  }

  // ---- Declared members: the type of a member chain ----

  // The type of `text`, a chain of members (`reader.Settings.Formatting`, `GetWriter().X`,
  // `this._w`, `(cond ? a : b).M()` not read): its head a parameter, a local, a member of the
  // caller's class or of its bases, `this`, or a type (a capitalised name none of those
  // declares); every further member typed by its declaration. None when a piece is unknown.
  std::optional<std::string> declared_chain_type(std::string_view text, std::uint32_t byte,
                                                 std::optional<std::uint32_t> enclosing) {
    text = trim_white_space(text);
    // `new T(...).M()`: the head is a T.
    std::string created;
    if (text.starts_with("new ")) {
      const std::size_t open = text.find('(');
      if (open == std::string_view::npos) return std::nullopt;
      created = std::string(type_head(trim_white_space(text.substr(4, open - 4))));
      std::int32_t depth = 0;
      std::size_t close = open;
      for (; close < text.size(); ++close) {
        if (text[close] == '(') ++depth;
        if (text[close] == ')' && --depth == 0) break;
      }
      if (close >= text.size() || created.empty()) return std::nullopt;
      text = text.substr(close + 1);
      if (text.empty()) return created;
      if (!text.starts_with('.')) return std::nullopt;
      text = text.substr(1);
    }
    std::vector<std::string_view> pieces = chain_pieces(text);
    if (pieces.empty()) return std::nullopt;
    std::string_view own;
    if (enclosing) {
      if (const auto q = qualifier_of(record_.callables[*enclosing].qualified_name)) own = type_head(*q);
    }
    std::string type;
    std::string_view head = pieces.front();
    const bool call = head.ends_with(')');
    const std::string_view head_name = member_name(head);
    if (head_name.empty()) return std::nullopt;
    std::size_t first = 1;
    if (!created.empty()) {
      type = created;
      first = 0;
    } else if (head == "this") {
      if (own.empty()) return std::nullopt;
      type = std::string(own);
    } else if (call) {
      auto t = member_type(own, std::string(head_name) + "()", head);
      if (!t) return std::nullopt;
      type = std::move(*t);
    } else if (auto p = parameter_type(head_name, enclosing)) {
      type = std::string(*p);
    } else if (auto b = nested().type_at(byte, head_name)) {
      type = std::string(*b);
    } else if (auto m = member_type(own, std::string(head_name), head)) {
      type = std::move(*m);
    } else if (is_capitalised(head_name)) {
      // A type: the rest are its static members. A namespace-qualified type
      // (`Newtonsoft.Json.Formatting.Indented`) starts at the rightmost type the tree declares.
      type = std::string(head_name);
      // A built-in value type's constant (`UInt32.MaxValue`) is of that type.
      if (pieces.size() == 2 && !pieces[1].ends_with(')') && is_builtin_type_name(record_.language, head_name)) {
        return type;
      }
      for (std::size_t k = pieces.size() - 1; k-- > 1;) {
        if (tables_.member_types.contains(std::string(pieces[k])) &&
            std::all_of(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(k),
                        [](std::string_view p) { return is_plain_identifier(p); })) {
          type = std::string(pieces[k]);
          first = k + 1;
          break;
        }
      }
    } else {
      return std::nullopt;
    }
    for (std::size_t i = first; i < pieces.size(); ++i) {
      const std::string_view name = member_name(pieces[i]);
      if (name.empty()) return std::nullopt;
      const bool is_call = pieces[i].ends_with(')');
      auto next = member_type(type_head(type), is_call ? std::string(name) + "()" : std::string(name), pieces[i]);
      if (!next) return std::nullopt;
      type = std::move(*next);
    }
    if (type.empty() || !is_capitalised(type)) return std::nullopt;
    return type;
  }

  // `text` cut at its dots outside brackets (`a.b(c.d).e` is a, b(c.d), e); none when a
  // piece is empty or the text holds what no chain does (an operator, a lambda, an index).
  static std::vector<std::string_view> chain_pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::int32_t depth = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      const char c = i < text.size() ? text[i] : '.';
      if (c == '(' || c == '<' || c == '[') {
        ++depth;
      } else if (c == ')' || c == '>' || c == ']') {
        if (--depth < 0) return {};
      } else if (depth == 0) {
        if (c == '.') {
          std::string_view piece = text.substr(from, i - from);
          if (piece.ends_with('?') || piece.ends_with('!')) piece.remove_suffix(1);  // `a?.b`, `a!.b`
          if (piece.empty()) return {};
          pieces.push_back(piece);
          from = i + 1;
        } else if (!(std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '?' || c == '!' ||
                     c == '@' || (static_cast<unsigned char>(c) & 0x80) != 0)) {
          return {};
        }
      }
    }
    if (depth != 0) return {};
    return pieces;
  }

  // The member a piece names: `name`, `name(...)`, `name<T>(...)`; empty for an index.
  static std::string_view member_name(std::string_view piece) {
    if (piece.ends_with(']')) return {};
    const std::size_t cut = piece.find_first_of("(<");
    std::string_view name = piece.substr(0, cut);
    if (name.starts_with('@')) name.remove_prefix(1);
    return is_plain_identifier(name) ? name : std::string_view{};
  }

  // The declared type of `member` of `type` or of a base of it, eight levels at most.
  // Every value has the members of `object`: `ToString()` gives a String.
  std::optional<std::string> member_type(std::string_view type, const std::string& member, std::string_view piece) {
    if (member == "ToString()" && piece.ends_with("()")) return std::string("String");
    if (member == "GetType()" && piece.ends_with("()")) return std::string("Type");
    // A method of a type outside the program named for a built-in type it converts to
    // (`Convert.ToInt64(x)`, `BitConverter.ToInt32(b, 0)`) returns that type.
    if (member.starts_with("To") && member.ends_with("()") && !tables_.member_types.contains(std::string(type)) &&
        is_builtin_type_name(record_.language, std::string_view(member).substr(2, member.size() - 4))) {
      return member.substr(2, member.size() - 4);
    }
    std::vector<std::string> level{std::string(type)};
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
      std::vector<std::string> next;
      for (const std::string& t : level) {
        if (t.empty()) continue;
        if (const auto owner = tables_.member_types.find(t); owner != tables_.member_types.end()) {
          if (const auto it = owner->second.find(member); it != owner->second.end()) {
            if (it->second.empty()) return std::nullopt;  // overloads that disagree
            return it->second;
          }
        }
        if (const auto bases = tables_.type_bases.find(t); bases != tables_.type_bases.end()) {
          next.insert(next.end(), bases->second.begin(), bases->second.end());
        }
      }
      level = std::move(next);
    }
    return std::nullopt;
  }

  std::optional<std::string> jvm_own_member_type(std::optional<std::uint32_t> enclosing, std::string_view member) const {
    for (const std::string_view type : jvm_own_types(enclosing)) {
      if (auto t = jvm_member_type(type, member)) return t;
    }
    return std::nullopt;
  }

  // The declared type of a name at `byte`: a parameter, a local or a field of the class
  // around (inherited ones too).
  std::optional<std::string> jvm_variable_type(std::string_view name, std::uint32_t byte,
                                               std::optional<std::uint32_t> enclosing, unsigned depth) {
    if (auto t = parameter_type(name, enclosing)) return simple_type(*t);
    // A parameter of a callable around this one (a method of an anonymous class, a local
    // function), innermost first.
    if (enclosing && !param_map_.empty()) {
      const ExtractedCallable& inner = record_.callables[*enclosing];
      std::optional<std::uint32_t> best;
      for (std::uint32_t i = 0; i < record_.callables.size(); ++i) {
        const ExtractedCallable& c = record_.callables[i];
        const bool around = c.start_byte <= inner.start_byte && inner.end_byte <= c.end_byte &&
                            (c.start_byte != inner.start_byte || c.end_byte != inner.end_byte);
        if (!around || !lookup(param_map_, PositionedName{c.start_byte, name})) continue;
        if (!best || c.end_byte - c.start_byte < record_.callables[*best].end_byte - record_.callables[*best].start_byte) best = i;
      }
      if (best) return simple_type(*lookup(param_map_, PositionedName{record_.callables[*best].start_byte, name}));
    }
    if (auto t = nested().type_at(byte, name)) {
      if (!t->starts_with(kExpressionTypeMarker)) return simple_type(*t);
      const std::string_view expression = std::string_view(*t).substr(kExpressionTypeMarker.size());
      // A cast's type (`chain as RealInterceptorChain`), a string literal's: the type itself.
      if (is_plain_identifier(expression) && is_capitalised(expression)) return std::string(expression);
      return jvm_receiver(expression, byte, enclosing, depth + 1);
    }
    return jvm_own_member_type(enclosing, name);
  }

  static std::optional<std::string> simple_type(std::string_view type) {
    const std::string_view simple = jvm_type_simple_name(type);
    if (simple.empty()) return std::nullopt;
    return std::string(simple);
  }

  // The declared type of a Java or Kotlin receiver: a name, a chain of fields and calls whose
  // declared types are known (`client.newBuilder()`, `this.delegate`), a cast. None when a
  // piece of it is of no known type; a capitalised name alone (a class, an object) stays as
  // written.
  std::optional<std::string> jvm_receiver(std::string_view r, std::uint32_t byte, std::optional<std::uint32_t> enclosing,
                                          unsigned depth) {
    if (depth > 8) return std::nullopt;
    r = trim_white_space(r);
    // Java's `((Foo) x)`: the type cast to.
    if (r.starts_with("((")) {
      const std::size_t close = r.find(')');
      if (close == std::string_view::npos) return std::nullopt;
      return simple_type(r.substr(2, close - 2));
    }
    const std::optional<std::vector<JvmPiece>> pieces = jvm_pieces(r);
    if (!pieces || pieces->empty()) return std::nullopt;
    const JvmPiece& head = pieces->front();
    std::optional<std::string> type;
    if (head.name == "super") return std::nullopt;
    if (head.name == "this") {
      if (head.call) return std::nullopt;
      const std::vector<std::string_view> own = jvm_own_types(enclosing);
      if (own.empty()) return std::nullopt;
      type = std::string(own.front());
    } else if (head.call) {
      if (is_capitalised(head.name)) {
        type = std::string(head.name);  // a constructor's call
      } else {
        const std::string method = std::string(head.name) + "()";
        type = jvm_own_member_type(enclosing, method);
        if (!type) {
          const auto it = tables_.jvm_members.find(jvm_member_key(record_.language, "", method));
          if (it != tables_.jvm_members.end()) type = it->second;
        }
        // Kotlin: a function no callable of the tree is named after (`atomic(0)`, `listOf()`)
        // gives a value of a type outside the tree, unless it hands back what it is given.
        if (!type && record_.language == "kotlin" && !kotlin_passes_through(head.name) &&
            !tables_.jvm_callable_names.contains(jvm_member_key(record_.language, "", head.name))) {
          return "(" + std::string(head.name) + "())";
        }
      }
    } else if (is_capitalised(head.name)) {
      if (pieces->size() == 1) return std::nullopt;
      type = std::string(head.name);  // a class, an object, a companion
    } else {
      type = jvm_variable_type(head.name, byte, enclosing, depth);
    }
    for (std::size_t i = 1; type && i < pieces->size(); ++i) {
      const JvmPiece& p = (*pieces)[i];
      if (!p.call && is_capitalised(p.name)) {
        type = std::string(p.name);  // a nested class or a companion
        continue;
      }
      std::optional<std::string> next = jvm_member_type(*type, p.call ? std::string(p.name) + "()" : std::string(p.name));
      // A method no callable of the tree is named after (`getClass()`, `toString()` of a JDK
      // type) gives a value of a type outside the tree.
      if (!next && p.call && record_.language == "java" && !kotlin_passes_through(p.name) &&
          !tables_.jvm_callable_names.contains(jvm_member_key(record_.language, "", p.name))) {
        return "(" + std::string(p.name) + "())";
      }
      type = std::move(next);
    }
    return type;
  }

  // A Rust variable bound to `Type::function(..)`: the function's declared return type
  // (`Self` is the type; through `?`, what a Result or an Option holds), or the type when the
  // tree does not define the function; none when it returns nothing or an `impl` type.
  std::optional<std::string> rust_result(std::string_view marked) const {
    std::string_view key = marked.substr(kRustResultMarker.size());
    const bool tried = key.starts_with('?');
    if (tried) key.remove_prefix(1);
    return rust_declared_result(key, tried, true);
  }

  // The type of a Rust value expression written as a receiver: a literal, a variable (its
  // binding, a parameter's included), self's fields, a field chain, an element of a sequence,
  // or a method's or a function's result by its declared return type. None where a piece has
  // no declared type; never for a type or a path (upper-case, or holding "::" outside a call).
  // With `unwrapped`, a call's Option or Result is read through to the value it holds.
  std::optional<std::string> rust_expression_type(std::string_view r, std::uint32_t byte,
                                                  std::optional<std::uint32_t> enclosing, unsigned depth,
                                                  bool unwrapped = false) {
    if (++depth > 8) return std::nullopt;
    r = trim_white_space(r);
    while (r.starts_with('&') || r.starts_with('*')) r = trim_start_white_space(r.substr(1));
    if (r.starts_with("mut ")) r = trim_start_white_space(r.substr(4));
    if (r.empty()) return std::nullopt;
    // "fourth\n".as_bytes(): a string literal is a str, b"..." a byte slice.
    if (r.starts_with('"') || r.starts_with("r\"") || r.starts_with("r#")) return std::string("str");
    if (r.starts_with("b\"")) return std::string("[u8]");
    if (r.starts_with('(') && r.ends_with(')') && matching_open(r, '(', ')') == 0) {
      return rust_expression_type(r.substr(1, r.size() - 2), byte, enclosing, depth);
    }
    if (r.ends_with(']')) {
      const std::size_t open = matching_open(r, '[', ']');
      if (open == std::string_view::npos || open == 0) return std::nullopt;
      auto sequence = rust_expression_type(r.substr(0, open), byte, enclosing, depth);
      if (!sequence) return std::nullopt;
      const auto element = rust_element_type(*sequence);
      if (!element || element->empty()) return std::nullopt;
      return std::string(*element);
    }
    if (r.ends_with(')')) {
      // base.method(..), Type::function(..): the declared return type.
      const std::size_t open = matching_open(r, '(', ')');
      if (open == std::string_view::npos || open == 0) return std::nullopt;
      const std::string_view callee = trim_white_space(r.substr(0, open));
      const std::size_t dot = callee.rfind('.');
      if (dot != std::string_view::npos) {
        const std::string_view method = callee.substr(dot + 1);
        if (!is_plain_identifier(method)) return std::nullopt;
        auto owner = rust_expression_type(callee.substr(0, dot), byte, enclosing, depth);
        if (!owner) return std::nullopt;
        if (method == "clone") return owner;  // a clone is of its value's type
        std::string key(type_head(*owner));
        key += "::";
        key += method;
        return rust_declared_result(key, unwrapped);
      }
      const std::size_t colons = callee.rfind("::");
      // f(..): a function's declared result, where the tree's functions of the name agree.
      if (colons == std::string_view::npos) return is_plain_identifier(callee) ? rust_declared_result(callee, unwrapped) : std::nullopt;
      const std::string_view type = callee.substr(0, colons);
      if (!is_plain_identifier(type) || !is_capitalised(type)) return std::nullopt;
      std::string key(callee);
      return rust_declared_result(key, unwrapped);
    }
    const std::size_t dot = r.rfind('.');
    if (dot != std::string_view::npos) {
      const std::string_view field = trim_white_space(r.substr(dot + 1));
      if (!is_plain_identifier(field)) return std::nullopt;
      auto owner = rust_expression_type(r.substr(0, dot), byte, enclosing, depth);
      if (!owner) return std::nullopt;
      return field_of(type_head(*owner), field, 0);
    }
    if (!is_plain_identifier(r)) return std::nullopt;
    if (r == "self") {
      if (!enclosing) return std::nullopt;
      return own_type(*enclosing);
    }
    if (is_capitalised(r)) return std::nullopt;
    if (const TypeBinding* b = nested().binding_at(byte, r)) return rust_variable_type(*b, enclosing);
    return std::nullopt;
  }

  // The declared return type of the Rust function `Type::name` where the tree defines it: its
  // head, `Self` read as the type, a Result's or an Option's value through `?`; a sequence
  // keeps its element. Where the tree does not define it: none, or the type itself when
  // `otherwise_type` (a constructor's convention).
  std::optional<std::string> rust_declared_result(std::string_view key, bool tried, bool otherwise_type = false) const {
    const std::size_t cut = key.rfind("::");
    if (cut == std::string_view::npos) return std::nullopt;
    const std::string_view type = key.substr(0, cut);
    const auto it = tables_.rust_results.find(std::string(key));
    if (it == tables_.rust_results.end()) {
      if (otherwise_type) return std::string(type);
      return std::nullopt;
    }
    std::string_view result = trim_white_space(it->second);
    if (result.empty() || result.starts_with("impl ")) return std::nullopt;
    if (tried) {
      for (std::string_view wrapper : {"Result<", "Option<", "io::Result<"}) {
        if (!result.starts_with(wrapper) || !result.ends_with('>')) continue;
        std::string_view inner = result.substr(wrapper.size(), result.size() - wrapper.size() - 1);
        std::int32_t level = 0;
        std::size_t end = inner.size();
        for (std::size_t i = 0; i < inner.size(); ++i) {
          if (inner[i] == '<' || inner[i] == '(') ++level;
          if (inner[i] == '>' || inner[i] == ')') --level;
          if (inner[i] == ',' && level == 0) {
            end = i;
            break;
          }
        }
        result = trim_white_space(inner.substr(0, end));
        break;
      }
    }
    std::string head = rust_declared_type(result);
    if (head == "Self" || head.starts_with("Self::")) return std::string(type);
    if (const std::size_t c = head.rfind("::"); c != std::string::npos && !rust_element_type(head)) head = head.substr(c + 2);
    if (head.empty()) return std::nullopt;
    if (!rust_element_type(head) && !is_plain_identifier(head)) return std::nullopt;
    return head;
  }

  // The type a Rust variable's binding gives: a declared type, a function's result, or an
  // element of a sequence (read where the binding stands).
  std::optional<std::string> rust_variable_type(const TypeBinding& b, std::optional<std::uint32_t> enclosing) {
    // What the binding's expression names, it names where the binding stands.
    const std::string_view t = b.type_name;
    if (t.empty()) return std::nullopt;  // a name's scope ended
    const std::uint32_t byte = b.position > 0 ? b.position - 1 : 0;
    if (t.starts_with(kRustResultMarker)) return rust_result(t);
    if (t.starts_with(kRustExpressionMarker)) {
      if (++element_depth_ > 8) return std::nullopt;
      std::string_view expression = t.substr(kRustExpressionMarker.size());
      const bool unwrapped = expression.starts_with('?');
      if (unwrapped) expression.remove_prefix(1);
      auto e = rust_expression_type(expression, byte, enclosing, 0, unwrapped);
      --element_depth_;
      return e;
    }
    if (t.starts_with(kRustElementMarker)) {
      if (++element_depth_ > 8) return std::nullopt;  // `let x = x[0]` chains end
      auto e = rust_element_of(t.substr(kRustElementMarker.size()), byte, enclosing);
      --element_depth_;
      return e;
    }
    return std::string(t);
  }

  // The element type of the sequence that `base` (a variable or a field chain) holds.
  std::optional<std::string> rust_element_of(std::string_view base, std::uint32_t byte, std::optional<std::uint32_t> enclosing) {
    std::optional<std::string> sequence = rust_expression_type(base, byte, enclosing, 0);
    if (!sequence) return std::nullopt;
    const auto element = rust_element_type(*sequence);
    if (!element || element->empty()) return std::nullopt;
    return std::string(*element);
  }

  // A C++ chain of members and calls (`doc.FirstChildElement("a")->NextSibling()`): the head's
  // declared type, then per step a field's declared type or a method's declared return type,
  // the bases searched too. None where a step is of no known type.
  std::optional<std::string> cpp_call_chain(std::string_view r, std::uint32_t byte, std::optional<std::uint32_t> enclosing) {
    r = trim_white_space(r);
    std::size_t i = 0;
    while (i < r.size() && (std::isalnum(static_cast<unsigned char>(r[i])) != 0 || r[i] == '_')) ++i;
    const std::string_view head = r.substr(0, i);
    if (head.empty()) return std::nullopt;
    std::string current;
    if (head == "this") {
      if (!enclosing) return std::nullopt;
      auto t = own_type(*enclosing);
      if (!t) return std::nullopt;
      current = std::move(*t);
    } else if (auto t = parameter_type(head, enclosing)) {
      current = *t;
    } else if (auto s = scoped().type_at(byte, head, enclosing)) {
      auto t = s->starts_with(kCppCallResultMarker) ? cpp_call_result(*s) : std::optional<std::string>(std::string(*s));
      if (!t) return std::nullopt;
      current = std::move(*t);
    } else if (enclosing && r.size() > i && r[i] == '(') {
      // A bare call of the caller's own method: GetDocument()->...
      auto own = own_type(*enclosing);
      if (!own) return std::nullopt;
      current = std::move(*own);
      i = 0;
    } else {
      return std::nullopt;
    }
    unsigned steps = 0;
    while (i < r.size()) {
      if (++steps > 16) return std::nullopt;
      // The member's name: after "." or "->", or the head itself when it is a bare call.
      if (r.compare(i, 2, "->") == 0) {
        i += 2;
      } else if (r[i] == '.') {
        i += 1;
      } else if (i != 0) {
        return std::nullopt;
      }
      while (i < r.size() && (r[i] == ' ' || r[i] == '\n' || r[i] == '\t')) ++i;
      const std::size_t name_at = i;
      while (i < r.size() && (std::isalnum(static_cast<unsigned char>(r[i])) != 0 || r[i] == '_')) ++i;
      const std::string_view name = r.substr(name_at, i - name_at);
      if (name.empty()) return std::nullopt;
      while (i < r.size() && (r[i] == ' ' || r[i] == '\n' || r[i] == '\t')) ++i;
      if (i < r.size() && r[i] == '(') {
        // Past the balanced argument list.
        std::int32_t depth = 0;
        std::size_t close = std::string_view::npos;
        for (std::size_t k = i; k < r.size(); ++k) {
          if (r[k] == '"') {
            for (++k; k < r.size() && r[k] != '"'; ++k) {
              if (r[k] == '\\') ++k;
            }
            continue;
          }
          if (r[k] == '(') ++depth;
          if (r[k] == ')' && --depth == 0) {
            close = k;
            break;
          }
        }
        if (close == std::string_view::npos) return std::nullopt;
        i = close + 1;
        auto t = method_result(current, name, 0);
        if (!t) return std::nullopt;
        current = std::move(*t);
      } else {
        auto t = field_of(current, name, 0);
        if (!t) return std::nullopt;
        current = std::move(*t);
      }
      while (i < r.size() && (r[i] == ' ' || r[i] == '\n' || r[i] == '\t')) ++i;
    }
    if (current.empty()) return std::nullopt;
    return current;
  }

  // The type of a C++ call argument the plugin named for a look-up: `this`; a name (a
  // parameter, a local, a data member of the caller's class: by its class, indirection
  // unknown); a call's result by the whole type its method declares (`doc.Error()` bool,
  // `XMLDocument::ErrorIDToName(e)` const char*, a class's `Slice(p, n)` Slice); a member chain
  // by its last member's class. None where nothing gives one.
  std::optional<std::string> cpp_argument_type(std::string_view expr, std::uint32_t byte,
                                               std::optional<std::uint32_t> enclosing) {
    expr = trim_white_space(expr);
    const auto unaliased = [&](std::optional<std::string> t) {
      if (t && t->starts_with(kCppCallResultMarker)) t = cpp_call_result(*t);
      if (t) {
        if (auto alias = lookup(tables_.cpp_aliases, *t)) t = std::string(*alias);
      }
      return t;
    };
    if (expr == "this") {
      if (!enclosing) return std::nullopt;
      auto own = own_type(*enclosing);
      if (!own) return std::nullopt;
      return *own + "*";
    }
    if (is_plain_identifier(expr)) {
      if (auto t = parameter_type(expr, enclosing)) return unaliased(std::string(*t));
      if (auto t = scoped().type_at(byte, expr, enclosing)) return unaliased(std::string(*t));
      if (enclosing) return unaliased(own_field_type(expr, *enclosing));
      return std::nullopt;
    }
    if (!expr.ends_with(')')) return unaliased(member_chain(expr, byte, enclosing));
    // A call: the callee and what it is called on, outside the call's own parentheses.
    std::int32_t depth = 0;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = expr.size(); i-- > 0;) {
      if (expr[i] == ')') ++depth;
      if (expr[i] == '(' && --depth == 0) {
        open = i;
        break;
      }
    }
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view callee_path = trim_white_space(expr.substr(0, open));
    std::size_t name_at = callee_path.size();
    while (name_at > 0 && (std::isalnum(static_cast<unsigned char>(callee_path[name_at - 1])) != 0 ||
                           callee_path[name_at - 1] == '_')) {
      --name_at;
    }
    const std::string_view name = callee_path.substr(name_at);
    std::string_view before = trim_white_space(callee_path.substr(0, name_at));
    if (name.empty()) return std::nullopt;
    const bool is_class = tables_.cpp_classes.contains(std::string(name));
    if (before.empty()) {
      // A class's constructor (`Slice(p, n)`) makes one of it; else a method of the caller's
      // class, called bare.
      if (is_class) return std::string(name);
      if (!enclosing) return std::nullopt;
      const auto own = own_type(*enclosing);
      return own ? method_result_text(*own, name, 0) : std::nullopt;
    }
    if (before.ends_with("::")) {
      // `Outer::method(..)`, a static method's result; `ns::Slice(..)`, a Slice.
      std::string_view owner = before.substr(0, before.size() - 2);
      owner = owner.substr(owner.rfind("::") == std::string_view::npos ? 0 : owner.rfind("::") + 2);
      if (tables_.cpp_classes.contains(std::string(owner))) {
        if (auto t = method_result_text(owner, name, 0)) return t;
      }
      if (is_class) return std::string(name);
      return std::nullopt;
    }
    std::string_view receiver;
    if (before.ends_with("->")) {
      receiver = before.substr(0, before.size() - 2);
    } else if (before.ends_with('.')) {
      receiver = before.substr(0, before.size() - 1);
    } else {
      return std::nullopt;
    }
    receiver = trim_white_space(receiver);
    std::optional<std::string> owner;
    if (receiver == "this") {
      if (enclosing) owner = own_type(*enclosing);
    } else if (is_plain_identifier(receiver)) {
      if (auto t = parameter_type(receiver, enclosing)) {
        owner = std::string(*t);
      } else if (auto b = scoped().type_at(byte, receiver, enclosing)) {
        owner = b->starts_with(kCppCallResultMarker) ? cpp_call_result(*b) : std::optional<std::string>(std::string(*b));
      } else if (enclosing) {
        owner = own_field_type(receiver, *enclosing);
      }
    } else {
      owner = member_chain(receiver, byte, enclosing);
    }
    owner = unaliased(std::move(owner));
    if (!owner || owner->empty()) return std::nullopt;
    return method_result_text(*owner, name, 0);
  }

  // The whole type a C++ method of `owner` or of a base of it declares it returns.
  std::optional<std::string> method_result_text(std::string_view owner, std::string_view method, unsigned depth) const {
    if (depth > 8 || tables_.cpp_result_texts.empty()) return std::nullopt;
    std::string key(type_head(owner));
    if (const std::size_t cut = key.rfind("::"); cut != std::string::npos) key = key.substr(cut + 2);
    const std::string simple = key;
    key += "::";
    key += method;
    if (const auto it = tables_.cpp_result_texts.find(key); it != tables_.cpp_result_texts.end()) {
      if (it->second.empty()) return std::nullopt;
      return it->second;
    }
    const auto bases = tables_.bases.find(simple);
    if (bases == tables_.bases.end()) return std::nullopt;
    for (const std::string& base : bases->second) {
      if (auto t = method_result_text(base, method, depth + 1)) return t;
    }
    return std::nullopt;
  }

  // The declared return type of a C++ method of `owner` or of a base of it.
  std::optional<std::string> method_result(std::string_view owner, std::string_view method, unsigned depth) const {
    if (depth > 8 || tables_.cpp_results.empty()) return std::nullopt;
    std::string key(type_head(owner));
    if (const std::size_t cut = key.rfind("::"); cut != std::string::npos) key = key.substr(cut + 2);
    const std::string simple = key;
    key += "::";
    key += method;
    if (const auto it = tables_.cpp_results.find(key); it != tables_.cpp_results.end()) {
      if (it->second.empty()) return std::nullopt;
      return it->second;
    }
    const auto bases = tables_.bases.find(simple);
    if (bases == tables_.bases.end()) return std::nullopt;
    for (const std::string& base : bases->second) {
      if (auto t = method_result(base, method, depth + 1)) return t;
    }
    return std::nullopt;
  }

  // A C++ `auto` variable initialised by a call of a name: that class, when the tree has it.
  std::optional<std::string> cpp_call_result(std::string_view marked) const {
    const std::string name(marked.substr(kCppCallResultMarker.size()));
    if (!tables_.cpp_classes.contains(name)) return std::nullopt;
    return name;
  }

  // Marks the result as a declared type.
  std::optional<std::string> declared(std::optional<std::string> type) {
    if (type && !type->empty()) declared_type_ = true;
    return type;
  }

  // The owner type of the enclosing callable, from its qualified name.
  std::optional<std::string> own_type(std::uint32_t enclosing) const {
    const auto owner = qualifier_of(record_.callables[enclosing].qualified_name);
    if (!owner) return std::nullopt;
    std::string t(type_head(*owner));
    if (t.empty()) return std::nullopt;
    return t;
  }

  // The declared type of the field `name` of the enclosing method's class or of its bases.
  std::optional<std::string> own_field_type(std::string_view name, std::uint32_t enclosing) const {
    if (tables_.field_types.empty()) return std::nullopt;
    const std::optional<std::string> owner = own_type(enclosing);
    if (!owner) return std::nullopt;
    return field_of(*owner, name, 0);
  }

  // The field's type on `owner` or, through the bases the tables know, on an ancestor.
  std::optional<std::string> field_of(std::string_view owner, std::string_view name, unsigned depth) const {
    if (depth > 8) return std::nullopt;
    if (const auto* fields = map_get_by_name(tables_.field_types, owner)) {
      if (const std::string* t = map_get_by_name(*fields, name)) return *t;
    }
    const auto bases = tables_.bases.find(std::string(owner));
    if (bases == tables_.bases.end()) return std::nullopt;
    for (const std::string& base : bases->second) {
      if (auto t = field_of(base, name, depth + 1)) return t;
    }
    return std::nullopt;
  }

  // ---- Go: the type of a receiver expression ----

  // A Go function literal sees the variables and parameters of the functions around it:
  // the innermost callable around the site that declares the name (a binding in it at or
  // before the site, or a parameter) is the one whose declaration holds. None declares it:
  // the enclosing callable, whose look-up goes on to the file's.
  std::optional<std::uint32_t> go_scope_of(std::string_view name, std::uint32_t byte,
                                           std::optional<std::uint32_t> enclosing) {
    for (std::optional<std::uint32_t> e = enclosing; e; e = outer_callable(*e)) {
      if (scoped().local_binding_at(byte, name, *e) != nullptr || parameter_type(name, e)) return e;
    }
    return enclosing;
  }
  std::optional<std::uint32_t> outer_callable(std::uint32_t callable) {
    if (!containers_) containers_ = containing_callables(record_.callables);
    return (*containers_)[callable];
  }

  // Swift: the type of a variable passed as an argument is the one its declaration gives it:
  // a parameter of the function around the call, a constant or variable declared there
  // before the call, else one of the file (a property).
  std::optional<std::string> swift_argument_type(std::string_view name, std::uint32_t byte,
                                                 std::optional<std::uint32_t> enclosing) {
    const ExtractedCallable* around = enclosing ? &record_.callables[*enclosing] : nullptr;
    if (around != nullptr) {
      if (const auto type = swift_parameter_type(around->signature, name)) return std::string(*type);
    }
    if (!swift_bindings_) {
      swift_bindings_.emplace();
      for (const TypeBinding& b : record_.type_bindings) (*swift_bindings_)[b.variable].push_back(&b);
      for (auto& [variable, list] : *swift_bindings_) {
        std::stable_sort(list.begin(), list.end(),
                         [](const TypeBinding* a, const TypeBinding* b) { return a->position < b->position; });
      }
    }
    const auto found = swift_bindings_->find(name);
    if (found == swift_bindings_->end()) return std::nullopt;
    const std::vector<const TypeBinding*>& list = found->second;
    // The last declaration before the call inside the function around it.
    const auto after = std::upper_bound(list.begin(), list.end(), byte,
                                        [](std::uint32_t at, const TypeBinding* b) { return at < b->position; });
    if (after != list.begin() && around != nullptr && (*std::prev(after))->position >= around->start_byte) {
      return (*std::prev(after))->type_name;
    }
    return owned(lookup(variable_map_, name));
  }

  // A Go method value (`r.run` handed on) carries its operand's text as its string hint: it
  // becomes the operand's named type, or stays an import's name (`pkg.F`); any other operand
  // is dropped, and the reference is found by its name alone.
  void type_go_method_values(const std::vector<std::optional<std::uint32_t>>& enclosing) {
    for (std::size_t i = 0; i < record_.calls.size(); ++i) {
      CallSite& site = record_.calls[i];
      if (site.receiver != kValueRefMarker || site.string_hint.empty()) continue;
      const std::string operand(site.string_hint.view());
      const std::optional<std::uint32_t> scope = go_scope_of(operand, site.byte, enclosing[i]);
      if (is_go_import_name(operand) && !scoped().binding_at(site.byte, operand, scope) &&
          !parameter_type(operand, scope)) {
        continue;
      }
      std::optional<std::string> type = go_receiver(operand, site.byte, enclosing[i]);
      site.string_hint = type ? SparseText(std::move(*type)) : SparseText();
    }
  }

  // The named type of a Go receiver: a variable (its binding or parameter), a field chain
  // (`c.fd.pfd`), a type assertion (`x.(*T)`) or an element (`xs[i]`, `s.byName[k]`). None
  // when a piece is of no known type, or when the value is a container (it has no method).
  std::optional<std::string> go_receiver(std::string_view r, std::uint32_t byte, std::optional<std::uint32_t> enclosing) {
    std::optional<std::string> type = go_expression(r, byte, enclosing, 0);
    if (!type || type->empty() || type->starts_with(kGoContainerMarker)) return std::nullopt;
    return type;
  }

  // The type text of a Go expression at `byte`: a named type, or a container's text behind
  // its marker.
  std::optional<std::string> go_expression(std::string_view r, std::uint32_t byte, std::optional<std::uint32_t> enclosing,
                                           unsigned depth) {
    if (++depth > kGoDepth) return std::nullopt;
    r = trim_white_space(r);
    // `(x)`, `&x`, `*x`: the value's own type (a method set holds both T's and *T's).
    if (r.starts_with('(') && r.ends_with(')') && matching_open(r, '(', ')') == 0) {
      return go_expression(r.substr(1, r.size() - 2), byte, enclosing, depth);
    }
    if (r.starts_with('&') || r.starts_with('*')) return go_expression(r.substr(1), byte, enclosing, depth);
    if (r.ends_with('}')) {
      // A composite literal, `T{...}`, `pkg.T{...}`, `T[A]{...}`: a value of T.
      const std::size_t open = matching_open(r, '{', '}');
      if (open == std::string_view::npos || open == 0) return std::nullopt;
      const std::string_view type = trim_white_space(r.substr(0, open));
      if (is_go_container_type(type)) return std::string(kGoContainerMarker) + std::string(type);
      return owned(go_type_head(type));
    }
    if (r.ends_with(')')) {
      // x.(*T): the asserted type; f(...) and x.f(...): the result type every declaration of
      // the name agrees on.
      const std::size_t open = matching_open(r, '(', ')');
      if (open == std::string_view::npos || open == 0) return std::nullopt;
      if (r[open - 1] == '.') return owned(go_type_head(r.substr(open + 1, r.size() - open - 2)));
      return go_call_result(r.substr(0, open), byte, enclosing, depth);
    }
    if (r.ends_with(']')) {
      const std::size_t open = matching_open(r, '[', ']');
      if (open == std::string_view::npos || open == 0) return std::nullopt;
      const std::optional<std::string> container = go_expression(r.substr(0, open), byte, enclosing, depth);
      if (!container) return std::nullopt;
      return go_element(*container, false);
    }
    const std::size_t dot = r.rfind('.');
    if (dot == std::string_view::npos) {
      if (!is_plain_identifier(r)) return std::nullopt;
      return go_variable(r, byte, enclosing, depth);
    }
    const std::string_view piece = trim_white_space(r.substr(dot + 1));
    if (!is_plain_identifier(piece)) return std::nullopt;
    const std::optional<std::string> owner = go_expression(r.substr(0, dot), byte, enclosing, depth);
    if (!owner || owner->starts_with(kGoContainerMarker)) return std::nullopt;
    return go_field(*owner, piece);
  }

  // Whether a Go type text names a type of another package by the file's import name for it
  // (`http.Request`), or a value reached through one (`http.Request.Header`).
  bool go_imported_type(std::string_view type) {
    const std::size_t dot = type.find('.');
    return dot != std::string_view::npos && is_go_import_name(type.substr(0, dot));
  }

  // Whether the tree declares a type of this name with fields, embedded types or methods.
  bool go_tree_type(std::string_view name) const { return tables_.go_type_names.contains(std::string(name)); }

  // The type of a field of a named Go type, its embedded fields' included. A field of a type
  // of another package that the tree does not declare is outside the tree too: its text is
  // the type's followed by the field (`http.Request.Header`), which names no method of the
  // tree and keeps the import name in front.
  std::optional<std::string> go_field(std::string_view type, std::string_view piece) {
    go_field_failed_.clear();
    return go_field(type, piece, 0);
  }
  std::optional<std::string> go_field(std::string_view type, std::string_view piece, unsigned depth) {
    if (depth > kGoDepth) return std::nullopt;
    const std::string_view name = type.substr(type.rfind('.') + 1);
    if (go_imported_type(type) && (type.find('.') != type.rfind('.') || !go_tree_type(name))) {
      return std::string(type) + "." + std::string(piece);
    }
    // What follows reads the name alone, and a search ends at its first find: so a name
    // searched in vain from some depth is searched in vain from there or deeper (less depth
    // to spend), and is not searched again. The structs of a name share their embedded
    // types, and names come back (`Reader` embedding `io.Reader`): every branch was searched
    // again down to the depth's bound, many times over.
    if (const auto failed = go_field_failed_.find(name); failed != go_field_failed_.end() && failed->second <= depth) {
      return std::nullopt;
    }
    std::optional<std::string> found = go_field_of_name(name, piece, depth);
    if (!found) {
      const auto [it, added] = go_field_failed_.try_emplace(name, depth);
      if (!added) it->second = std::min(it->second, depth);
    }
    return found;
  }
  std::optional<std::string> go_field_of_name(std::string_view name, std::string_view piece, unsigned depth) {
    // The caller's package's struct of the name first: a type written without a package is
    // most often the package's own.
    for (const std::string& key : {go_struct_key(go_dir_of(record_.path), name), std::string(name)}) {
      const auto owner = tables_.go_fields.find(key);
      if (owner == tables_.go_fields.end()) continue;
      if (const auto field = owner->second.find(std::string(piece)); field != owner->second.end()) return field->second;
    }
    const auto it = tables_.go_embedded.find(std::string(name));
    if (it == tables_.go_embedded.end()) return std::nullopt;
    count_steps(it->second.size());
    // An embedded field is named by its type's name (`sd.Dialer`).
    for (const std::string& base : it->second) {
      if (std::string_view(base).substr(base.rfind('.') + 1) == piece) return base;
    }
    for (const std::string& base : it->second) {
      if (auto found = go_field(base, piece, depth + 1)) return found;
    }
    return std::nullopt;
  }

  // The type a Go name has at `byte`: its binding there (a marker worked out), else its
  // parameter's declared type.
  std::optional<std::string> go_variable(std::string_view name, std::uint32_t byte, std::optional<std::uint32_t> enclosing,
                                         unsigned depth) {
    if (++depth > kGoDepth) return std::nullopt;
    enclosing = go_scope_of(name, byte, enclosing);
    const TypeBinding* b = scoped().binding_at(byte, name, enclosing);
    if (b == nullptr) {
      if (auto t = parameter_type(name, enclosing)) return std::string(*t);
      return go_package_var(name, depth);
    }
    const std::string_view t = b->type_name;
    if (b->position == 0) return std::nullopt;
    if (t.starts_with(kGoScopeEndMarker)) {
      // Out of a nested scope: the type the name had before the declaration.
      std::uint32_t start = 0;
      for (const char c : t.substr(kGoScopeEndMarker.size())) start = start * 10 + static_cast<std::uint32_t>(c - '0');
      if (start == 0) return std::nullopt;
      return go_variable(name, start - 1, enclosing, depth);
    }
    if (t.starts_with(kGoAliasMarker)) {
      // The type an expression had just before the binding.
      if (t.size() == kGoAliasMarker.size()) return std::nullopt;
      return go_expression(t.substr(kGoAliasMarker.size()), b->position - 1, enclosing, depth);
    }
    if (t.starts_with(kGoResultMarker)) return go_call_result(t.substr(kGoResultMarker.size()), b->position - 1, enclosing, depth);
    if (t.starts_with(kGoElementMarker) || t.starts_with(kGoKeyMarker)) {
      const std::optional<std::string> container = go_expression(t.substr(1), b->position - 1, enclosing, depth);
      if (!container) return std::nullopt;
      return go_element(*container, t.starts_with(kGoKeyMarker));
    }
    return go_result_or_type(t);
  }

  // What ranging over a container gives: its element (a map's value), or with `key` a map's
  // key or a channel's element. A nested container keeps its marker.
  static std::optional<std::string> go_element(std::string_view container, bool key) {
    if (!container.starts_with(kGoContainerMarker)) return std::nullopt;
    std::string_view t = trim_white_space(container.substr(kGoContainerMarker.size()));
    std::string_view element;
    if (t.starts_with('[')) {
      if (key) return std::nullopt;  // an index
      const std::size_t close = matching_close(t, 0);
      if (close == std::string_view::npos) return std::nullopt;
      element = t.substr(close + 1);
    } else if (t.starts_with("map[")) {
      const std::size_t close = matching_close(t, 3);
      if (close == std::string_view::npos) return std::nullopt;
      element = key ? t.substr(4, close - 4) : t.substr(close + 1);
    } else {
      if (!key) return std::nullopt;  // a channel gives one value
      if (t.starts_with("<-")) t.remove_prefix(2);
      t = trim_white_space(t.substr(4));  // "chan"
      if (t.starts_with("<-")) t.remove_prefix(2);
      element = t;
    }
    element = trim_white_space(element);
    if (is_go_container_type(element)) return std::string(kGoContainerMarker) + std::string(element);
    return owned(go_type_head(element));
  }

  // The bracket `open` that the text's last byte (a `close`) closes.
  static std::size_t matching_open(std::string_view text, char open, char close) {
    std::int32_t depth = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
      if (text[i] == close) ++depth;
      if (text[i] == open && --depth == 0) return i;
    }
    return std::string_view::npos;
  }

  // The ']' that closes the '[' at `at`.
  static std::size_t matching_close(std::string_view text, std::size_t at) {
    std::int32_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      if (text[i] == '[') ++depth;
      if (text[i] == ']' && --depth == 0) return i;
    }
    return std::string_view::npos;
  }

  static constexpr unsigned kGoDepth = 16;

  // Whether the file imports a package under this name.
  bool is_go_import_name(std::string_view name) {
    if (!go_scope_) go_scope_.emplace(go_file_scope(record_));
    return go_scope_->import_named(name) != nullptr;
  }

  // A variable another file of the package declares.
  std::optional<std::string> go_package_var(std::string_view name, unsigned depth) {
    if (tables_.go_package_vars.empty()) return std::nullopt;
    const auto it = tables_.go_package_vars.find(go_package_var_key(go_dir_of(record_.path), go_package_of(record_), name));
    if (it == tables_.go_package_vars.end()) return std::nullopt;
    const std::string_view t = it->second;
    if (t.starts_with(kGoResultMarker)) return go_call_result(t.substr(kGoResultMarker.size()), 0, std::nullopt, depth);
    return it->second;
  }

  // The named type of a call's first result, `callee` being the called name with its
  // receiver (`r.open`, `open`): the result of the receiver type's method when its
  // declarations agree, else the one every declaration of the name agrees on. A bare
  // constructor-style name whose result is unknown (`NewT`, `newT`) names T.
  std::optional<std::string> go_call_result(std::string_view callee, std::uint32_t byte,
                                            std::optional<std::uint32_t> enclosing, unsigned depth) {
    // A chain written over several lines (`RouteHeaders().\n\tRoute(...)`) has white space
    // around its dots.
    callee = trim_white_space(callee);
    const std::size_t dot = callee.rfind('.');
    const std::string_view name = trim_white_space(dot == std::string_view::npos ? callee : callee.substr(dot + 1));
    if (!is_plain_identifier(name)) return std::nullopt;
    if (dot != std::string_view::npos) {
      const std::string_view receiver = trim_white_space(callee.substr(0, dot));
      const std::optional<std::string> owner = go_expression(receiver, byte, enclosing, depth);
      if (owner && !owner->starts_with(kGoContainerMarker) && go_imported_type(*owner) &&
          (owner->find('.') != owner->rfind('.') || !go_tree_type(std::string_view(*owner).substr(owner->rfind('.') + 1)))) {
        // A method of a type outside the tree gives a value outside it.
        return *owner + "." + std::string(name);
      }
      if (owner && !owner->starts_with(kGoContainerMarker)) {
        const std::string_view type = std::string_view(*owner).substr(owner->rfind('.') + 1);
        std::string key(type);
        key += '.';
        key += name;
        if (const auto it = tables_.go_results.find(key); it != tables_.go_results.end()) return it->second;
      } else if (!owner && is_go_import_name(receiver)) {
        // pkg.F(): a function of that package. One the tree does not declare (`json.NewDecoder`)
        // gives a value outside the tree, named after the call (`json.NewDecoder`), which
        // names no method of the tree and keeps the import name in front.
        const auto it = tables_.go_results.find(go_package_function_key(receiver, name));
        if (it == tables_.go_results.end()) return std::string(receiver) + "." + std::string(name);
        return it->second;
      }
    }
    if (const auto it = tables_.go_results.find(std::string(name)); it != tables_.go_results.end()) return it->second;
    if (dot == std::string_view::npos && name.size() > 3 && (name.starts_with("New") || name.starts_with("new")) &&
        is_capitalised(name.substr(3))) {
      return std::string(name.substr(3));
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
    // a.b()->c(): a chain with calls in it is read step by step, each call by its method's
    // declared return type.
    if (r.find('(') != std::string_view::npos) return cpp_call_chain(r, byte, enclosing);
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
      if (s->starts_with(kCppCallResultMarker)) {
        auto t = cpp_call_result(*s);
        if (!t) return std::nullopt;
        current = std::move(*t);
      } else {
        current = *s;
      }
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
      } else if (rules_.receivers_named_after_types && site.receiver != type) {
        record_.hinted_calls.push_back({site.callee, site.byte, site.receiver, declared_.contains(site.byte)});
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
  std::optional<GoFileScope> go_scope_;    // the Go file's imports, read on first use
  std::optional<std::vector<std::optional<std::uint32_t>>> containers_;  // the callable around each
  std::optional<NestedBindings> nested_;
  std::optional<PythonBindings> python_;
  // Swift: the type bindings of each variable, in position order (`swift_argument_type`).
  std::optional<std::unordered_map<std::string_view, std::vector<const TypeBinding*>>> swift_bindings_;
  bool declared_type_ = false;              // the last inference read a declared type
  unsigned element_depth_ = 0;               // nesting of element look-ups
  std::vector<std::size_t> declared_sites_;  // the sites whose receiver became a declared type
  PositionedMap param_map_;
  PositionedMap self_map_;
  std::unordered_map<std::string_view, std::string_view> variable_map_;
  std::unordered_set<std::uint32_t> declared_;  // the sites whose receiver a declared type names
  // The names one Go field search found nothing under, each with the least depth it was
  // searched from (the texts are the tables' own, or the caller's, which outlives the search).
  std::unordered_map<std::string_view, unsigned> go_field_failed_;
  std::optional<CallableNesting> nesting_;
  std::uint64_t callables_read_ = 0;
  std::vector<std::optional<std::uint32_t>> member_around_;  // by callable: the member method around it
  std::vector<std::optional<std::uint32_t>> typed_around_;   // by callable: the one with typed parameters around it
};

}  // namespace

void resolve_type_hints_in_file(FileExtraction& record, const TypeHintTables& tables) {
  FileHints(record, tables).run();
  flush_steps();
}

void resolve_type_hints_in_file(FileExtraction& record, const TypeHintTables& tables, std::uint64_t& callables_read) {
  FileHints hints(record, tables);
  hints.run();
  callables_read += hints.callables_read();
}

std::optional<std::string_view> scoped_binding_type(const FileExtraction& record, std::uint32_t byte,
                                                    std::string_view name) {
  return ScopedBindings(record).type_at(byte, name, enclosing_callable(record.callables, byte));
}

}  // namespace qov
