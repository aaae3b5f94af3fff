#include "resolve/fanout.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/byte_scan.hpp"
#include "core/work_count.hpp"
#include "core/unicode.hpp"
#include "resolve/argument_counts.hpp"
#include "resolve/keyword_parameters.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/names.hpp"
#include "resolve/overloads.hpp"
#include "resolve/parameter_lists.hpp"
#include "resolve/qualified_lookup.hpp"
#include "resolve/scala_scope.hpp"
#include "resolve/type_hints.hpp"
#include "resolve/via_bases.hpp"

namespace qov {
namespace {

using Ids = std::optional<std::vector<CallableId>>;

// Only these name the enclosing object here; `this` is an ordinary receiver.
constexpr std::array<std::string_view, 3> kSelfReceivers = {"self", "Self", "cls"};

bool is_self_receiver(std::string_view text) {
  return std::find(kSelfReceivers.begin(), kSelfReceivers.end(), text) != kSelfReceivers.end();
}

// A text's head, up to its first ":" or ".", and the rest from that separator on.
std::pair<std::string_view, std::string_view> head_and_rest(std::string_view text) {
  const std::size_t at = first_byte_of(text, ":.");
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at)};
}

std::int32_t first_code_point(std::string_view text) {
  if (text.empty()) return -1;
  std::size_t pos = 0;
  return decode_utf8(text, pos);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The parts joined, in one buffer per thread that the next call overwrites: a lookup key
// lives only for its lookup, so the keys of a site's many lookups allocate nothing.
std::string_view cat(std::initializer_list<std::string_view> parts) {
  thread_local std::string buffer;
  buffer.clear();
  for (std::string_view p : parts) buffer += p;
  return buffer;
}

std::string_view last_double_colon_segment(std::string_view text) {
  const std::size_t at = text.rfind("::");
  return at == std::string_view::npos ? text : text.substr(at + 2);
}

bool non_empty(const std::vector<CallableId>* ids) { return ids != nullptr && !ids->empty(); }

bool is_upper_ascii(char c) { return c >= 'A' && c <= 'Z'; }

class Fanout {
 public:
  Fanout(const FanoutContext& ctx, const CallSite& site, std::optional<std::string_view> enclosing_name,
         SameNamedEntry& same_named, std::optional<CallableId> caller = std::nullopt)
      : ctx_(ctx), x_(ctx.index), site_(site), callee_(site.callee), enclosing_(enclosing_name), caller_(caller),
        named_(same_named) {}

  FanoutOutcome run() {
    if (ctx_.rules.descriptor) {
      out_.targets = descriptor();
    } else if (ctx_.go != nullptr) {
      out_.targets = site_.receiver.empty() ? go_bare() : go_qualified();
    } else {
      out_.targets = site_.receiver.empty() ? bare() : qualified();
      // Whatever strategy found the targets, a call reaches only the overloads that take
      // its arguments.
      if (out_.targets && overloads_) {
        *out_.targets = by_overloads(std::move(*out_.targets));
        if (out_.targets->empty()) out_.targets.reset();
      }
      if (out_.targets && ctx_.rules.kotlin_scopes && enclosing_) keep_member_extensions_in_scope(*out_.targets);
      // Rust: `T::from(x)` runs the `impl From<A> for T` whose A is x's type.
      if (out_.targets && ctx_.rules.rust_paths && out_.targets->size() >= 2 && !site_.argument_types.empty()) {
        *out_.targets = by_from_impls(std::move(*out_.targets));
      }
      out_.decided = typed_ && out_.targets && out_.targets->size() == 1;
    }
    return std::move(out_);
  }

 private:
  // ---- Lookups ----

  Ids lookup(std::string_view name) const {
    if (const auto id = lookup_qualified_name(x_, ctx_.language, name)) return std::vector<CallableId>{*id};
    return std::nullopt;
  }
  // For keys joined with "::": none is found where no name holds one.
  Ids lookup_joined(std::string_view name) const {
    if (!ctx_.double_colon_names) return std::nullopt;
    return lookup(name);
  }
  bool stdlib(std::string_view name) const {
    const NameViewSet* names = stdlib_names_for_language(ctx_.language);
    return names != nullptr && names->contains(name);
  }
  const std::vector<CallableId>* same_named() const { return named_.ids(); }
  const std::vector<CallableId>* methods_of(std::string_view owner, std::string_view method) const {
    return map_get_by_name_triple(x_.methods_by_owner, ctx_.language, owner, method);
  }
  Ids via_bases(std::string_view type, std::string_view method) const {
    return xfile_via_bases(ctx_.language, type, method, x_.methods_by_owner, x_.bases_by_type);
  }
  bool visible(CallableId id) const {
    return candidate_visible(*x_.graph, id, ctx_.file, enclosing_, ctx_.table.imported_names);
  }
  std::vector<CallableId> only_visible(const std::vector<CallableId>& ids) const {
    std::vector<CallableId> kept;
    for (CallableId id : ids) {
      if (visible(id)) kept.push_back(id);
    }
    return kept;
  }

  const CallableNode* node_of(CallableId id) const { return x_.graph->callables.find(id); }
  bool is_member(CallableId id) const {
    const CallableNode* node = node_of(id);
    return node != nullptr && node->kind != CallableKind::Function && node->kind != CallableKind::Closure;
  }
  // A method declared static: the word among the modifiers before its parameter list.
  bool is_static_method(CallableId id) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr) return false;
    std::string_view sig = node->signature_hint;
    // Annotations come first, some with arguments in parentheses of their own.
    while (sig.starts_with('@')) {
      std::size_t at = 1;
      while (at < sig.size() && (std::isalnum(static_cast<unsigned char>(sig[at])) != 0 || sig[at] == '_' || sig[at] == '.')) ++at;
      if (at < sig.size() && sig[at] == '(') {
        const std::size_t close = sig.find(')', at);
        at = close == std::string_view::npos ? sig.size() : close + 1;
      }
      sig = trim_white_space(sig.substr(at));
    }
    const std::string_view head = sig.substr(0, sig.find('('));
    for (std::size_t at = head.find("static"); at != std::string_view::npos; at = head.find("static", at + 1)) {
      const bool starts = at == 0 || head[at - 1] == ' ';
      const bool ends = at + 6 < head.size() && head[at + 6] == ' ';
      if (starts && ends) return true;
    }
    return false;
  }

  // The classes around the caller, innermost first: each segment of its qualified name
  // before the callable's own (package segments name no class and find nothing).
  std::vector<std::string_view> enclosing_types() const {
    std::vector<std::string_view> types;
    if (!enclosing_) return types;
    const std::optional<std::string_view> owner = qualifier_of(*enclosing_);
    if (!owner) return types;
    std::string_view rest = *owner;
    while (!rest.empty()) {
      const std::size_t at = rest.rfind('.');
      types.push_back(at == std::string_view::npos ? rest : rest.substr(at + 1));
      if (at == std::string_view::npos) break;
      rest = rest.substr(0, at);
    }
    return types;
  }

  // Whether the callable is defined in the file of module `m`: `m.js`, `m.ts` and the like,
  // or `m/index.js`.
  bool in_module_file(CallableId id, std::string_view m) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr || m.empty()) return false;
    const FileRecord* file = x_.graph->files.find(node->file);
    if (file == nullptr) return false;
    std::string_view path = file->path;
    path = path.substr(0, path.rfind('.'));
    if (path.ends_with("/index")) path.remove_suffix(6);
    const std::size_t slash = path.rfind('/');
    return (slash == std::string_view::npos ? path : path.substr(slash + 1)) == m;
  }

  // JavaScript: a function declared inside another callable of its file (a nested
  // `function next() {}`, a named function expression passed or returned there): a local
  // name, which no call on an object reaches.
  bool is_local_function(CallableId id) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr || node->kind != CallableKind::Function) return false;
    const std::string_view sig = node->signature_hint;
    if (!sig.starts_with("function") && !sig.starts_with("async function")) return false;
    const auto facts = x_.js_callable_facts.find(id);
    return facts != x_.js_callable_facts.end() && facts->second.nested;
  }

  // How the code names a JavaScript callable (`js_naming` of its extraction record); none
  // when no record of its file has its span and name.
  std::optional<std::uint8_t> js_naming_of(CallableId id) const {
    const auto facts = x_.js_callable_facts.find(id);
    if (facts == x_.js_callable_facts.end() || !facts->second.known) return std::nullopt;
    return facts->second.naming;
  }

  // JavaScript: whether a call on an object of unknown type, `q`, may reach the callable. A
  // declared function, or a variable holding one, is named by its binding and is no member
  // of anything: only a module file named as the receiver hands its top-level ones out
  // (`utils.isObject`). What a test file defines is called from its own file, or imported.
  bool member_of_object(CallableId id, std::string_view q) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr) return true;
    if (const FileRecord* target = x_.graph->files.find(node->file); target != nullptr && target->test_role) {
      if (node->file != ctx_.file) return false;
    }
    const std::optional<std::uint8_t> naming = js_naming_of(id);
    if (!naming || *naming != kJsNamedByBinding) return true;
    if (qualifier_of(node->qualified_name)) return false;  // local to a callable or a class
    std::string_view head = q.substr(0, q.find('.'));
    head = trim_leading_underscores(head);
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    const FileRecord* file = x_.graph->files.find(node->file);
    if (file == nullptr || head.empty()) return false;
    std::string_view module = file->path;
    module = module.substr(0, module.rfind('.'));
    if (module.ends_with("/index")) module.remove_suffix(6);
    module = module.substr(module.rfind('/') == std::string_view::npos ? 0 : module.rfind('/') + 1);
    return module.size() == head.size() &&
           std::equal(module.begin(), module.end(), head.begin(), [&](char a, char b) { return lower(a) == lower(b); });
  }

  // JavaScript and TypeScript: a class and the classes of the tree it derives from, itself
  // first, each once (generic arguments and namespace paths dropped).
  std::vector<std::string_view> js_ancestry(std::string_view type) const {
    std::vector<std::string_view> out{type};
    for (std::size_t i = 0; i < out.size() && out.size() < 64; ++i) {
      const auto* bases = map_get_by_name_pair(x_.bases_by_type, ctx_.language, out[i]);
      if (bases == nullptr) continue;
      for (std::string_view b : *bases) {
        b = b.substr(0, b.find('<'));
        b = trim_white_space(b.substr(b.rfind('.') == std::string_view::npos ? 0 : b.rfind('.') + 1));
        // Swift: only the tree's own types. NSObject and the framework's protocols, which
        // classes of every kind name, make no family.
        if (ctx_.rules.bare_calls_own_family && !x_.method_owner_types.contains(TextPairView{ctx_.language, b})) continue;
        if (!b.empty() && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
      }
    }
    return out;
  }

  // JavaScript and TypeScript: whether callables of one name are one method of one family of
  // classes: every one a method, their classes sharing an ancestor in the tree (one of them,
  // as a rule: the base whose method the others override).
  bool one_class_family(const std::vector<CallableId>& ids) const {
    std::vector<std::vector<std::string_view>> lines;
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      if (node == nullptr || !is_member(id)) return false;
      std::optional<std::string_view> owner = owner_type_of(node->qualified_name);
      if (!owner || owner->empty()) return false;
      owner = owner->substr(owner->rfind('.') == std::string_view::npos ? 0 : owner->rfind('.') + 1);
      lines.push_back(js_ancestry(*owner));
    }
    for (std::string_view t : lines.front()) {
      const bool shared = std::all_of(lines.begin() + 1, lines.end(), [&](const std::vector<std::string_view>& l) {
        return std::find(l.begin(), l.end(), t) != l.end();
      });
      if (shared) return true;
    }
    return false;
  }

  // Python: the function `m.n` names by the path of its module when no callable bears that
  // qualified name: `x.util.f` is the module-level `f` of a file x/util.py (or
  // x/util/__init__.py) of the tree, whose qualified names lack the directories above it
  // when they hold no "__init__.py" (a namespace package). None when no such file defines it.
  std::optional<CallableId> python_by_path(std::string_view target) const {
    const std::size_t dot = target.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view module = target.substr(0, dot);
    const std::string_view name = target.substr(dot + 1);
    if (module.starts_with('.')) return std::nullopt;
    std::string path(module);
    std::replace(path.begin(), path.end(), '.', '/');
    const std::string_view last = module.substr(module.rfind('.') == std::string_view::npos ? 0 : module.rfind('.') + 1);
    for (const bool package : {false, true}) {
      const std::string file_name = package ? std::string("__init__.py") : std::string(last) + ".py";
      const std::string suffix = package ? path + "/__init__.py" : path + ".py";
      const auto* files = map_get_by_name(x_.files_by_name, file_name);
      if (files == nullptr) continue;
      for (const FileExtraction* f : *files) {
        const std::string_view p = f->path;
        if (f->language != ctx_.language || !p.ends_with(suffix) ||
            (p.size() != suffix.size() && p[p.size() - suffix.size() - 1] != '/')) {
          continue;
        }
        const std::string_view stem = package ? std::string_view("__init__") : last;
        for (const ExtractedCallable& c : f->callables) {
          const std::optional<std::string_view> owner = c.name == name ? qualifier_of(c.qualified_name) : std::nullopt;
          if (!owner || (*owner != stem && !owner->ends_with("." + std::string(stem)))) continue;
          const std::size_t entry = x_.callable_by_span.index_of(SpanKey{f->file, c.start_byte, c.end_byte});
          if (entry != decltype(x_.callable_by_span)::kNone) return x_.callable_by_span.entry_at(entry).second;
        }
      }
    }
    return std::nullopt;
  }

  // Whether every target is a module path the plugin left relative (one that names nothing
  // of the tree).
  static bool all_relative(const std::vector<std::string_view>& targets) {
    return !targets.empty() &&
           std::all_of(targets.begin(), targets.end(), [](std::string_view t) { return t.starts_with('.'); });
  }

  // A method of a class defined inside a callable of another file than the caller's.
  bool in_local_class(CallableId id) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr || node->file == ctx_.file) return false;
    const std::optional<std::string_view> owner = qualifier_of(node->qualified_name);
    const std::optional<std::string_view> around = owner ? qualifier_of(*owner) : std::nullopt;
    return around && map_get_by_name_pair(x_.callable_by_qualified_name, ctx_.language, *around) != nullptr;
  }

  // A Python function that is no method: of the function kind (an asynchronous method is
  // one too) without `self` or `cls` first among its parameters.
  bool is_python_plain_function(CallableId id) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr || node->kind != CallableKind::Function) return false;
    const std::string_view sig = node->signature_hint;
    const std::size_t open = sig.find('(');
    if (open == std::string_view::npos) return false;
    std::string_view first = sig.substr(open + 1);
    first = trim_white_space(first.substr(0, first_byte_of(first, ",):=")));
    return first != "self" && first != "cls";
  }

  // JavaScript: of the candidates of a call on `q`, those of a class named as the receiver
  // (`option` and `versionOption` for Option, `this._router` for Router) or of a module file
  // named so (`router/index.js`), compared without case and leading underscores; all of them
  // when none is, or when the receiver is no plain name or member chain.
  std::vector<CallableId> named_after_receiver(std::string_view q, std::vector<CallableId> ids) const {
    if (ids.size() < 2) return ids;
    std::string_view name = q.substr(q.rfind('.') == std::string_view::npos ? 0 : q.rfind('.') + 1);
    name = trim_leading_underscores(name);
    if (name.empty() || !is_plain_identifier(name) || contains(q, "(") || contains(q, "[")) return ids;
    const auto same = [&](std::string_view text) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      return text.size() == name.size() &&
             std::equal(text.begin(), text.end(), name.begin(), [&](char a, char b) { return lower(a) == lower(b); });
    };
    std::vector<CallableId> kept;
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      if (node == nullptr) continue;
      const std::optional<std::string_view> owner = owner_type_of(node->qualified_name);
      const FileRecord* file = x_.graph->files.find(node->file);
      std::string_view module;
      if (file != nullptr) {
        module = file->path;
        module = module.substr(0, module.rfind('.'));
        if (module.ends_with("/index")) module.remove_suffix(6);
        module = module.substr(module.rfind('/') == std::string_view::npos ? 0 : module.rfind('/') + 1);
      }
      // `versionOption` names an Option as `option` does: the class name ends the receiver's
      // at a word boundary of its camel case.
      const bool suffix = owner && owner->size() < name.size() && name.ends_with(*owner) && is_upper_ascii(owner->front());
      if ((owner && same(*owner)) || suffix || same(module)) kept.push_back(id);
    }
    return kept.empty() ? ids : kept;
  }

  // Of several `from` functions, those of the conversion impls that take the call's argument
  // (resolve/overloads.hpp); a candidate not in the graph stays.
  std::vector<CallableId> by_from_impls(std::vector<CallableId> ids) const {
    std::vector<std::string_view> names;
    names.reserve(ids.size());
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      names.push_back(node == nullptr ? std::string_view{} : std::string_view(node->qualified_name));
    }
    std::vector<CallableId> kept;
    for (const std::size_t i : choose_from_impls(names, site_)) kept.push_back(ids[i]);
    return kept;
  }

  // The candidates the call can reach by their parameter lists and its arguments
  // (resolve/overloads.hpp); possibly none. Unchanged where the language has no lists.
  std::vector<CallableId> by_overloads(std::vector<CallableId> ids) const {
    if (!overloads_ || ids.empty()) return ids;
    std::vector<OverloadCandidate> views;
    views.reserve(ids.size());
    std::vector<std::size_t> unknown;  // not in the graph: kept
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const CallableNode* node = node_of(ids[i]);
      if (node == nullptr) {
        views.push_back({callee_, {}});
        unknown.push_back(i);
      } else {
        views.push_back({node->simple_name, node->signature_hint});
      }
    }
    const DerivesFrom derives = [this](std::string_view derived, std::string_view base) {
      if (derives_from(derived, base)) return 1;
      // Both types of the program, whose base lists say all there is: no.
      const auto known = [&](std::string_view t) {
        return x_.method_owner_types.contains(TextPairView{ctx_.language, t}) &&
               map_get_by_name_pair(x_.bases_by_type, ctx_.language, t) != nullptr;
      };
      return known(derived) && x_.method_owner_types.contains(TextPairView{ctx_.language, base}) ? -1 : 0;
    };
    std::vector<CallableId> kept;
    for (std::size_t i : choose_overloads(ctx_.language, views, site_, std::nullopt, &derives)) kept.push_back(ids[i]);
    for (std::size_t i : unknown) {
      if (std::find(kept.begin(), kept.end(), ids[i]) == kept.end()) kept.push_back(ids[i]);
    }
    return kept;
  }

  // Whether the callables all bear one qualified name (the overloads of one method).
  bool one_overload_set(const std::vector<CallableId>& ids) const {
    const CallableNode* first = ids.empty() ? nullptr : node_of(ids.front());
    return first != nullptr && std::all_of(ids.begin(), ids.end(), [&](CallableId id) {
             const CallableNode* node = node_of(id);
             return node != nullptr && node->qualified_name == first->qualified_name;
           });
  }

  // Kotlin: an extension declared inside a class is in reach only in that class's scope (the
  // classes around the caller, their bases and subclasses), never from an unrelated class.
  void keep_member_extensions_in_scope(std::vector<CallableId>& ids) const {
    if (ids.size() < 2) return;
    const std::vector<std::string_view> around = kotlin_enclosing_classes(*enclosing_);
    std::erase_if(ids, [&](CallableId id) {
      const CallableNode* node = node_of(id);
      if (node == nullptr || !kotlin_extension_receiver(node->signature_hint, node->simple_name)) return false;
      const std::vector<std::string_view> declaring = kotlin_enclosing_classes(node->qualified_name);
      if (declaring.empty()) return false;  // a top-level extension
      const std::string_view owner = declaring.back();
      return std::none_of(around.begin(), around.end(), [&](std::string_view mine) {
        return mine == owner || derives_from(mine, owner) || derives_from(owner, mine);
      });
    });
  }

  // Whether the program's base lists lead from type `derived` to `base`, eight levels at most.
  bool derives_from(std::string_view derived, std::string_view base) const {
    std::vector<std::string_view> level{derived};
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
      std::vector<std::string_view> next;
      for (std::string_view t : level) {
        const auto* bases = map_get_by_name_pair(x_.bases_by_type, ctx_.language, t);
        if (bases == nullptr) continue;
        for (std::string_view b : *bases) {
          std::string_view head = type_head(b);
          head = head.substr(head.rfind('.') == std::string_view::npos ? 0 : head.rfind('.') + 1);
          if (head == base) return true;
          next.push_back(head);
        }
      }
      level = std::move(next);
    }
    return false;
  }

  // C#: of methods of the types that share a type name, those of the types the name can mean
  // where the call is: a type of the caller's namespace or of one around it, or of a
  // namespace the file imports by `using`; for a qualified name, the type it names in full.
  // None when no such type is in the tree: the name is another's, outside it.
  std::vector<CallableId> of_type_in_namespace_reach(const std::vector<CallableId>& ids, std::string_view q) const {
    std::vector<CallableId> kept;
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      if (node == nullptr) {
        kept.push_back(id);
        continue;
      }
      const auto split = split_qualified_name(node->qualified_name);
      if (!split) continue;
      const std::string_view path = split->first;  // the owner type, in full
      if (q.find('.') != std::string_view::npos) {
        if (path == q || (path.ends_with(q) && path[path.size() - q.size() - 1] == '.')) kept.push_back(id);
        continue;
      }
      const std::size_t dot = path.rfind('.');
      const std::string_view scope = dot == std::string_view::npos ? std::string_view{} : path.substr(0, dot);
      bool around = scope.empty() || (enclosing_ && enclosing_->size() > scope.size() &&
                                      enclosing_->starts_with(scope) && (*enclosing_)[scope.size()] == '.');
      bool imported = false;
      bool system = false;
      for (const ImportFact& fact : ctx_.imports) {
        if (fact.kind != "using") continue;
        system = system || (fact.alias.empty() && (fact.target == "System" || fact.target.starts_with("System.")));
        // `using A.B;` brings A.B's types; `using T = A.B.T;` names one.
        if (!fact.alias.empty() && fact.alias == q && fact.target == path) {
          imported = around = true;  // an alias names the type outright
        } else if (fact.alias.empty() && fact.target == scope) {
          imported = true;
        }
      }
      // A type a `using` brings that has a standard type's name, in a file that also uses
      // System: the name is ambiguous there, so a build that compiles the file has no such
      // type of the tree in it (a stand-in declared for another configuration).
      if (!around && imported && system && stdlib(q)) continue;
      if (around || imported) kept.push_back(id);
    }
    return kept;
  }

  // Of several candidates, those whose parameter lists take the call's arguments; all of
  // them when none does (the language's own narrowing follows).
  std::vector<CallableId> by_argument_count(std::vector<CallableId> ids) const {
    if (ids.size() < 2) return ids;
    std::vector<CallableId> kept = by_overloads(ids);
    return kept.empty() ? ids : kept;
  }

  // An imported name stands for every callable of the qualified name it imports: a
  // header's `Slice` for each of the class's constructors, a function for each of its
  // overloads. The look-up by qualified name gives one of them; the same-named callables of
  // that name are the rest, for the overload choice to take from.
  std::vector<CallableId> with_overload_sets(std::vector<CallableId> found) const {
    // Each once, in the order the imports give them.
    std::vector<CallableId> unique;
    for (CallableId id : found) {
      if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
    }
    found = std::move(unique);
    const auto* named = same_named();
    if (!overloads_ || named == nullptr || named->size() < 2) return found;
    std::vector<std::string_view> names;
    for (CallableId id : found) {
      if (const CallableNode* node = node_of(id)) names.push_back(node->qualified_name);
    }
    for (CallableId id : *named) {
      const CallableNode* node = node_of(id);
      if (node == nullptr || std::find(names.begin(), names.end(), node->qualified_name) == names.end()) continue;
      if (std::find(found.begin(), found.end(), id) == found.end()) found.push_back(id);
    }
    return found;
  }

  // The members of the overload set a qualified look-up found one of (the callables of its
  // owner that share its qualified name) that take the call's arguments.
  std::vector<CallableId> overloads_of(std::vector<CallableId> hit) {
    const bool by_labels = ctx_.rules.overloads_by_labels && !site_.string_hint.empty();
    if ((!by_labels && !overloads_) || hit.size() != 1) return hit;
    const CallableNode* found = node_of(hit.front());
    if (found == nullptr) return hit;
    const std::optional<std::string_view> owner = owner_type_of(found->qualified_name);
    const auto* members = owner ? methods_of(*owner, callee_) : nullptr;
    if (members == nullptr) return hit;
    std::vector<CallableId> set;
    for (CallableId id : *members) {
      const CallableNode* node = node_of(id);
      if (node != nullptr && node->qualified_name == found->qualified_name) set.push_back(id);
    }
    typed_ = true;
    if (set.size() < 2) return hit;
    // Swift: the members whose labels the call writes (the pass keeps them all when none).
    if (by_labels) return set;
    std::vector<CallableId> kept = by_argument_count(std::move(set));
    // Past the cap one member stands for them, as the look-up's own one did: that one when
    // it takes the arguments. A guess, which the overloads did not decide.
    if (kept.size() > x_.fanout_cap) {
      typed_ = false;
      const bool takes = std::find(kept.begin(), kept.end(), hit.front()) != kept.end();
      return std::vector<CallableId>{takes ? hit.front() : kept.front()};
    }
    return kept;
  }

  // Java, Kotlin: of methods of several types that share a simple name, those of the type
  // the file imports by that name or by its package, else those of a type of the caller's
  // package or around the caller; all of them when neither picks any.
  std::vector<CallableId> of_type_in_reach(const std::vector<CallableId>& ids) const {
    if (!ctx_.rules.types_by_import || ids.size() < 2) return ids;
    const auto owner_path = [&](CallableId id) -> std::string_view {
      const CallableNode* node = node_of(id);
      if (node == nullptr) return {};
      const auto split = split_qualified_name(node->qualified_name);
      return split ? split->first : std::string_view{};
    };
    const auto keep = [&](auto pick) {
      std::vector<CallableId> kept;
      for (CallableId id : ids) {
        if (const std::string_view path = owner_path(id); !path.empty() && pick(path)) kept.push_back(id);
      }
      return kept;
    };
    const ImportTable& table = ctx_.table;
    std::vector<CallableId> kept = keep([&](std::string_view path) {
      const std::size_t dot = path.rfind('.');
      const std::string_view simple = dot == std::string_view::npos ? path : path.substr(dot + 1);
      const std::string_view package = dot == std::string_view::npos ? std::string_view{} : path.substr(0, dot);
      if (const auto* targets = map_get_by_name(table.imported_names, simple)) {
        if (std::find(targets->begin(), targets->end(), path) != targets->end()) return true;
      }
      return std::find(table.whole_module_imports.begin(), table.whole_module_imports.end(), package) !=
             table.whole_module_imports.end();
    });
    if (!kept.empty()) return kept;
    if (enclosing_) {
      kept = keep([&](std::string_view path) {
        const std::size_t dot = path.rfind('.');
        if (dot == std::string_view::npos) return false;
        const std::string_view around = path.substr(0, dot + 1);
        return enclosing_->starts_with(around);
      });
      if (!kept.empty()) return kept;
    }
    return ids;
  }

  // Whether the callable may be what module `m` hands out: defined in its file, and no
  // function declared inside another callable there (`return function query() {}`).
  bool module_member(CallableId id, std::string_view m) const {
    if (!in_module_file(id, m)) return false;
    return !ctx_.rules.member_calls_skip_local_functions || !is_local_function(id);
  }

  // `parent::m()`: `m` on the bases of the caller's own class.
  Ids on_own_bases() {
    if (!enclosing_) return std::nullopt;
    const std::optional<std::string_view> owner = owner_type_of(*enclosing_);
    if (!owner || owner->empty()) return std::nullopt;
    Ids hit = via_bases(*owner, callee_);
    typed_ = hit.has_value();
    return hit;
  }

  // Java: keeps of `ids` the methods a bare call can name: those of a class around the
  // caller, those they inherit, and those of a class whose members the file imports
  // (`import static a.B.*`).
  std::vector<CallableId> in_java_scope(std::vector<CallableId> ids) const {
    if (ids.empty()) return ids;
    std::vector<CallableId> inherited;
    const std::vector<std::string_view> types = enclosing_types();
    for (std::string_view type : types) {
      if (Ids hit = via_bases(type, callee_)) inherited.insert(inherited.end(), hit->begin(), hit->end());
    }
    const auto* wildcard = map_get_by_name(ctx_.table.imported_names, "*");
    std::erase_if(ids, [&](CallableId id) {
      if (std::find(inherited.begin(), inherited.end(), id) != inherited.end()) return false;
      const CallableNode* node = node_of(id);
      if (node == nullptr) return true;
      const std::optional<std::string_view> owner = owner_type_of(node->qualified_name);
      if (owner && std::find(types.begin(), types.end(), *owner) != types.end()) return false;
      const std::optional<std::string_view> path = qualifier_of(node->qualified_name);
      if (!path || wildcard == nullptr) return true;
      return std::none_of(wildcard->begin(), wildcard->end(), [&](std::string_view target) {
        return target.size() == path->size() + 4 && target.starts_with(*path) && target.ends_with(".*.*");
      });
    });
    return ids;
  }

  // A label of another file that the file declares global (`.globl name`), which other files
  // link to; any other label is its own file's.
  bool declared_global(CallableId id) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr || node->file == ctx_.file) return false;
    const auto file = x_.file_by_id.find(node->file);
    if (file == x_.file_by_id.end()) return false;
    const std::vector<ImportFact>& facts = file->second->imports;
    return std::any_of(facts.begin(), facts.end(),
                       [&](const ImportFact& f) { return f.kind == "global" && f.target == node->simple_name; });
  }

  // ---- PHP: class names through namespaces ----

  // The namespace a file declares at `byte` (its last namespace declaration before it); empty
  // for the global one.
  static std::string_view namespace_at(const FileExtraction& file, std::uint32_t byte) {
    std::string_view ns;
    for (const ImportFact& f : file.imports) {
      if (f.kind == "package" && f.byte <= byte) ns = f.target;
    }
    return ns;
  }

  // The full name of a class as written in the caller's file: `\A\X` as it stands, a name
  // whose first segment a use declaration imports (under its alias, `use A\X as Y`) through
  // that import, any other in the file's namespace. `imported` tells whether a use declaration
  // decided it.
  std::string full_class_name(std::string_view written, bool* imported = nullptr) const {
    if (written.starts_with('\\')) return std::string(written.substr(1));
    const auto own = x_.file_by_id.find(ctx_.file);
    if (own == x_.file_by_id.end()) return std::string(written);
    const std::string_view first = written.substr(0, written.find('\\'));
    for (const ImportFact& f : own->second->imports) {
      if (f.kind != "use") continue;
      const std::string_view target = f.target;
      const std::size_t slash = target.rfind('\\');
      const std::string_view name = !f.alias.empty() ? std::string_view(f.alias)
                                    : slash == std::string_view::npos ? target : target.substr(slash + 1);
      if (name != first) continue;
      if (imported != nullptr) *imported = true;
      return std::string(target) + std::string(written.substr(first.size()));
    }
    const std::string_view ns = namespace_at(*own->second, site_.byte);
    if (ns.empty()) return std::string(written);
    return std::string(ns) + "\\" + std::string(written);
  }

  // Whether the class that owns a callable has the full name `full`.
  bool has_full_class_name(CallableId id, std::string_view full) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr) return false;
    const std::optional<std::string_view> owner = owner_type_of(node->qualified_name);
    const auto file = x_.file_by_id.find(node->file);
    if (!owner || file == x_.file_by_id.end()) return false;
    const std::string_view ns = namespace_at(*file->second, node->start_byte);
    if (ns.empty()) return full == *owner;
    return full.size() == ns.size() + 1 + owner->size() && full.starts_with(ns) && full[ns.size()] == '\\' &&
           full.ends_with(*owner);
  }

  // The methods named `method` of the class written `written`: those of the class of its full
  // name, or the ones it inherits when the tree defines that name with none of its own;
  // nothing when every class of its simple name lives in another namespace.
  Ids namespaced_class(std::string_view written, std::string_view method) {
    bool imported = false;
    const std::string full = full_class_name(written, &imported);
    // The class's own name, which an alias of a use declaration does not spell.
    const std::size_t slash = full.rfind('\\');
    const std::string_view simple = slash == std::string::npos ? std::string_view(full) : std::string_view(full).substr(slash + 1);
    if (simple.empty()) return std::nullopt;
    const auto* ids = methods_of(simple, method);
    if (!non_empty(ids)) {
      if (Ids hit = via_bases(simple, method)) return hit;
      if (method == ctx_.rules.constructor_name && x_.method_owner_types.contains(TextPairView{ctx_.language, simple})) {
        out_.class_without_init = true;
      }
      return std::nullopt;
    }
    std::vector<CallableId> kept;
    for (CallableId id : *ids) {
      if (has_full_class_name(id, full)) kept.push_back(id);
    }
    // A bare name no class of the namespace answers: a class of the global namespace, which
    // code loaded without namespaces of its own still reaches that way.
    if (kept.empty() && written == simple && !imported) {
      for (CallableId id : *ids) {
        if (has_full_class_name(id, simple)) kept.push_back(id);
      }
    }
    if (kept.empty()) return std::nullopt;
    out_.by_type = true;
    return kept;
  }

  // ---- Ruby: calls on self and constant receivers ----

  // Of the candidates of a call on a variable, those of a class or module whose path has a
  // segment the variable's name spells or abbreviates (`request`, `req` for Rack::Request and
  // the modules inside it; `session_hash` for SessionHash); all of them when none has.
  std::vector<CallableId> named_after_receiver_path(std::string_view q, std::vector<CallableId> ids) const {
    if (ids.size() < 2) return ids;
    while (q.starts_with('@')) q.remove_prefix(1);
    if (!is_plain_identifier(q)) return ids;
    std::string name;
    for (char c : q) {
      if (c != '_') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name.size() < 3) return ids;
    const auto spells = [&](std::string_view segment) {
      if (segment.size() < name.size()) return false;
      for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(segment[i])) != name[i]) return false;
      }
      return true;
    };
    std::vector<CallableId> kept;
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      std::optional<std::string_view> path = node == nullptr ? std::nullopt : owner_path(node->qualified_name);
      while (path && !path->empty()) {
        const std::size_t at = path->rfind("::");
        if (spells(at == std::string_view::npos ? *path : path->substr(at + 2))) {
          kept.push_back(id);
          break;
        }
        path = at == std::string_view::npos ? std::string_view{} : path->substr(0, at);
      }
    }
    return kept.empty() ? ids : kept;
  }

  // The path of the class or module a callable belongs to (`Rack::Response::Helpers` of
  // `Rack::Response::Helpers::append`); none at the top level.
  static std::optional<std::string_view> owner_path(std::string_view qualified_name) {
    const auto split = split_qualified_name(qualified_name);
    if (!split) return std::nullopt;
    return split->first;
  }

  static std::string_view last_segment(std::string_view path) { return last_double_colon_segment(path); }

  // Whether `base`, written in the class at `holder`, names the class or module at `target`:
  // the path ends with what is written, and what comes before it is a scope around the holder
  // (the constant is looked up from the holder outwards), so `include Helpers` inside
  // `Rack::Request` names `Rack::Request::Helpers`, never `Rack::Response::Helpers`.
  static bool names_by_scope(std::string_view holder, std::string_view base, std::string_view target) {
    while (base.starts_with("::")) base.remove_prefix(2);
    if (base.empty()) return false;
    if (target == base) return true;
    if (target.size() <= base.size() + 2 || !target.ends_with(base)) return false;
    const std::string_view scope = target.substr(0, target.size() - base.size());
    if (!scope.ends_with("::")) return false;
    const std::string_view around = scope.substr(0, scope.size() - 2);
    return holder == around || (holder.size() > around.size() && holder.starts_with(around) &&
                                holder.substr(around.size()).starts_with("::"));
  }

  // Whether the class or module at `from` has the one at `to` among its ancestors: a base it
  // names directly (read by scope), or a base of a base by name.
  bool descends(std::string_view from, std::string_view to) const {
    const auto* bases = map_get_by_name_pair(x_.bases_by_type, ctx_.language, last_segment(from));
    if (bases == nullptr) return false;
    for (std::string_view b : *bases) {
      if (names_by_scope(from, b, to)) return true;
    }
    const std::string_view name = last_segment(to);
    std::vector<std::string_view> seen;
    std::vector<std::string_view> level;
    for (std::string_view b : *bases) level.push_back(last_segment(b));
    for (int depth = 2; depth <= kBaseWalkLevels && !level.empty(); ++depth) {
      std::vector<std::string_view> next;
      for (std::string_view t : level) {
        if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        seen.push_back(t);
        const auto* up = map_get_by_name_pair(x_.bases_by_type, ctx_.language, t);
        if (up == nullptr) continue;
        for (std::string_view b : *up) {
          if (last_segment(b) == t) continue;
          if (last_segment(b) == name) return true;
          next.push_back(last_segment(b));
        }
      }
      level = std::move(next);
    }
    return false;
  }

  // Whether a class around one of two modules mixes in both (`Rack::Request` including its
  // Env and Helpers): a method of one calls the other's on the same object.
  bool mixed_in_together(std::string_view a, std::string_view b) const {
    for (std::string_view inner : {a, b}) {
      const auto split = split_qualified_name(inner);
      if (split && descends(split->first, a) && descends(split->first, b)) return true;
    }
    return false;
  }

  // Ruby: of `ids`, the methods whose parameter lists take the call's argument count (one
  // whose list cannot be read takes any); all of them when the count is unknown.
  std::vector<CallableId> taking_argument_count(std::vector<CallableId> ids) const {
    if (!ctx_.rules.methods_by_argument_count || !site_.arity) return ids;
    std::erase_if(ids, [&](CallableId id) {
      const CallableNode* node = node_of(id);
      return node != nullptr && !ruby_takes_argument_count(node->signature_hint, node->simple_name, *site_.arity);
    });
    return ids;
  }

  // A call on the caller's own object: the methods of its class or module, of their
  // ancestors, of the classes that include the module or derive from the class (self may be
  // one of them), else a top-level definition. Never a same-named method of an unrelated
  // class, nor one that cannot take the call's arguments.
  Ids on_self(bool new_instance = false) {
    const auto* named = same_named();
    if (!non_empty(named)) return std::nullopt;
    std::vector<CallableId> ids = taking_argument_count(*named);
    // On an instance `new` just made, no class method (`def self.translate`) runs.
    if (new_instance) {
      std::erase_if(ids, [&](CallableId id) {
        const CallableNode* node = node_of(id);
        return node != nullptr && node->signature_hint.starts_with("def self.");
      });
    }
    if (ids.empty() || ids.size() > x_.fanout_cap) return std::nullopt;
    const std::optional<std::string_view> own = enclosing_ ? owner_path(*enclosing_) : std::nullopt;
    std::vector<CallableId> related;
    std::vector<CallableId> top_level;
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      if (node == nullptr) continue;
      const std::optional<std::string_view> path = owner_path(node->qualified_name);
      if (!path) {
        top_level.push_back(id);
      } else if (own && (*path == *own || descends(*own, *path) || descends(*path, *own) ||
                         mixed_in_together(*own, *path))) {
        related.push_back(id);
      }
    }
    if (!related.empty()) {
      out_.by_type = true;
      return related;
    }
    if (!top_level.empty()) return top_level;
    return std::nullopt;
  }

  // A receiver that is a constant (`Helper`, `Thor::Arguments`, `::Thin::Server`): the methods
  // of the class it names, looked up from the caller's scope outwards (`Request` inside
  // `Rack::Auth::Digest::MD5` is `Rack::Auth::Digest::Request`), none other of the last
  // segment's name: a constant that names no class of the tree is outside it. Of several
  // definitions of one name, those of the files the caller requires.
  Ids constant_receiver(std::string_view q) {
    const bool rooted = q.starts_with("::");
    while (q.starts_with("::")) q.remove_prefix(2);
    const std::string_view name = last_segment(q);
    const auto* ids = methods_of(name, callee_);
    if (!non_empty(ids)) {
      if (q != name) return std::nullopt;
      return type_receiver(q);
    }
    const std::string_view own = enclosing_ ? owner_path(*enclosing_).value_or(std::string_view{}) : std::string_view{};
    std::vector<CallableId> kept;
    for (CallableId id : *ids) {
      const CallableNode* node = node_of(id);
      const std::optional<std::string_view> path = node == nullptr ? std::nullopt : owner_path(node->qualified_name);
      if (path && (*path == q || (!rooted && names_by_scope(own, q, *path)))) kept.push_back(id);
    }
    kept = taking_argument_count(std::move(kept));
    if (kept.empty()) return std::nullopt;
    if (kept.size() >= 2) kept = required_first(std::move(kept));
    out_.by_type = true;
    return kept;
  }

  // Of candidates in several files, those in a file the caller loads (`require_relative
  // 'lib/helper'`, `require 'rack/request'`); all of them when it loads none of theirs.
  std::vector<CallableId> required_first(std::vector<CallableId> ids) const {
    const auto own = x_.file_by_id.find(ctx_.file);
    if (own == x_.file_by_id.end()) return ids;
    std::vector<std::string_view> loads;
    for (const ImportFact& f : own->second->imports) {
      if (f.kind != "require") continue;
      std::string_view t = f.target;
      while (t.starts_with("./") || t.starts_with("../")) t.remove_prefix(t.find('/') + 1);
      if (t.ends_with(".rb")) t.remove_suffix(3);
      if (!t.empty()) loads.push_back(t);
    }
    if (loads.empty()) return ids;
    std::vector<CallableId> kept;
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      const FileRecord* file = node == nullptr ? nullptr : x_.graph->files.find(node->file);
      if (file == nullptr) continue;
      std::string_view path = file->path;
      if (path.ends_with(".rb")) path.remove_suffix(3);
      const bool loaded = std::any_of(loads.begin(), loads.end(), [&](std::string_view t) {
        return path == t || (path.size() > t.size() && path.ends_with(t) && path[path.size() - t.size() - 1] == '/');
      });
      if (loaded) kept.push_back(id);
    }
    return kept.empty() ? ids : kept;
  }

  // The candidates a bare call can reach by name alone, where the language narrows them:
  // functions only (PHP), or what Java's scopes allow, or Kotlin's top-level functions (the
  // members in reach were looked for first).
  std::vector<CallableId> in_bare_scope(std::vector<CallableId> ids) const {
    if (ctx_.rules.bare_calls_name_functions) std::erase_if(ids, [&](CallableId id) { return is_member(id); });
    // JavaScript: a bare name is a binding, never a method or a function set on a member.
    if (ctx_.rules.imports_bind_names) {
      std::erase_if(ids, [&](CallableId id) {
        if (is_member(id)) return true;
        const std::optional<std::uint8_t> naming = js_naming_of(id);
        return naming && *naming == kJsNamedAsMember;
      });
    }
    if (ctx_.rules.bare_calls_own_class) ids = in_java_scope(std::move(ids));
    if (ctx_.rules.kotlin_scopes) std::erase_if(ids, [&](CallableId id) { return !kotlin_top_level(id); });
    if (ctx_.rules.bare_calls_own_family) ids = in_own_family(std::move(ids));
    // Scala: a top-level definition, or a member of an object the file imports (the members
    // of the caller's own scopes were looked for first).
    if (ctx_.rules.scala_scopes) {
      const std::vector<ScalaImportedObject> objects = scala_objects();
      std::erase_if(ids, [&](CallableId id) {
        const CallableNode* node = node_of(id);
        if (node == nullptr) return true;
        const std::optional<std::string_view> owner = owner_type_of(node->qualified_name);
        return owner && !owner->empty() && !scala_imports_member(objects, *owner, node->simple_name);
      });
    }
    return ids;
  }

  // Swift: of `ids`, what a bare call in the caller's method can run: a free function, or a
  // member of the caller's type, of a type it derives from or conforms to, or of a type that
  // derives from it (an override). A member of any other type is not on self: the call runs
  // what a base outside the tree provides (`animatedImageFrame(at:)` of SDAnimatedImage in a
  // subclass of it, not WebPCoder's). Unchanged for a caller outside every type.
  std::vector<CallableId> in_own_family(std::vector<CallableId> ids) const {
    const std::optional<std::string_view> own_path = enclosing_ ? owner_type_of(*enclosing_) : std::nullopt;
    if (!own_path || own_path->empty()) return ids;
    const std::string_view own = after_last_byte_of(*own_path, ".");
    std::erase_if(ids, [&](CallableId id) {
      const CallableNode* node = node_of(id);
      const std::optional<std::string_view> path = node == nullptr ? std::nullopt : owner_type_of(node->qualified_name);
      if (!path || path->empty()) return false;
      const std::string_view owner = after_last_byte_of(*path, ".");
      return owner != own && !derives_from(own, owner) && !derives_from(owner, own);
    });
    return ids;
  }

  // ---- Scala's scopes ----

  std::vector<ScalaImportedObject> scala_objects() const {
    const auto file = x_.file_by_id.find(ctx_.file);
    if (file == x_.file_by_id.end()) return {};
    return scala_imported_objects(file->second->imports);
  }

  // The type the caller belongs to (an object's key ends in `$`); empty at the top level.
  std::string_view scala_caller_key() const {
    const ScalaTypes& t = x_.scala;
    if (caller_) {
      if (const auto it = t.owner_of.find(*caller_); it != t.owner_of.end()) return it->second;
    }
    if (!enclosing_) return {};
    const std::size_t at = enclosing_->rfind("::");
    if (at == std::string_view::npos) return {};
    const std::string_view path = enclosing_->substr(0, at);
    if (const auto it = t.keys.find(path); it != t.keys.end()) return *it;
    if (const auto it = t.keys.find(std::string_view(cat({path, "$"}))); it != t.keys.end()) return *it;
    return {};
  }

  // The types whose members a bare call of the caller names, innermost first: the caller's
  // own, then each class or object around it.
  std::vector<std::string_view> scala_caller_keys() const {
    const ScalaTypes& t = x_.scala;
    std::vector<std::string_view> keys;
    std::string_view own = scala_caller_key();
    if (own.empty()) return keys;
    keys.push_back(own);
    std::string_view path = own.ends_with('$') ? own.substr(0, own.size() - 1) : own;
    for (std::size_t at = path.rfind("::"); at != std::string_view::npos; at = path.rfind("::")) {
      path = path.substr(0, at);
      for (const std::string_view key : {path, std::string_view(cat({path, "$"}))}) {
        if (const auto it = t.keys.find(key); it != t.keys.end()) keys.push_back(*it);
      }
    }
    return keys;
  }

  // Of methods a Scala type decided, those that take the call's arguments; none past the
  // fan-out cap, as in the file itself.
  Ids scala_decided(std::vector<CallableId> found) {
    std::vector<CallableId> kept = by_argument_count(std::move(found));
    if (kept.size() > x_.fanout_cap) {
      out_.candidate_count = static_cast<std::uint32_t>(kept.size());
      return std::vector<CallableId>{};
    }
    out_.by_type = true;
    return kept;
  }

  // The members of the innermost class, object or trait around the caller that has one of
  // the name, its own or its bases'. An empty list: found, but past the cap or without a body.
  Ids scala_own_members() {
    for (const std::string_view key : scala_caller_keys()) {
      const std::string_view one[] = {key};
      bool declared = false;
      if (Ids found = scala_members(x_.scala, one, callee_, false, &declared)) return scala_decided(std::move(*found));
      // A member the type declares with no body (abstract, a val): the call is that member,
      // which runs what a subclass defines or applies the value.
      if (declared) return std::vector<CallableId>{};
    }
    return std::nullopt;
  }

  // A call on a value of type `q`, or on the object `q` names (`Ior$`): that type's methods or
  // its bases'; nothing of the tree when the tree declares no such type or none of its types
  // has the method (a case class's `copy`, which the compiler writes).
  Ids scala_typed(std::string_view q) {
    const std::vector<std::string_view> keys = scala_type_keys(x_.scala, q, scala_caller_key());
    if (keys.empty()) return std::nullopt;
    Ids found = scala_members(x_.scala, keys, callee_);
    if (!found) return std::nullopt;
    Ids kept = scala_decided(std::move(*found));
    if (!kept || kept->empty()) return std::nullopt;
    return kept;
  }

  // `super.m()`: the bases of the caller's own type.
  Ids scala_super() {
    const std::string_view own = scala_caller_key();
    if (own.empty()) return std::nullopt;
    const std::string_view one[] = {own};
    Ids found = scala_members(x_.scala, one, callee_, true);
    if (!found) return std::nullopt;
    Ids kept = scala_decided(std::move(*found));
    if (!kept || kept->empty()) return std::nullopt;
    return kept;
  }

  // An import's path as a Scala qualified name: its object and the objects around it,
  // without the packages (`a.b.Outer.Inner` is Outer::Inner); empty for a package.
  static std::string scala_object_path(std::string_view path) {
    std::string out;
    while (!path.empty()) {
      const std::size_t dot = path.find('.');
      const std::string_view segment = path.substr(0, dot);
      path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
      if (out.empty() && !is_upper_case(first_code_point(segment))) continue;
      if (!out.empty()) out += "::";
      out += segment;
    }
    return out;
  }

  // ---- Kotlin's scopes ----

  // Whether a Kotlin callable is declared at the top level of its file: its qualifier is its
  // package (lower-case segments, as Kotlin names packages) or nothing; a class callable
  // (its constructor) counts, as a call of the class constructs it.
  bool kotlin_top_level(CallableId id) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr) return false;
    const std::optional<std::string_view> owner = owner_type_of(node->qualified_name);
    return !owner || owner->empty() || !is_upper_case(first_code_point(*owner));
  }

  // The package a qualified name of a callable lies in: its qualifier without the classes.
  static std::string_view kotlin_package_of(std::string_view qualified_name) {
    const auto split = split_qualified_name(qualified_name);
    std::string_view rest = split ? split->first : std::string_view{};
    while (!rest.empty()) {
      const std::size_t dot = rest.rfind('.');
      const std::string_view last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
      if (!is_upper_case(first_code_point(last))) break;
      rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(0, dot);
    }
    return rest;
  }

  // The types whose members a bare call of the caller names: its classes, innermost first,
  // and the receiver type when the caller is an extension function.
  std::vector<std::string_view> kotlin_own_types() const {
    std::vector<std::string_view> types = enclosing_types();
    std::erase_if(types, [](std::string_view t) { return !is_upper_case(first_code_point(t)); });
    if (enclosing_) {
      if (const auto id = lookup_qualified_name(x_, ctx_.language, *enclosing_)) {
        if (const CallableNode* node = node_of(*id)) {
          if (const auto receiver = kotlin_extension_receiver(node->signature_hint, node->simple_name)) {
            types.insert(types.begin(), *receiver);
          }
          if (node->kind == CallableKind::Constructor) types.insert(types.begin(), node->simple_name);
        }
      }
    }
    return types;
  }

  // Of `ids`, the members of the caller's own types and those their bases provide.
  std::vector<CallableId> kotlin_own_members(const std::vector<CallableId>& ids) const {
    std::vector<CallableId> kept;
    for (const std::string_view type : kotlin_own_types()) {
      const auto* own = methods_of(type, callee_);
      Ids inherited = non_empty(own) ? Ids(*own) : via_bases(type, callee_);
      if (!inherited) continue;
      for (CallableId id : *inherited) {
        if (std::find(ids.begin(), ids.end(), id) != ids.end() && std::find(kept.begin(), kept.end(), id) == kept.end()) {
          kept.push_back(id);
        }
      }
      if (!kept.empty()) break;  // the innermost class that has one
    }
    return kept;
  }

  // Of `ids`, the top-level functions of the caller's package.
  std::vector<CallableId> kotlin_package_functions(const std::vector<CallableId>& ids) const {
    std::vector<CallableId> kept;
    if (!enclosing_) return kept;
    const std::string_view package = kotlin_package_of(*enclosing_);
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      if (node != nullptr && kotlin_top_level(id) && kotlin_package_of(node->qualified_name) == package) kept.push_back(id);
    }
    return kept;
  }

  // ---- Step 0: interface descriptors ----

  Ids descriptor() const {
    const auto* ids = same_named();
    if (ids == nullptr || ids->empty() || ids->size() > kDescriptorCandidateLimit) return std::nullopt;
    return *ids;
  }

  // ---- Qualified calls ----

  Ids qualified() {
    const ImportTable& table = ctx_.table;
    // Q1: an import alias at the head of the receiver.
    {
      const auto [h, r] = head_and_rest(site_.receiver);
      if (const std::string* m = map_get_by_name(table.module_aliases, h)) {
        if (Ids hit = lookup(cat({*m, r, ".", callee_}))) return hit;
        if (ctx_.rules.imports_bind_module_names) {
          // `import y.util` then `y.util.f()`: the receiver as written is the module's path.
          if (const auto id = python_by_path(cat({h, r, ".", callee_}))) return std::vector<CallableId>{*id};
        }
        if (Ids hit = lookup_joined(cat({*m, dots_to_double_colons(r), "::", callee_}))) return hit;
        if (Ids hit = lookup(callee_); hit && (!ctx_.rules.imports_bind_names || module_member(hit->front(), *m))) {
          return hit;
        }
        // A member of a module outside the tree is nothing of the tree.
        if (ctx_.rules.imports_bind_names) return std::nullopt;
      }
    }
    // Q2: the receiver as a path.
    const std::string_view q = trim_white_space(site_.receiver);
    if (q.empty()) return fallback();
    if (ctx_.rules.bare_calls_on_self) {
      // `new.translate(ast)`, `new(**options).parse(string)` in a class method: a call on an
      // instance of the caller's own class, as one on self would be.
      if (q == "self") return on_self();
      if (q == "new" || q.starts_with("new(") || q == "self.new" || q.starts_with("self.new(")) return on_self(true);
      // `::Config` is a constant too, looked up from the top level.
      if (type_like(q) || (q.starts_with("::") && type_like(q.substr(2)))) return constant_receiver(q);
    }
    if (ctx_.rules.namespaces_qualify_classes && q != ctx_.rules.parent_receiver &&
        (type_like(q) || q.starts_with('\\') || contains(q, "\\"))) {
      return namespaced_class(q, callee_);
    }
    if (Ids hit = lookup(cat({q, ".", callee_}))) {
      // A class named outright (`FileUtils.getFilePath`).
      if (ctx_.rules.class_receivers_decide && type_like(q)) out_.by_type = true;
      return overloads_of(std::move(*hit));
    }
    if (Ids hit = lookup_joined(cat({q, "::", callee_}))) {
      // A qualified name that stands for several overloads is decided by the owner step.
      const auto* overloads = ctx_.rules.cpp ? methods_of(q, callee_) : nullptr;
      if (overloads == nullptr || overloads->size() < 2) return hit;
    }
    // Q3: the receiver under each enclosing Rust module.
    if (ctx_.rules.rust_paths && enclosing_) {
      std::string prefix;
      std::string_view rest = *enclosing_;
      while (true) {
        const std::size_t at = rest.find("::");
        if (at == std::string_view::npos) break;  // the last part is the callable itself
        if (!prefix.empty()) prefix += "::";
        prefix += rest.substr(0, at);
        rest.remove_prefix(at + 2);
        if (Ids hit = lookup(cat({prefix, "::", q, "::", callee_}))) return hit;
      }
    }
    // Q4: an imported name at the head of the receiver.
    {
      const auto [h2, r2] = head_and_rest(q);
      if (const auto* targets = map_get_by_name(table.imported_names, h2)) {
        for (const std::string_view t : *targets) {
          if (Ids hit = lookup_joined(cat({t, dots_to_double_colons(r2), "::", callee_}))) return hit;
          if (Ids hit = lookup(cat({t, r2, ".", callee_}))) return overloads_of(std::move(*hit));
        }
        // Python's name from a relative import that leads out of the tree: nothing of it.
        if (ctx_.rules.imports_bind_module_names && all_relative(*targets)) return std::nullopt;
        // A name taken from a package (`var mime = require('send').mime`), no file of the
        // tree: what is called on it is nothing of the tree.
        if (ctx_.rules.imports_bind_names && std::all_of(targets->begin(), targets->end(), [](std::string_view t) {
              // `@/x` and `~/x` are path aliases into the tree, as a rule.
              return !t.starts_with('.') && !t.starts_with('/') && !t.starts_with("@/") && !t.starts_with('~') &&
                     t.find('.') != std::string_view::npos;
            })) {
          return std::nullopt;
        }
      }
    }
    // Q5: a Rust path anchored at self, super or crate.
    if (ctx_.rules.rust_paths && contains(q, "::") && enclosing_) {
      const std::size_t at = q.find("::");
      if (const auto anchor = rust_path_anchor(q.substr(0, at), *enclosing_)) {
        if (Ids hit = lookup(cat({*anchor, q.substr(at), "::", callee_}))) return hit;
      }
    }
    // The caller's base class: its methods and theirs, nothing else of the name.
    if (ctx_.rules.scala_scopes && q == ctx_.rules.parent_receiver) return scala_super();
    if (!ctx_.rules.parent_receiver.empty() && q == ctx_.rules.parent_receiver) return on_own_bases();
    // Java's `this.m()` names what a bare `m()` would, `super.m()` a method of the bases.
    if (ctx_.rules.bare_calls_own_class && q == "this") {
      const auto* ids = same_named();
      if (!non_empty(ids)) return std::nullopt;
      std::vector<CallableId> kept = by_argument_count(in_java_scope(*ids));
      if (kept.empty()) return std::nullopt;
      return kept;
    }
    // Java's, JavaScript's and TypeScript's `super.m()`: a method of the bases of the caller's
    // class, none when they are outside the tree.
    if ((ctx_.rules.bare_calls_own_class || ctx_.rules.receivers_named_after_types) && q == "super") {
      return on_own_bases();
    }
    // Q6: what kind of receiver is left.
    if (is_self_receiver(q)) return fallback();
    // Scala: a type, or an object named outright, with its package or not (`pekko.event.Logging$`).
    if (ctx_.rules.scala_scopes) return type_like(q) || q.ends_with('$') ? scala_typed(q) : fallback();
    if (declared_type()) {
      // A built-in type's own method runs before any trait method of the tree.
      if (ctx_.rules.rust_paths && rust_builtin_method(q, callee_)) return std::nullopt;
      return type_receiver(q);
    }
    if (type_like(q)) return type_receiver(q);
    return fan_out(q);
  }

  bool type_like(std::string_view q) const {
    if (ctx_.rules.rust_paths && contains(q, "::")) return true;
    const std::string_view text = ctx_.rules.type_like_after_underscores ? trim_leading_underscores(q) : q;
    const std::int32_t cp = first_code_point(text);
    return cp >= 0 && is_upper_case(cp);
  }

  // Q7: a type-like receiver: the methods of the types it may name, or of their bases.
  Ids type_receiver(std::string_view q) {
    const ImportTable& table = ctx_.table;
    if (ctx_.rules.rust_paths && contains(q, "::") &&
        is_external_crate_path(q.substr(0, q.find("::")), x_.rust_crates, x_.rust_method_types, table.imported_names,
                               table.module_aliases)) {
      const auto* ids = map_get_by_name_triple(x_.methods_by_self_type, ctx_.language, q, callee_);
      if (non_empty(ids)) return *ids;
      return std::nullopt;
    }
    std::vector<std::string_view> owners{q};
    {
      const std::size_t at = q.find_last_of(":.");
      const std::string_view last = type_head(at == std::string_view::npos ? q : q.substr(at + 1));
      if (!last.empty() && last != q) owners.push_back(last);
    }
    if (const auto* targets = map_get_by_name(table.imported_names, q)) {
      for (const std::string_view t : *targets) {
        const std::string_view segment = last_double_colon_segment(t);
        if (segment != q) owners.push_back(segment);
      }
    }
    if (ctx_.rules.rust_paths) {
      const std::size_t at = q.rfind("::");
      if (at != std::string_view::npos && at != 0) {
        const std::string_view part = q.substr(0, at);
        owners.push_back(part);
        const std::string_view segment = last_double_colon_segment(part);
        if (segment != part) owners.push_back(segment);
      }
    }
    for (std::string_view owner : owners) {
      if (non_empty(methods_of(owner, callee_))) continue;
      if (Ids hit = via_bases(owner, callee_)) {
        out_.by_type = true;
        typed_ = true;
        return hit;
      }
    }
    for (std::string_view owner : owners) {
      const auto* ids = methods_of(owner, callee_);
      if (!non_empty(ids)) continue;
      typed_ = true;
      out_.by_type = true;
      std::vector<CallableId> in_reach =
          of_type_in_reach(ctx_.rules.cpp && declared_type() ? in_cpp_scope(q, *ids) : *ids);
      if (ctx_.rules.types_by_namespace) {
        in_reach = of_type_in_namespace_reach(in_reach, owner == q ? q : owner);
        if (in_reach.empty()) return std::nullopt;  // another type of the name, outside the tree
      }
      std::vector<CallableId> kept = by_overloads(std::move(in_reach));
      // More overloads of one name than the cap, which the arguments could not tell apart: the
      // call reaches one of them, and edges to all would be guesses (as in its own file).
      if (overloads_ && kept.size() > x_.fanout_cap && one_overload_set(kept)) {
        out_.candidate_count = static_cast<std::uint32_t>(kept.size());
        return std::nullopt;
      }
      if (!kept.empty()) return kept;
      // None of the type's own takes the arguments: an overload it inherits may.
      if (Ids hit = via_bases(owner, callee_)) {
        kept = by_overloads(std::move(*hit));
        if (!kept.empty()) return kept;
      }
      return std::nullopt;
    }
    // A value of a declared type none of whose (or whose bases') methods bears the name is
    // of a type outside the tree, or the method is: nothing of the tree is called.
    if (declared_type()) return std::nullopt;
    return fan_out(q);
  }

  // C++: of the methods of several classes that share the declared type's simple name, those
  // the written type can name. `SkipList::Iterator` names the Iterator nested in SkipList; a
  // bare `Iterator` names one at namespace level, or one nested in a class around the caller.
  // All of them when that keeps none.
  std::vector<CallableId> in_cpp_scope(std::string_view q, const std::vector<CallableId>& ids) const {
    if (ids.size() < 2) return ids;
    const std::size_t cut = q.rfind("::");
    const std::string_view outer = cut == std::string_view::npos ? std::string_view{} : type_head(q.substr(0, cut));
    std::vector<CallableId> kept;
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      if (node == nullptr) continue;
      const std::string_view parent = class_around_owner(node->qualified_name);
      const bool nested = !parent.empty() && x_.method_owner_types.contains(TextPairView{ctx_.language, parent});
      if (!outer.empty()) {
        if (parent == outer) kept.push_back(id);
      } else if (!nested || (enclosing_ && enclosing_->find(parent) != std::string_view::npos)) {
        kept.push_back(id);
      }
    }
    return kept.empty() ? ids : kept;
  }

  // A Rust trait method implemented for a built-in type (`<str as DiffableStr>::as_bytes`)
  // whose name is one of that type's own methods.
  bool shadowed_builtin_impl(CallableId id) const {
    const CallableNode* node = node_of(id);
    if (node == nullptr) return false;
    const std::optional<std::string_view> self_type = qualifier_self_type(node->qualified_name);
    if (!self_type) return false;
    std::string_view type = trim_white_space(*self_type);
    if (type.starts_with('&')) type = trim_white_space(type.substr(1));
    return rust_builtin_method(type, node->simple_name);
  }

  // The receiver is the declared type of the value the call is made on.
  bool declared_type() const { return site_.typed_receiver != 0 && ctx_.rules.declared_receiver_types; }

  // ---- Fan-out over every callable of the name ----

  Ids fan_out(std::string_view q) {
    if (ctx_.rules.receivers_need_types) return fallback();
    const std::int32_t cp = first_code_point(q);
    if (q.empty() || is_self_receiver(q) || cp < 0 || !is_lower_case(cp)) return fallback();
    if (stdlib(callee_)) return fallback();
    const std::size_t entry = named_.position();
    if (entry == decltype(x_.callables_by_simple_name)::kNone) return fallback();
    // F2: concrete methods before abstract ones (the index keeps that list per name).
    const std::vector<FanoutCandidate>& concrete = x_.fanout_candidates[entry];
    // F3: the candidates that accept the call's keyword arguments; all of them without
    // keywords, or when none accepts them (so one candidate alone always stays).
    std::vector<CallableId> accepting;
    if (!site_.tags.empty() && concrete.size() >= 2) {
      const std::span<const std::string_view> names = x_.fanout_keyword_names[entry];
      for (const FanoutCandidate& c : concrete) {
        if (c.any_keyword || names_take_keywords(names.subspan(c.keywords_at, c.keyword_count), site_.tags)) {
          accepting.push_back(c.id);
        }
      }
    }
    const bool narrowed_by_keywords = !accepting.empty();
    const auto n = static_cast<std::uint32_t>(narrowed_by_keywords ? accepting.size() : concrete.size());
    // The list is made only once the search keeps it.
    const auto list = [&] {
      if (narrowed_by_keywords) return std::move(accepting);
      std::vector<CallableId> ids;
      ids.reserve(concrete.size());
      for (const FanoutCandidate& c : concrete) ids.push_back(c.id);
      return ids;
    };
    // F4: a call inside a macro's tokens has no receiver type to narrow by.
    if (site_.in_macro != 0 && n >= 2) {
      std::vector<CallableId> narrowed = narrow_by_traits(*x_.graph, list());
      if (narrowed.size() == 1) return narrowed;
      out_.candidate_count = n;
      return std::nullopt;
    }
    // Ruby: what cannot take the call's arguments is no candidate, before the cap counts them.
    if (ctx_.rules.methods_by_argument_count && site_.arity && n >= 2) {
      std::vector<CallableId> taking = taking_argument_count(list());
      if (taking.empty()) return fallback();
      if (taking.size() > x_.fanout_cap) {
        out_.candidate_count = static_cast<std::uint32_t>(taking.size());
        return std::nullopt;
      }
      return on_object(q, std::move(taking));
    }
    // F5: the cap.
    if (n > x_.fanout_cap) {
      out_.candidate_count = n;
      return std::nullopt;
    }
    if (ctx_.rules.imports_bind_module_names && (q.find_first_of("()[]") != std::string_view::npos ||
                                                 map_get_by_name(ctx_.table.module_aliases, head_and_rest(q).first) == nullptr)) {
      // Python: a call on an object of unknown type runs a method; a function is reached
      // through a module (a name an import binds to one: `_bootstrap_external.f()` for a
      // module the tree holds under another name), never through a value (`re.match(...)`'s).
      std::vector<CallableId> kept = list();
      std::erase_if(kept, [&](CallableId id) { return is_python_plain_function(id); });
      if (kept.empty()) return fallback();
      return kept;
    }
    if (ctx_.rules.member_calls_skip_local_functions || ctx_.rules.receivers_named_after_types) {
      std::vector<CallableId> kept = list();
      if (ctx_.rules.member_calls_skip_local_functions) {
        std::erase_if(kept, [&](CallableId id) { return is_local_function(id) || !member_of_object(id, q); });
      }
      if (ctx_.rules.receivers_named_after_types) kept = named_after_receiver(q, std::move(kept));
      if (kept.empty()) return fallback();
      // Same-named methods of unrelated classes (a query builder's `where` and a compiler's),
      // or functions of no class, are different operations: an object of unknown type runs
      // one of them, and an edge to each would be wrong for all but that one. The call stays
      // unresolved unless they are one method of one family of classes, overrides of it.
      if (ctx_.rules.receivers_named_after_types && kept.size() >= 2 && !one_class_family(kept)) return fallback();
      return kept;
    }
    // Kotlin: a call on an object reaches a method or an extension function, never a plain
    // top-level function.
    if (ctx_.rules.kotlin_scopes) {
      std::vector<CallableId> kept = list();
      std::erase_if(kept, [&](CallableId id) {
        const CallableNode* node = node_of(id);
        return node == nullptr || (kotlin_top_level(id) && !kotlin_extension_receiver(node->signature_hint, node->simple_name));
      });
      if (kept.empty()) return fallback();
      return kept;
    }
    // A call on an object names no static method.
    if (ctx_.rules.bare_calls_own_class) {
      std::vector<CallableId> kept = by_argument_count(list());
      std::erase_if(kept, [&](CallableId id) { return is_static_method(id); });
      if (kept.empty()) return fallback();
      return kept;
    }
    if (ctx_.rules.bare_calls_on_self) return on_object(q, list());
    // F6
    if (ctx_.rules.rust_paths) {
      std::vector<CallableId> kept = only_visible(list());
      // `impl Trait for str { fn as_bytes .. }` is never what `x.as_bytes()` runs: on a str
      // the str's own method runs, and through a generic the trait's.
      std::erase_if(kept, [&](CallableId id) { return shadowed_builtin_impl(id); });
      if (!kept.empty()) return kept;
      return fallback();
    }
    return list();
  }

  // Ruby: a call on an object of unknown type `q`, of the candidates `kept`. A top-level
  // definition is a private method of every object: only a call on self reaches it.
  Ids on_object(std::string_view q, std::vector<CallableId> kept) const {
    std::erase_if(kept, [&](CallableId id) {
      const CallableNode* node = node_of(id);
      return node == nullptr || !split_qualified_name(node->qualified_name);
    });
    if (kept.empty()) return fallback();
    // A variable holds an instance as a rule: a singleton method (`def self.options`) lives on
    // its class object, so it stands only when no instance method of the name does.
    const auto singleton = [&](CallableId id) {
      const CallableNode* node = node_of(id);
      return node != nullptr && node->signature_hint.starts_with("def self.");
    };
    if (!std::all_of(kept.begin(), kept.end(), singleton)) std::erase_if(kept, singleton);
    kept = named_after_receiver_path(q, std::move(kept));
    // An accessor (`attr_reader :options`) names a class's data, whatever else bears the name:
    // where it stands beside another class's member, the name does not tell which object the
    // call is on, and an edge to each would be wrong for all but one. The call stays
    // unresolved unless the candidates are one member of one family of classes.
    if (kept.size() >= 2 && std::any_of(kept.begin(), kept.end(), [&](CallableId id) { return is_accessor(id); }) &&
        !one_ruby_family(kept)) {
      return fallback();
    }
    return kept;
  }

  bool is_accessor(CallableId id) const {
    const CallableNode* node = node_of(id);
    return node != nullptr && node->kind == CallableKind::Property;
  }

  // Whether the candidates' classes are one class and the classes that derive from it or mix
  // it in: overrides of one member.
  bool one_ruby_family(const std::vector<CallableId>& ids) const {
    std::vector<std::string_view> owners;
    for (CallableId id : ids) {
      const CallableNode* node = node_of(id);
      const std::optional<std::string_view> path = node == nullptr ? std::nullopt : owner_path(node->qualified_name);
      if (!path) return false;
      if (std::find(owners.begin(), owners.end(), *path) == owners.end()) owners.push_back(*path);
    }
    return std::any_of(owners.begin(), owners.end(), [&](std::string_view root) {
      return std::all_of(owners.begin(), owners.end(),
                         [&](std::string_view o) { return o == root || descends(o, root); });
    });
  }

  // G: a call in a macro's tokens may still name one callable of the language.
  Ids fallback() const {
    if (site_.in_macro == 0 || stdlib(callee_)) return std::nullopt;
    const auto* ids = same_named();
    if (ids != nullptr && ids->size() == 1) return *ids;
    return std::nullopt;
  }

  // ---- Go: packages scope every name ----

  const GoCallables& go_index() const { return x_.go; }
  const GoPlace* go_place_of(CallableId id) const {
    const auto it = go_index().places.find(id);
    return it == go_index().places.end() ? nullptr : &it->second;
  }
  // The callables of the callee's name in one list of the Go index (none: an empty list).
  const std::vector<CallableId>& go_list(const FlatTextPairMap<std::vector<CallableId>>& map,
                                         std::string_view where) const {
    static const std::vector<CallableId> kNone;
    const auto it = map.find(TextPairView{callee_, where});
    return it == map.end() ? kNone : it->second;
  }

  // The candidates of `ids` that `keep` accepts, by where they are declared.
  template <class Keep>
  std::vector<CallableId> go_candidates(const std::vector<CallableId>& ids, Keep keep) const {
    count_steps(ids.size());
    std::vector<CallableId> kept;
    for (CallableId id : ids) {
      const GoPlace* p = go_place_of(id);
      if (p != nullptr && keep(*p)) kept.push_back(id);
    }
    return kept;
  }
  // The candidates of the caller's own package that `keep` accepts.
  template <class Keep>
  std::vector<CallableId> go_own(Keep keep) const {
    return go_candidates(go_list(go_index().by_dir, ctx_.go->dir), [&](const GoPlace& p) {
      return go_own_package(p) && keep(p);
    });
  }

  bool go_own_package(const GoPlace& p) const { return p.package == ctx_.go->package && p.dir == ctx_.go->dir; }

  // Whether a package directory can answer the caller's imports: not one below a "testdata"
  // directory, unless the caller is below the same one.
  bool go_importable(const GoPlace& p) const {
    const std::string_view root = go_testdata_root(p.dir);
    return root.empty() || (ctx_.go->dir.starts_with(root) &&
                            (ctx_.go->dir.size() == root.size() || ctx_.go->dir[root.size()] == '/'));
  }

  // The candidates declared in the package an import names: exported ones only, those whose
  // directory answers the import path best; when none does (a module checked out under
  // another name), those of a package named as the import is, unless the path is the
  // standard library's, which the analysed tree does not hold.
  Ids go_in_import(const GoImport& import, bool method, std::string_view owner) const {
    const std::string_view path = import.path;
    const bool exported = is_upper_case(first_code_point(callee_));
    if (!exported) return std::nullopt;
    std::size_t best = 0;
    std::vector<std::pair<CallableId, std::size_t>> scored;
    const auto in_place = [&](const GoPlace& p) {
      return p.method == method && (owner.empty() || p.owner == owner) && go_importable(p);
    };
    for (CallableId id : go_candidates(go_list(go_index().by_dir_name, go_import_dir_name(path)), in_place)) {
      const std::size_t score = go_import_match(go_place_of(id)->dir, path);
      if (score == 0) continue;
      best = std::max(best, score);
      scored.emplace_back(id, score);
    }
    std::vector<CallableId> kept;
    for (const auto& [id, score] : scored) {
      if (score == best) kept.push_back(id);
    }
    if (kept.empty() && go_is_module_path(path)) {
      kept = go_candidates(go_list(go_index().by_package, import.name),
                           [&](const GoPlace& p) { return in_place(p) && !go_own_package(p); });
    }
    if (kept.empty()) return std::nullopt;
    return kept;
  }

  // Whether a callable's package is one the file imports.
  bool go_imported(const GoPlace& p) const {
    if (!go_importable(p)) return false;
    for (const GoImport& i : ctx_.go->imports) {
      if (go_import_match(p.dir, i.path) != 0) return true;
      if (go_is_module_path(i.path) && p.package == i.name) return true;
    }
    return false;
  }

  // A bare call names a function of the caller's own package, or of a dot-imported one;
  // never a method (a conversion `T(x)` is no call of a method named T either).
  Ids go_bare() const {
    std::vector<CallableId> own = go_own([&](const GoPlace& p) { return !p.method; });
    if (!own.empty()) return own;
    for (const GoImport& i : ctx_.go->imports) {
      if (i.name != ".") continue;
      if (Ids hit = go_in_import(i, false, {})) return hit;
    }
    return std::nullopt;
  }

  // A call through an import name reaches only that package; a call on anything else is a
  // method call, and an unexported method is one of the caller's own package.
  Ids go_qualified() {
    const std::string_view q = trim_white_space(site_.receiver);
    const auto [head, rest] = head_and_rest(q);
    if (const GoImport* i = ctx_.go->import_named(head)) {
      if (rest.empty()) return go_in_import(*i, false, {});
      const std::string_view owner = rest.substr(1);
      // pkg.Type.Method, a method expression; pkg.Var.Method() has a receiver of no known type.
      if (owner.find_first_of(".:") != std::string_view::npos) return std::nullopt;
      Ids hit = go_in_import(*i, true, owner);
      out_.typed = hit.has_value();
      return hit;
    }
    const bool exported = is_upper_case(first_code_point(callee_));
    // A receiver the type hints named after a type of the caller's package.
    const std::string_view type = type_head(q);
    std::vector<CallableId> own = go_own([&](const GoPlace& p) { return p.method && p.owner == type; });
    if (!own.empty()) {
      out_.typed = true;
      return own;
    }
    // A method promoted from an embedded field, whatever the case of the type's name.
    if (!type.empty() && !type_like(type) && is_plain_identifier(type)) {
      if (Ids hit = via_bases(type, callee_)) {
        out_.typed = true;
        return hit;
      }
    }
    // An interface of the package that embeds others: a method it does not declare is an
    // embedded one's, the tree's interface's where one declares it, else a library's
    // (`StreamLayer` embeds net.Listener), which the tree's types may implement.
    if (!type.empty() && go_index().interfaces.contains(TextPairView{ctx_.go->dir, type}) &&
        map_get_by_name_pair(x_.bases_by_type, ctx_.language, type) != nullptr) {
      if (Ids hit = via_bases(type, callee_)) {
        out_.typed = true;
        return hit;
      }
      return go_implementations(exported);
    }
    Ids found = qualified();
    if (!found && out_.candidate_count == 0 && is_plain_identifier(q) && type_like(q) && !stdlib(callee_) &&
        !x_.method_owner_types.contains(TextPairView{ctx_.language, q})) {
      // An upper-case name that owns no method is an exported variable of a package
      // (CommandLine.Parse()): its method is any of the name, as for a lower-case receiver.
      std::vector<CallableId> methods;
      if (exported) {
        const auto it = go_index().methods.find(callee_);
        if (it != go_index().methods.end()) methods = it->second;
        count_steps(methods.size());
      } else {
        methods = go_own([&](const GoPlace& p) { return p.method; });
      }
      if (methods.size() > x_.fanout_cap) {
        out_.candidate_count = static_cast<std::uint32_t>(methods.size());
      } else if (!methods.empty()) {
        found = std::move(methods);
      }
    }
    if (!found) return found;
    // A value's type comes from the caller's package or one the file imports, as a rule.
    std::erase_if(*found, [&](CallableId id) {
      const GoPlace* p = go_place_of(id);
      if (p == nullptr || !p->method || p->nested) return true;
      if (go_own_package(*p)) return false;
      return !exported || !go_imported(*p);
    });
    if (found->empty()) return std::nullopt;
    return found;
  }

  // The methods of the callee's name with a body, of the caller's package or one its file
  // imports (the caller's own for an unexported name), up to the fan-out cap.
  Ids go_implementations(bool exported) {
    std::vector<CallableId> found;
    const auto it = go_index().methods.find(callee_);
    if (it == go_index().methods.end()) return std::nullopt;
    count_steps(it->second.size());
    for (CallableId id : it->second) {
      const GoPlace* p = go_place_of(id);
      if (p == nullptr || p->interface_method) continue;
      if (go_own_package(*p) || (exported && go_imported(*p))) found.push_back(id);
    }
    if (found.empty()) return std::nullopt;
    if (found.size() > x_.fanout_cap) {
      out_.candidate_count = static_cast<std::uint32_t>(found.size());
      return std::nullopt;
    }
    return found;
  }

  // ---- Bare calls ----

  // JavaScript: the callables an import from a relative path (`./utils`) names: those of
  // the file the path leads to from the importing file's folder (its `index` file for a
  // folder), whatever other file defines the name.
  Ids from_relative_module(const std::vector<std::string_view>& targets) const {
    const FileRecord* importer = x_.graph->files.find(ctx_.file);
    if (importer == nullptr) return std::nullopt;
    for (std::string_view t : targets) {
      if (!t.starts_with("./") && !t.starts_with("../")) continue;
      const std::size_t dot = t.rfind('.');
      if (dot == std::string_view::npos || dot < 2) continue;
      std::string_view module = t.substr(0, dot);
      const std::string_view name = t.substr(dot + 1);
      for (std::string_view ext : {".js", ".ts", ".mjs", ".cjs", ".jsx", ".tsx", ".mts", ".cts"}) {
        if (module.ends_with(ext)) {
          module.remove_suffix(ext.size());
          break;
        }
      }
      // The folder of the importing file, then the path's pieces, `.` and `..` worked out.
      std::vector<std::string_view> parts;
      std::string_view dir = importer->path;
      dir = dir.substr(0, dir.rfind('/') == std::string_view::npos ? 0 : dir.rfind('/'));
      for (std::string_view rest : {dir, module}) {
        while (!rest.empty()) {
          const std::size_t slash = rest.find('/');
          const std::string_view piece = rest.substr(0, slash);
          rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
          if (piece == "." || piece.empty()) continue;
          if (piece == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
          } else {
            parts.push_back(piece);
          }
        }
      }
      std::string wanted;
      for (std::string_view piece : parts) {
        if (!wanted.empty() || importer->path.starts_with('/')) wanted += '/';
        wanted += piece;
      }
      const auto* ids = map_get_by_name_pair(x_.callables_by_simple_name, ctx_.language, name);
      if (ids == nullptr) continue;
      std::vector<CallableId> found;
      for (CallableId id : *ids) {
        const CallableNode* node = node_of(id);
        const FileRecord* file = node == nullptr ? nullptr : x_.graph->files.find(node->file);
        if (file == nullptr || qualifier_of(node->qualified_name)) continue;
        std::string_view path = file->path;
        path = path.substr(0, path.rfind('.'));
        while (path.starts_with("./")) path.remove_prefix(2);
        if (path == wanted || (path.ends_with("/index") && path.substr(0, path.size() - 6) == wanted)) found.push_back(id);
      }
      if (!found.empty()) return found;
    }
    return std::nullopt;
  }

  Ids bare() {
    if (ctx_.rules.bare_calls_on_self) return on_self();
    const ImportTable& table = ctx_.table;
    if (ctx_.rules.imports_bind_names) {
      if (const auto* targets = map_get_by_name(table.imported_names, callee_)) {
        if (Ids hit = from_relative_module(*targets)) return hit;
      }
    }
    // Kotlin: a member of the caller's own classes (or of their bases) comes before anything
    // an import or the package brings.
    if (ctx_.rules.kotlin_scopes) {
      if (const auto* ids = same_named(); non_empty(ids)) {
        std::vector<CallableId> own = kotlin_own_members(*ids);
        if (!own.empty()) return own;
      }
    }
    // Scala: a member of a class, object or trait around the caller, or of their bases, comes
    // before anything an import brings.
    if (ctx_.rules.scala_scopes && non_empty(same_named())) {
      if (Ids own = scala_own_members()) {
        if (own->empty()) return std::nullopt;
        return own;
      }
    }
    // C++: a name called bare in a member function is looked up in its class, then its
    // bases, before any namespace.
    if (ctx_.rules.cpp && enclosing_) {
      if (const std::optional<std::string_view> owner = owner_type_of(*enclosing_); owner && !owner->empty()) {
        if (const auto* ids = methods_of(*owner, callee_); non_empty(ids)) return *ids;
        if (Ids hit = via_bases(*owner, callee_)) return hit;
      }
    }
    // B1: imported names; every target found, no cap.
    if (const auto* targets = map_get_by_name(table.imported_names, callee_)) {
      std::vector<CallableId> found;
      for (const std::string_view t : *targets) {
        if (const auto id = lookup_qualified_name(x_, ctx_.language, t)) {
          found.push_back(*id);
        } else if (ctx_.rules.scala_scopes) {
          // Scala's qualified names leave the packages out: `a.b.Obj.f` is Obj::f.
          const std::string path = scala_object_path(t);
          if (path.find("::") != std::string::npos) {
            if (const auto hit = lookup_qualified_name(x_, ctx_.language, path)) found.push_back(*hit);
          }
        }
      }
      if (found.empty() && ctx_.rules.imports_bind_module_names) {
        for (const std::string_view t : *targets) {
          if (const auto id = python_by_path(t)) found.push_back(*id);
        }
        if (found.empty() && all_relative(*targets)) return std::nullopt;
      }
      // An imported name of an overloaded method names the whole set: the arguments choose.
      // A header's name may come once per declaration of it, and a free function's
      // overloads have no owner to find them by.
      if (!found.empty()) {
        found = with_overload_sets(std::move(found));
        if (found.size() == 1) return overloads_of(std::move(found));
        return found;
      }
    }
    // B2: a module alias called as a function.
    const std::string* m = map_get_by_name(table.module_aliases, callee_);
    if (m != nullptr) {
      // Where the name is the imported thing: only a callable of the module's own file.
      const auto of_module = [&](const Ids& hit) {
        return hit && (!ctx_.rules.imports_bind_names || module_member(hit->front(), *m));
      };
      if (Ids hit = lookup(*m); of_module(hit)) return hit;
      if (Ids hit = lookup(callee_); of_module(hit)) return hit;
    }
    // The imported thing, where a language binds the name to it: nothing of the tree else,
    // but an imported class (`new Subscription()`) is constructed by its own constructor.
    if (ctx_.rules.imports_bind_names && (m != nullptr || map_get_by_name(table.imported_names, callee_) != nullptr)) {
      return imported_class_constructor();
    }
    // B3: whole-module imports.
    for (const std::string& w : table.whole_module_imports) {
      if (Ids hit = lookup(cat({w, ".", callee_}))) return overloads_of(std::move(*hit));
      if (Ids hit = lookup_joined(cat({w, "::", callee_}))) return hit;
      if (ctx_.rules.scala_scopes) {
        if (const std::string path = scala_object_path(w); !path.empty()) {
          if (Ids hit = lookup(cat({path, "::", callee_}))) return overloads_of(std::move(*hit));
        }
      }
    }
    // B4: what those modules' files define; not where an import binds the module's name
    // alone (Python's `import bz2` brings no `open` into reach).
    if (!ctx_.rules.imports_bind_module_names) {
      std::vector<CallableId> globbed = in_bare_scope(ctx_.globs.named(named_, kGlobCandidateLimit));
      if (!globbed.empty() && globbed.size() <= kGlobCandidateLimit) return globbed;
    }
    // Kotlin: a top-level function of the caller's package, whichever file declares it;
    // nothing else of the name is in reach.
    if (ctx_.rules.kotlin_scopes) {
      const auto* ids = same_named();
      if (!non_empty(ids)) return std::nullopt;
      std::vector<CallableId> kept = kotlin_package_functions(*ids);
      if (kept.empty()) return std::nullopt;
      if (kept.size() > x_.fanout_cap) {
        out_.candidate_count = static_cast<std::uint32_t>(kept.size());
        return std::nullopt;
      }
      return kept;
    }
    // B5: a name few callables bear, in a file that imports anything at all, or of a language
    // whose files see each other's names.
    const bool imports_anything =
        !table.imported_names.empty() || !table.whole_module_imports.empty() || !table.module_aliases.empty();
    if ((imports_anything || ctx_.rules.files_share_names) && !stdlib(callee_)) {
      const auto* ids = same_named();
      if (non_empty(ids) && ids->size() <= kUniqueNameLimit) {
        std::vector<CallableId> kept = in_bare_scope(*ids);
        if (ctx_.rules.shared_names_declared_global) {
          std::erase_if(kept, [&](CallableId id) { return !declared_global(id); });
        }
        if (ctx_.rules.rust_paths) kept = only_visible(kept);
        if (!kept.empty()) return kept;
      }
    }
    const std::string_view constructor = ctx_.rules.constructor_name;
    if (!constructor.empty() && ctx_.rules.namespaces_qualify_classes) return namespaced_class(callee_, constructor);
    if (!constructor.empty()) {
      // B6: a class called to construct it; in Python never a class defined inside a callable
      // of another file, a local name there.
      if (const auto* ids = methods_of(callee_, constructor); non_empty(ids)) {
        if (!ctx_.rules.imports_bind_module_names) return *ids;
        std::vector<CallableId> kept = *ids;
        std::erase_if(kept, [&](CallableId id) { return in_local_class(id); });
        if (!kept.empty()) return kept;
      }
      if (Ids hit = via_bases(callee_, constructor)) return hit;
      // B7
      if (x_.method_owner_types.contains(TextPairView{ctx_.language, callee_})) out_.class_without_init = true;
    }
    // B8: a variable of a known type called as a function.
    const std::string_view call_operator = ctx_.rules.call_operator;
    if (const std::string* type = map_get_by_name(table.variable_types, callee_); type != nullptr && !call_operator.empty()) {
      if (const auto* ids = methods_of(*type, call_operator); non_empty(ids)) return *ids;
      if (Ids hit = via_bases(*type, call_operator)) return hit;
    }
    return std::nullopt;
  }

  // The constructor of the class an import binds the callee to, found by the class's name
  // as the import writes it.
  Ids imported_class_constructor() const {
    const std::string_view constructor = ctx_.rules.constructor_name;
    const auto* targets = map_get_by_name(ctx_.table.imported_names, callee_);
    if (constructor.empty() || targets == nullptr) return std::nullopt;
    for (const std::string_view t : *targets) {
      if (Ids hit = lookup(cat({t, ".", constructor}))) return hit;
    }
    return std::nullopt;
  }

  const FanoutContext& ctx_;
  const CrossFileIndex& x_;
  const CallSite& site_;
  std::string_view callee_;
  std::optional<std::string_view> enclosing_;
  std::optional<CallableId> caller_;
  SameNamedEntry& named_;
  FanoutOutcome out_;
  // The language reads parameter lists, so overloads are told apart by them.
  bool overloads_ = reads_parameter_lists(ctx_.language);
  // The targets come from a type: the receiver's, or the class the call names.
  bool typed_ = false;
};

}  // namespace

FanoutOutcome xfile_fanout_reference(const FanoutContext& ctx, const CallSite& site,
                                     std::optional<std::string_view> enclosing_name) {
  SameNamedEntry same_named(ctx.index, ctx.language, site.callee);
  return Fanout(ctx, site, enclosing_name, same_named).run();
}

FanoutOutcome xfile_fanout_reference(const FanoutContext& ctx, const CallSite& site,
                                     std::optional<std::string_view> enclosing_name, SameNamedEntry& same_named,
                                     std::optional<CallableId> caller) {
  return Fanout(ctx, site, enclosing_name, same_named, caller).run();
}

bool accepts_keywords(std::string_view signature, std::span<const std::string> keywords) {
  if (keywords.empty()) return true;
  std::vector<std::string_view> names;
  return takes_any_keyword(signature, names) || names_take_keywords(names, keywords);
}

std::vector<CallableId> narrow_by_traits(const Graph& graph, std::vector<CallableId> candidates) {
  std::vector<std::string_view> traits;
  for (CallableId id : candidates) {
    const CallableNode* node = graph.callables.find(id);
    if (node == nullptr) continue;
    const auto outer = split_qualified_name(node->qualified_name);
    if (!outer) continue;
    const auto inner = split_qualified_name(outer->first);
    if (!inner) continue;
    const std::string_view owner = trim_white_space(inner->second);
    const std::size_t as = owner.find(" as ");
    if (!owner.starts_with('<') || as == std::string_view::npos) continue;
    std::string_view trait = owner.substr(as + 4);
    trait = trait.substr(0, trait.find(" as "));
    while (trait.ends_with('>')) trait.remove_suffix(1);
    trait = trim_white_space(trait);
    trait = trait.substr(0, trait.find('<'));
    traits.push_back(last_double_colon_segment(trait));
  }
  if (traits.empty()) return candidates;
  std::erase_if(candidates, [&](CallableId id) {
    const CallableNode* node = graph.callables.find(id);
    if (node == nullptr || contains(node->qualified_name, " as ")) return false;
    const auto split = split_qualified_name(node->qualified_name);
    if (!split) return false;
    const std::string_view segment = last_double_colon_segment(split->first);
    return std::find(traits.begin(), traits.end(), segment) != traits.end();
  });
  return candidates;
}

}  // namespace qov
