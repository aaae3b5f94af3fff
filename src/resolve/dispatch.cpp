#include "resolve/dispatch.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/unicode.hpp"
#include "resolve/lookups.hpp"
#include "resolve/names.hpp"
#include "resolve/orderings.hpp"

namespace qov {
namespace {

constexpr std::string_view kPython = "python";

// The languages whose overriding methods are linked from the methods they override: a
// call through the base class (`this._subscribe(s)` in rxjs's Observable) may run any.
bool links_overrides(std::string_view language) {
  return language == kPython || language == "javascript" || language == "typescript";
}

// `resolver` is a literal: the edges point at it.
CallEdge dispatch_edge(const CallableNode& src, CallableId dst, std::string_view resolver) {
  CallEdge e;
  e.src = src.id;
  e.dst = dst;
  e.site_line = src.start_line;
  e.site_byte = src.start_byte;
  e.confidence = Confidence::Low;
  e.via = Via{ViaKind::Dynamic, {}};
  e.resolver = TagText::fixed(resolver);
  e.weight = 1;
  return e;
}

// ---- Fan-out -----------------------------------------------------------------------------

}  // namespace

std::vector<CallEdge> dispatch_fanout(const Graph& graph) {
  TextTripleViewIndex<CallableId> first_owner_method;
  TextTripleViewIndex<std::vector<CallableId>> trait_impls;
  for (const auto& [id, c] : graph.callables) {
    if (c.trait_impl_target) {
      trait_impls[TextTripleView{c.language, *c.trait_impl_target, c.simple_name}].push_back(id);
    } else if (const auto owner = owner_type_of(c.qualified_name)) {
      first_owner_method.try_emplace(TextTripleView{c.language, *owner, c.simple_name}, id);
    }
  }
  std::vector<const TextTripleView*> keys;
  keys.reserve(trait_impls.size());
  for (const auto& entry : trait_impls) keys.push_back(&entry.first);
  std::sort(keys.begin(), keys.end(), [](const TextTripleView* a, const TextTripleView* b) { return *a < *b; });

  std::vector<CallEdge> edges;
  for (const TextTripleView* key : keys) {
    const CallableId* source = map_get_by_name_triple(first_owner_method, (*key)[0], (*key)[1], (*key)[2]);
    if (source == nullptr) continue;
    // The source came from this graph, so it is always found.
    const CallableNode& src = graph.callables.at_position(*callable_index_of(graph, *source)).second;
    for (const CallableId target : trait_impls.find(*key)->second) {
      if (target != src.id) edges.push_back(dispatch_edge(src, target, "dispatch:fanout"));
    }
  }
  return edges;
}

// ---- Inheritance -------------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 13> kUniversalBases = {
    "ABC",       "type",     "Enum",       "object",    "IntEnum",    "StrEnum",      "ABCMeta",
    "Generic",   "Protocol", "TypedDict",  "Exception", "NamedTuple", "BaseException"};

// A name every class may name among its bases ("object", "ABC", "Generic", ...).
bool universal_base(std::string_view name) {
  return std::find(kUniversalBases.begin(), kUniversalBases.end(), name) != kUniversalBases.end();
}

// Capitalised: after any leading underscores, the first character is an upper-case letter.
bool capitalised(std::string_view name) {
  std::size_t at = name.find_first_not_of('_');
  if (at == std::string_view::npos) return false;
  const std::int32_t cp = decode_utf8(name, at);
  return cp >= 0 && is_upper_case(cp);
}

// typing.Generic[T] gives Generic, pkg.mod.Base gives Base, mod::Base gives Base.
std::string_view normal_base_form(std::string_view text) {
  text = text.substr(0, text.find_first_of("[<"));
  text = trim_white_space(text);
  const std::size_t sep = text.find_last_of(".:");
  return sep == std::string_view::npos ? text : text.substr(sep + 1);
}

// The simple names of the Python classes the files define. Python does not ask for
// capitalised class names (distutils' `class build(Command)`, `class build_py_2to3(build_py)`):
// a class of the tree is one whatever its case.
std::unordered_set<std::string_view> python_class_names(FileFacts files) {
  std::unordered_set<std::string_view> names;
  for (const FileExtraction& x : files) {
    if (x.language != kPython) continue;
    for (const BaseTypeList& record : x.class_bases) {
      const std::string_view name(record.class_name);
      const std::string_view simple = name.substr(name.rfind('.') + 1);
      if (!simple.empty()) names.insert(simple);
    }
  }
  return names;
}

// A name that may name a class among a file's classes or bases: capitalised, or in Python a
// class the tree defines.
bool class_like(std::string_view name, std::string_view language,
                const std::unordered_set<std::string_view>& python_classes) {
  return capitalised(name) || (language == kPython && python_classes.contains(name));
}

std::vector<std::string> candidate_bases(const std::vector<std::string>& bases, std::string_view language,
                                         const std::unordered_set<std::string_view>& python_classes) {
  std::vector<std::string> out;
  for (const std::string& base : bases) {
    const std::string_view name = normal_base_form(base);
    const bool tree_class = language == kPython && python_classes.contains(name) && !universal_base(name);
    if (is_candidate_base_name(name) || tree_class) {
      out.emplace_back(name);
    }
  }
  return out;
}

struct SourcePlace {
  FileId file;
  std::uint32_t start_byte = 0;
  bool operator==(const SourcePlace&) const = default;
};
struct SourcePlaceHash {
  std::size_t operator()(const SourcePlace& p) const noexcept {
    return std::hash<std::uint64_t>{}(p.file.value) ^ (std::hash<std::uint32_t>{}(p.start_byte) * 0x9E3779B97F4A7C15ULL);
  }
};
struct IdPairHash {
  std::size_t operator()(const std::pair<CallableId, CallableId>& p) const noexcept {
    return std::hash<std::uint64_t>{}(p.first.value) ^ (std::hash<std::uint64_t>{}(p.second.value) * 0x9E3779B97F4A7C15ULL);
  }
};

bool overridable_kind(ExtractedCallableKind kind) {
  switch (kind) {
    case ExtractedCallableKind::FreeFunction:
    case ExtractedCallableKind::Constructor:
    case ExtractedCallableKind::Destructor:
    case ExtractedCallableKind::NamedClosure:
    case ExtractedCallableKind::NamedLambda:
      return false;
    default:
      return true;
  }
}

bool lifecycle_name(std::string_view name) { return name == "__init__" || name == "__new__" || name == "__del__"; }

// The ancestors of a class, nearest first: breadth first over `class_bases`, each name once,
// the direct bases and at most seven further generations.
std::vector<std::string_view> ancestors_of(const TextIndex<std::vector<std::string>>& class_bases,
                                           std::string_view class_name) {
  constexpr int kMaxLevels = 8;
  std::vector<std::string_view> ancestors;
  std::unordered_set<std::string_view> visited;
  std::vector<std::string_view> level;
  if (const auto* direct = map_get_by_name(class_bases, class_name)) level.assign(direct->begin(), direct->end());
  for (int depth = 0; depth < kMaxLevels && !level.empty(); ++depth) {
    std::vector<std::string_view> next;
    for (const std::string_view name : level) {
      if (!visited.insert(name).second) continue;
      ancestors.push_back(name);
      if (const auto* bases = map_get_by_name(class_bases, name)) next.insert(next.end(), bases->begin(), bases->end());
    }
    level = std::move(next);
  }
  return ancestors;
}

// A class's ancestors in the order Python's method resolution meets them, for the usual
// hierarchies: depth first, bases left to right, an ancestor met again moved to its last
// place (a base shared by two bases comes after both); at most eight generations.
std::vector<std::string_view> method_order(const TextIndex<std::vector<std::string>>& class_bases,
                                           std::string_view class_name) {
  std::vector<std::string_view> walk;
  const auto visit = [&](const auto& self, std::string_view name, int depth) -> void {
    const auto* bases = map_get_by_name(class_bases, name);
    if (bases == nullptr || depth == 8) return;
    for (const std::string& base : *bases) {
      walk.push_back(base);
      self(self, base, depth + 1);
    }
  };
  visit(visit, class_name, 0);
  std::vector<std::string_view> order;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (std::find(walk.begin() + static_cast<std::ptrdiff_t>(i) + 1, walk.end(), walk[i]) == walk.end() &&
        walk[i] != class_name) {
      order.push_back(walk[i]);
    }
  }
  return order;
}

}  // namespace

bool is_candidate_base_name(std::string_view name) {
  if (!capitalised(name)) return false;
  return !universal_base(name);
}

std::vector<CallEdge> dispatch_inheritance(const Graph& graph, FileFacts files) {
  // 1. The graph's callables by start position (of the languages whose overrides are
  // linked: only their files' methods are looked up by place), and its methods by
  // (language, owner, name).
  std::unordered_map<SourcePlace, CallableId, SourcePlaceHash> callable_at_start;
  TextTripleViewIndex<std::vector<CallableId>> owner_methods;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic) continue;
    if (links_overrides(c.language)) callable_at_start.insert_or_assign(SourcePlace{c.file, c.start_byte}, id);
    if (const auto owner = owner_type_of(c.qualified_name)) {
      owner_methods[TextTripleView{c.language, *owner, c.simple_name}].push_back(id);
    }
  }

  // 2. The candidate bases of every class, by simple name: the base-type lists of all the
  // classes that bear the name (two Python modules' Blueprint classes each keep their own
  // bases), else a method's copy of its class's bases.
  const std::unordered_set<std::string_view> python_classes = python_class_names(files);
  TextIndex<std::vector<std::string>> class_bases;
  for (const FileExtraction& x : files) {
    if (!links_overrides(x.language)) continue;
    for (const BaseTypeList& record : x.class_bases) {
      const std::size_t dot = record.class_name.rfind('.');
      const std::string_view name =
          dot == std::string::npos ? std::string_view(record.class_name) : std::string_view(record.class_name).substr(dot + 1);
      if (!class_like(name, x.language, python_classes)) continue;
      std::vector<std::string>& bases = class_bases[std::string(name)];
      for (std::string& base : candidate_bases(record.bases, x.language, python_classes)) {
        if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(std::move(base));
      }
    }
    for (const ExtractedCallable& c : x.callables) {
      if (c.implemented_traits.empty()) continue;
      const auto owner = owner_type_of(c.qualified_name);
      if (!owner || !class_like(*owner, x.language, python_classes) || class_bases.contains(*owner)) continue;
      class_bases.emplace(std::string(*owner), candidate_bases(c.implemented_traits, x.language, python_classes));
    }
  }

  // 3. Every overriding method, linked from the methods of its nearest ancestor that
  // defines the name.
  std::vector<CallEdge> edges;
  std::unordered_set<std::pair<CallableId, CallableId>, IdPairHash> override_pairs;
  for (const FileExtraction& x : files) {
    if (!links_overrides(x.language)) continue;
    for (const ExtractedCallable& c : x.callables) {
      if (c.implemented_traits.empty() || !overridable_kind(c.kind) || lifecycle_name(c.name)) continue;
      const auto owner = owner_type_of(c.qualified_name);
      if (!owner || !class_like(*owner, x.language, python_classes)) continue;
      const auto at = callable_at_start.find(SourcePlace{x.file, c.start_byte});
      if (at == callable_at_start.end()) continue;
      const CallableId overriding = at->second;
      for (const std::string_view ancestor : ancestors_of(class_bases, *owner)) {
        const auto* overridden = map_get_by_name_triple(owner_methods, x.language, ancestor, c.name);
        if (overridden == nullptr) continue;
        for (const CallableId p : *overridden) {
          if (p == overriding || !override_pairs.emplace(p, overriding).second) continue;
          const CallableNode& src = graph.callables.at_position(*callable_index_of(graph, p)).second;
          edges.push_back(dispatch_edge(src, overriding, "dispatch:inheritance"));
        }
        break;  // only the nearest ancestor that defines the name counts
      }
    }
  }
  // 4. A class with two or more bases runs, for a name several of its ancestors provide, the
  // method its method order meets first, also where another ancestor's method calls it on
  // self (a mixin listed before the class it is mixed into): the others' methods are
  // linked to that one.
  std::unordered_map<std::string_view, std::vector<std::string_view>> names_by_owner;
  for (const auto& [key, ids] : owner_methods) {
    if (key[0] == kPython) names_by_owner[key[1]].push_back(key[2]);
  }
  std::vector<std::string_view> mixing;  // the classes with two or more bases, in text order
  for (const auto& [class_name, bases] : class_bases) {
    if (bases.size() >= 2) mixing.push_back(class_name);
  }
  std::sort(mixing.begin(), mixing.end());
  for (const std::string_view class_name : mixing) {
    const std::vector<std::string_view> order = method_order(class_bases, class_name);
    std::unordered_map<std::string_view, std::string_view> first_provider;  // method name -> ancestor
    for (const std::string_view ancestor : order) {
      const auto names = names_by_owner.find(ancestor);
      if (names == names_by_owner.end()) continue;
      for (const std::string_view name : names->second) {
        const auto [first, added] = first_provider.try_emplace(name, ancestor);
        if (added || lifecycle_name(name) || map_get_by_name_triple(owner_methods, kPython, class_name, name) != nullptr) {
          continue;
        }
        const auto* winners = map_get_by_name_triple(owner_methods, kPython, first->second, name);
        const auto* others = map_get_by_name_triple(owner_methods, kPython, ancestor, name);
        if (winners == nullptr || others == nullptr) continue;
        for (const CallableId p : *others) {
          const CallableNode& src = graph.callables.at_position(*callable_index_of(graph, p)).second;
          for (const CallableId w : *winners) {
            if (w != p && override_pairs.emplace(p, w).second) edges.push_back(dispatch_edge(src, w, "dispatch:inheritance"));
          }
        }
      }
    }
  }
  // 5. A call on self that found no method in its class or its bases (the class binds the
  // name to a function in its body, or leaves a hook to its subclasses) runs the method of a
  // subclass that defines the name: linked from the caller to each such method. A mixin's
  // call (PyYAML's `Composer` calling `self.resolve`) runs what the subclass that mixes it
  // in gets from its other bases (`class Loader(..., Composer, ..., Resolver)`): the first
  // ancestor in that subclass's method order that defines the name.
  std::vector<std::string_view> class_names;
  for (const auto& [class_name, bases] : class_bases) class_names.push_back(class_name);
  std::sort(class_names.begin(), class_names.end());
  std::unordered_map<std::string_view, std::vector<std::string_view>> derived_of;  // base -> classes
  for (const std::string_view class_name : class_names) {
    for (const std::string& base : *map_get_by_name(class_bases, class_name)) derived_of[base].push_back(class_name);
  }
  for (const AuditUnresolvedCall& call : graph.unresolved) {
    if (!call.src || trim_white_space(call.receiver_hint) != "self") continue;
    const CallableNode* caller = graph.callables.find(*call.src);
    if (caller == nullptr || caller->language != kPython) continue;
    const auto owner = owner_type_of(caller->qualified_name);
    if (!owner || !derived_of.contains(*owner)) continue;
    std::vector<std::string_view> level{*owner};
    std::unordered_set<std::string_view> seen{*owner};
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
      std::vector<std::string_view> next;
      for (const std::string_view cls : level) {
        const auto subclasses = derived_of.find(cls);
        if (subclasses == derived_of.end()) continue;
        for (const std::string_view sub : subclasses->second) {
          if (!seen.insert(sub).second) continue;
          next.push_back(sub);
          const auto* ids = map_get_by_name_triple(owner_methods, kPython, sub, call.name);
          if (ids == nullptr && map_get_by_name(class_bases, sub)->size() >= 2) {
            for (const std::string_view ancestor : method_order(class_bases, sub)) {
              if (ancestor == *owner) continue;
              ids = map_get_by_name_triple(owner_methods, kPython, ancestor, call.name);
              if (ids != nullptr) break;
            }
          }
          if (ids == nullptr) continue;
          for (const CallableId d : *ids) {
            if (d == caller->id || !override_pairs.emplace(caller->id, d).second) continue;
            CallEdge e = dispatch_edge(*caller, d, "dispatch:inheritance");
            e.site_line = call.site_line;
            e.site_byte = call.site_byte;
            edges.push_back(std::move(e));
          }
        }
      }
      level = std::move(next);
    }
  }
  by_edge_site(edges);
  return edges;
}

}  // namespace qov
