#include "resolve/intra_file.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/error.hpp"
#include "core/work_count.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"
#include "resolve/argument_counts.hpp"
#include "resolve/argument_labels.hpp"
#include "resolve/flat_map.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/lookups.hpp"
#include "resolve/names.hpp"
#include "resolve/overloads.hpp"
#include "resolve/parameter_lists.hpp"
#include "resolve/scala_scope.hpp"
#include "resolve/scopes.hpp"
#include "resolve/type_hints.hpp"

namespace qov {
namespace {

using Kind = ExtractedCallableKind;

// Methods, constructors and the like: what a bare call cannot reach in some languages.
bool is_member_kind(Kind kind) {
  switch (kind) {
    case Kind::InherentMethod:
    case Kind::TraitMethod:
    case Kind::TraitDefaultMethod:
    case Kind::Constructor:
    case Kind::Destructor:
    case Kind::StaticMethod:
    case Kind::ClassMethod:
    case Kind::Property:
      return true;
    default:
      return false;
  }
}

bool is_closure_kind(Kind kind) { return kind == Kind::NamedClosure || kind == Kind::NamedLambda; }

// PHP writes the object itself as "$this", Perl by near-universal convention as "$self", and
// their plugins keep the dollar sign in the receiver text; both mean what "this" means elsewhere.
// PHP's late-bound "static::" names the caller's own class (or a subclass), as "self::" does.
// Elsewhere those texts are ordinary variables (a shell's or Ruby's "$this", a C "static").
bool is_self_receiver(std::string_view r, const ResolveLanguageRules& rules) {
  // Java and Kotlin name the object "this" only; a `cls` there is a variable like any other.
  if (rules.block_scoped_bindings) return r == "this";
  if (r == "self" || r == "Self" || r == "this" || r == "cls") return true;
  return rules.sigil_self_receivers && (r == "$this" || r == "$self" || r == "static");
}

// The facts of one file that every site consults, built once per call.
class FileResolver {
 public:
  FileResolver(const FileExtraction& record, const CallableIdMap& ids, std::uint32_t fanout_cap)
      : record_(record), callables_(record.callables), ids_(ids), fanout_cap_(fanout_cap),
        rules_(resolve_rules_for(record.language)) {
    const std::size_t n = callables_.size();
    owners_.reserve(n);
    by_name_.reserve(n);
    ids_by_position_.resize(n);
    if (const auto first = ids_.find({record_.file, 0}); first != ids_.end()) filed_ = ids_.entries_from(first);
    // The positions of each name form one slice of a flat list, in list order: a counting
    // sort by the name's first appearance, so no name holds a list of its own.
    std::vector<std::uint32_t> name_of(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto owner = qualifier_of(callables_[i].qualified_name);
      // A Kotlin extension function belongs to its receiver type, as calls see it.
      std::optional<std::string_view> receiver;
      if (rules_.kotlin_scopes) receiver = kotlin_extension_receiver(callables_[i].signature, callables_[i].name);
      owners_.push_back(receiver ? *receiver : owner ? type_head(*owner) : std::string_view{});
      // A Scala object's member belongs to the object, whose type is not its companion's.
      if (callables_[i].object_member != 0 && !owners_.back().empty()) {
        owners_.back() = owner_texts_.emplace_back(std::string(owners_.back()) + "$");
      }
      const auto [entry, added] = by_name_.try_emplace(callables_[i].name, NameSlice{0, 0});
      name_of[i] = static_cast<std::uint32_t>(entry - by_name_.begin());
      ++entry->second.count;
    }
    std::uint32_t start = 0;
    for (auto& [name, slice] : by_name_) {
      slice.start = start;
      start += slice.count;
    }
    std::vector<std::uint32_t> next(by_name_.size());
    for (std::size_t g = 0; g < next.size(); ++g) next[g] = by_name_.entry_at(g).second.start;
    positions_by_name_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) positions_by_name_[next[name_of[i]]++] = i;
  }

  IntraFileResult run() {
    std::vector<std::optional<std::uint32_t>> found;
    const std::span<const std::optional<std::uint32_t>> enclosing = site_enclosing_callables(record_, found);
    // Most sites of a file end in a record; the lists are filled without moving. A large
    // file's edges get room for one per site and a quarter to spare, the room the graph's
    // list keeps for the passes after: the list of a file that makes up the graph becomes
    // the graph's. Small files' lists grow as they go: in a tree of many files, room for
    // every site would be held by all of them at once until their edges join the graph.
    out_.unresolved.reserve(record_.calls.size());
    constexpr std::size_t kLargeFileSites = std::size_t{1} << 16;
    if (record_.calls.size() >= kLargeFileSites) out_.edges.reserve(record_.calls.size() + record_.calls.size() / 4);
    for (std::size_t i = 0; i < record_.calls.size(); ++i) resolve_site(record_.calls[i], enclosing[i]);
    flush_steps();
    return std::move(out_);
  }

 private:
  struct Enclosing {
    std::uint32_t position;
    CallableId id;
  };

  // The id the merge gave the callable at `position`, looked up once per callable.
  std::optional<CallableId> id_at(std::uint32_t position) {
    IdSlot& slot = ids_by_position_[position];
    if (!slot.known) {
      slot.known = true;
      const CallableIndexKey key{record_.file, position};
      if (position < filed_.size() && filed_[position].first == key) {
        slot.id = filed_[position].second;
      } else if (const auto it = ids_.find(key); it != ids_.end()) {
        slot.id = it->second;
      }
    }
    return slot.id;
  }

  void resolve_site(const CallSite& site, std::optional<std::uint32_t> enclosing_position) {
    std::optional<Enclosing> enclosing;
    if (enclosing_position) {
      if (const auto id = id_at(*enclosing_position)) enclosing = Enclosing{*enclosing_position, *id};
    }
    if (site.receiver == kStringRefMarker) return;
    if (site.receiver == kValueRefMarker) return value_reference(site, enclosing);

    const std::span<const Candidate> named = candidates_named(site.callee);
    // One list serves every site in turn: a site's candidates are done with before the next.
    std::vector<Candidate>& candidates = site_candidates_;
    std::uint32_t removed = 0;
    std::vector<Candidate> overrides;
    std::string_view receiver = site.receiver;
    // Scala: an object inside another (`Fiber.Runtime$`) by its own name, as its members'
    // owner reads; one written with another package than the file's is no object of it.
    bool elsewhere = false;
    if (rules_.scala_scopes && receiver.ends_with('$')) receiver = scala_receiver_object(receiver, package(), elsewhere);
    const bool self = is_self_receiver(receiver, rules_);
    const bool on_self_object = rules_.bare_calls_on_self && (receiver.empty() || receiver == "self");
    // A receiver's own type among many candidates of the name (a method every type of a
    // file declares): its own alone are copied, so each site costs what the type has. So are
    // the caller's own type's for a call on itself, and, for a receiver that owns none, those
    // whose qualified name holds the receiver as a piece (a `super()` owns nothing).
    const bool many = named.size() > kOwnerTableAbove && !receiver.empty() && !on_self_object;
    const std::string_view own_type = self && enclosing ? owners_[enclosing->position] : std::string_view{};
    const bool owned = many && !self && owned_by(receiver, site.callee);
    const bool self_owned = many && self && !own_type.empty() && owned_by(own_type, site.callee);
    const bool segmented = many && !self && !owned;
    if (segmented) {
      const std::span<const Candidate> pieces = with_segment(receiver, site.callee);
      candidates.assign(pieces.begin(), pieces.end());
    } else if (!owned && !self_owned) {
      candidates.assign(named.begin(), named.end());
    }
    count_steps(candidates.size());
    if (elsewhere) candidates.clear();
    if (rules_.kotlin_scopes) {
      std::erase_if(candidates, [&](Candidate c) { return kotlin_hidden(callables_[c].attributes); });
    }
    // A Go call on a value or through a package name never reaches a function of the file's
    // own package.
    if (rules_.go_packages && !receiver.empty()) {
      std::erase_if(candidates, [&](Candidate c) { return !is_member_kind(callables_[c].kind); });
    }
    // JavaScript: a declared function or a variable holding one is no object's member.
    if (rules_.imports_bind_names && !receiver.empty()) {
      std::erase_if(candidates, [&](Candidate c) { return callables_[c].js_naming == kJsNamedByBinding; });
    }
    if (owned && !candidates.empty()) {
      // Narrowed to the receiver's type already.
    } else if (rules_.bare_calls_on_self && (receiver.empty() || receiver == "self")) {
      // A call on the caller's own object: of this file's candidates only those of its own
      // class or module (a top-level definition's, for a caller outside every class); the
      // methods its ancestors and includers define, the cross-file pass finds by their names.
      const std::string_view own = enclosing ? owner_path_of(enclosing->position) : std::string_view{};
      std::erase_if(candidates, [&](Candidate c) { return owner_path_of(c) != own; });
    } else if (self && self_owned && !candidates.empty()) {
      // Narrowed to the caller's own type already.
    } else if (self) {
      if (self_owned) {
        candidates.assign(named.begin(), named.end());
        count_steps(candidates.size());
        if (rules_.go_packages) std::erase_if(candidates, [&](Candidate c) { return !is_member_kind(callables_[c].kind); });
        if (rules_.imports_bind_names) {
          std::erase_if(candidates, [&](Candidate c) { return callables_[c].js_naming == kJsNamedByBinding; });
        }
      }
      narrow_to_own_type(candidates, enclosing);
      // A method's call on its own object whose class defines no method of the name runs
      // what the class's bases define, which the cross-file pass follows; never the method
      // of another class of the file.
      if (rules_.self_calls_follow_bases && enclosing && is_member_kind(callables_[enclosing->position].kind) &&
          std::none_of(candidates.begin(), candidates.end(), [&](Candidate c) { return owner_is(c, own_type); })) {
        candidates.clear();
      }
    } else if (segmented) {
      // Narrowed to the pieces already (no type owns the name under the receiver's).
    } else if (!receiver.empty()) {
      if (owned) {
        candidates.assign(named.begin(), named.end());
        count_steps(candidates.size());
      }
      if (owned && rules_.go_packages) {
        std::erase_if(candidates, [&](Candidate c) { return !is_member_kind(callables_[c].kind); });
      }
      if (owned && rules_.imports_bind_names) {
        std::erase_if(candidates, [&](Candidate c) { return callables_[c].js_naming == kJsNamedByBinding; });
      }
      const bool declared = site.typed_receiver != 0 && rules_.declared_receiver_types;
      if (declared && rules_.rust_paths && rust_builtin_method(receiver, site.callee)) {
        candidates.clear();  // the built-in type's own method
      } else {
        narrow_to_receiver(candidates, receiver, declared);
        if (declared && rules_.cpp && candidates.size() >= 2) narrow_to_cpp_scope(candidates, receiver, enclosing);
      }
    } else if (site.bound_locally != 0) {
      candidates.clear();  // a parameter's or a variable's value: no callable of the file by its name
    } else {
      if (rules_.go_packages) go_local_closures(candidates, site.byte);
      // The imported thing, which no callable of this file is.
      if (rules_.imports_bind_names && imported_locals().contains(site.callee)) candidates.clear();
      if (rules_.bare_calls_skip_members) {
        const std::size_t before = candidates.size();
        // A function set on an object's member (`inst.optional = () => ...`) is named only
        // through the object.
        std::erase_if(candidates, [&](Candidate c) {
          return is_member_kind(callables_[c].kind) || callables_[c].js_naming == kJsNamedAsMember;
        });
        removed = static_cast<std::uint32_t>(before - candidates.size());
      }
      if (rules_.local_functions_scoped) {
        const CallableNesting& scopes = nesting();
        std::erase_if(candidates,
                      [&](Candidate c) { return !visible_candidate_scope(callables_, scopes, c, site.byte).visible; });
      }
      if (rules_.scala_scopes) keep_in_scala_scope(candidates, enclosing);
      if (rules_.nested_scopes && candidates.size() >= 2) nested_scope_filter(candidates, callables_, nesting(), site.byte);
      if (rules_.bare_calls_prefer_own_type && enclosing && candidates.size() >= 2) {
        // A Java method called bare on its own object may run an override of a subclass.
        if (rules_.bare_calls_own_class) overrides = subclass_overrides(candidates, *enclosing, site.arity);
        narrow_to_own_type(candidates, enclosing);
      }
      // Java and Kotlin: a method of another class is out of a bare call's reach.
      if (rules_.bare_calls_own_class || rules_.kotlin_scopes) keep_in_bare_scope(candidates, enclosing, site.byte);
      // Swift: nor is a member of a type unrelated to the caller's (cross_file's fan-out says
      // the same of the other files' members).
      if (rules_.bare_calls_own_family && enclosing && !owners_[enclosing->position].empty()) {
        const std::string_view own = owners_[enclosing->position];
        const auto last = [](std::string_view t) { return t.substr(t.rfind('.') == std::string_view::npos ? 0 : t.rfind('.') + 1); };
        std::erase_if(candidates, [&](Candidate c) {
          const std::string_view owner = owners_[c];
          return !owner.empty() && owner != own && !derives_from(own, last(owner)) && !derives_from(owner, last(own));
        });
      }
    }
    // Scala: when no method of the receiver's type takes the call's arguments, the call is to
    // one the type has from elsewhere (a trait, a library).
    if (rules_.receivers_need_types && !receiver.empty() && site.arity) {
      std::erase_if(candidates, [&](Candidate c) {
        return !accepts_argument_count(callables_[c].name, callables_[c].signature, *site.arity);
      });
    }
    // A call reaches only the overloads that take its arguments, and not the one it sits in
    // while a sibling does.
    if (overloads_ && !candidates.empty()) choose_among(candidates, site, enclosing);
    // Rust: `T::from(x)` runs the `impl From<A> for T` whose A is x's type.
    if (rules_.rust_paths && candidates.size() >= 2 && !site.argument_types.empty()) {
      std::vector<std::string_view> names;
      names.reserve(candidates.size());
      for (const Candidate c : candidates) names.push_back(callables_[c].qualified_name);
      std::vector<Candidate> kept;
      for (const std::size_t i : choose_from_impls(names, site)) kept.push_back(candidates[i]);
      candidates = std::move(kept);
    }
    // Labels are part of the called name: a candidate whose parameters do not take them is
    // another function (a synthesized `init(rawValue:)`, a framework's method).
    if (rules_.overloads_by_labels) {
      std::erase_if(candidates, [&](Candidate c) { return !swift_takes_labels(callables_[c].signature, site.string_hint); });
      // Of overloads with the same labels, those a string literal, the result and the receiver
      // pick (the arguments' types picked before, with the other typed languages').
      swift_choose_overloads(
          candidates, [&](Candidate c) -> std::string_view { return callables_[c].signature; }, site.string_hint,
          swift_receiver_kind(record_, site));
    }
    if (rules_.methods_by_argument_count && site.arity) {
      std::erase_if(candidates, [&](Candidate c) {
        return !ruby_takes_argument_count(callables_[c].signature, callables_[c].name, *site.arity);
      });
    }
    // `this(...)` in a constructor runs another constructor of the class (Scala's primary one
    // among them, which is no callable here): a constructor never calls itself.
    if (enclosing && site.callee == "this" && site.receiver.empty()) {
      std::erase(candidates, enclosing->position);
    }
    if (rules_.kotlin_scopes && enclosing) keep_member_extensions_in_scope(candidates, enclosing->position);
    const std::size_t edges_before = out_.edges.size();
    decide(site, enclosing, candidates, removed);
    // The overrides stand beside the own class's targets, never in place of them.
    if (overrides.empty() || out_.edges.size() == edges_before || !enclosing) return;
    for (Candidate c : overrides) {
      if (std::find(candidates.begin(), candidates.end(), c) == candidates.end()) {
        edge(site, *enclosing, c, ViaKind::Direct, Confidence::Medium);
      }
    }
  }

  void choose_among(std::vector<Candidate>& candidates, const CallSite& site, const std::optional<Enclosing>& enclosing) {
    std::vector<OverloadCandidate> views;
    views.reserve(candidates.size());
    std::optional<std::size_t> caller;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const ExtractedCallable& c = callables_[candidates[i]];
      views.push_back({c.name, c.signature});
      if (enclosing && candidates[i] == enclosing->position) caller = i;
    }
    const DerivesFrom derives = [this](std::string_view derived, std::string_view base) {
      return derives_from(derived, base) ? 1 : 0;
    };
    std::vector<Candidate> kept;
    for (std::size_t i : choose_overloads(record_.language, views, site, caller, &derives)) kept.push_back(candidates[i]);
    candidates = std::move(kept);
  }

  // Kotlin: an extension declared inside a class is in reach only in that class's scope, so a
  // call of it from another class (its subclasses and the classes around the caller aside)
  // never reaches it: TaggedEncoder's `descriptor.getTag(i)` is no TaggedDecoder's getTag.
  void keep_member_extensions_in_scope(std::vector<Candidate>& candidates, std::uint32_t caller) {
    if (candidates.size() < 2) return;
    const std::vector<std::string_view> around = kotlin_enclosing_classes(callables_[caller].qualified_name);
    std::erase_if(candidates, [&](Candidate c) {
      const ExtractedCallable& callee = callables_[c];
      if (!kotlin_extension_receiver(callee.signature, callee.name)) return false;
      const std::vector<std::string_view> declaring = kotlin_enclosing_classes(callee.qualified_name);
      if (declaring.empty()) return false;  // a top-level extension
      const std::string_view owner = declaring.back();
      return std::none_of(around.begin(), around.end(), [&](std::string_view mine) {
        return mine == owner || derives_from(mine, owner) || derives_from(owner, mine);
      });
    });
  }

  // Whether the base lists of the file's classes lead from `derived` to `base`.
  bool derives_from(std::string_view derived, std::string_view base) {
    if (!bases_) {
      bases_.emplace();
      // Swift's type declarations name their bases also where no method of their own carries
      // them (a protocol that refines another, its methods in an extension).
      for (const BaseTypeList& list : rules_.bare_calls_own_family ? std::span<const BaseTypeList>(record_.class_bases)
                                                                    : std::span<const BaseTypeList>{}) {
        auto& entry = (*bases_)[list.class_name];
        for (const std::string& b : list.bases) {
          std::string_view head = type_head(b);
          head = head.substr(head.rfind('.') == std::string_view::npos ? 0 : head.rfind('.') + 1);
          if (std::find(entry.begin(), entry.end(), head) == entry.end()) entry.push_back(head);
        }
      }
      for (std::size_t i = 0; i < callables_.size(); ++i) {
        if (owners_[i].empty() || callables_[i].implemented_traits.empty()) continue;
        auto& list = (*bases_)[owners_[i]];
        if (!list.empty()) continue;
        for (const std::string& b : callables_[i].implemented_traits) {
          std::string_view head = type_head(b);
          head = head.substr(head.rfind('.') == std::string_view::npos ? 0 : head.rfind('.') + 1);
          list.push_back(head);
        }
      }
    }
    std::vector<std::string_view> level{derived};
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
      std::vector<std::string_view> next;
      for (std::string_view t : level) {
        const auto it = bases_->find(t);
        if (it == bases_->end()) continue;
        for (std::string_view b : it->second) {
          if (b == base) return true;
          next.push_back(b);
        }
      }
      level = std::move(next);
    }
    return false;
  }

  // The candidates of classes that name the enclosing callable's own class among their bases
  // and take as many arguments as the call passes, when that class has candidates of its own;
  // none otherwise, and none past the fan-out cap.
  std::vector<Candidate> subclass_overrides(const std::vector<Candidate>& candidates, const Enclosing& enclosing,
                                            std::optional<std::uint32_t> arity) const {
    std::vector<Candidate> out;
    const std::string_view own = owners_[enclosing.position];
    if (own.empty() || std::none_of(candidates.begin(), candidates.end(), [&](Candidate c) { return owner_is(c, own); })) {
      return out;
    }
    // Where a method is virtual only by a keyword, a call of one that is not runs it alone.
    if (rules_.virtual_by_keyword && std::none_of(candidates.begin(), candidates.end(), [&](Candidate c) {
          if (!owner_is(c, own)) return false;
          const std::string_view sig = callables_[c].signature;
          const std::string_view head = sig.substr(0, sig.find('('));
          return head.find("virtual ") != std::string_view::npos || head.find("abstract ") != std::string_view::npos ||
                 head.find("override ") != std::string_view::npos;
        })) {
      return out;
    }
    for (Candidate c : candidates) {
      for (const std::string& base : callables_[c].implemented_traits) {
        std::string_view head = type_head(base);
        head = head.substr(head.rfind('.') == std::string_view::npos ? 0 : head.rfind('.') + 1);
        if (head == own && !owner_is(c, own)) {
          if (!arity || accepts_argument_count(callables_[c].name, callables_[c].signature, *arity)) out.push_back(c);
          break;
        }
      }
    }
    if (out.size() > fanout_cap_) out.clear();
    return out;
  }

  // The types whose members a bare call in the callable at `position` names: a Kotlin
  // extension's receiver type, a Kotlin class's own (the callable that stands for its
  // constructor), the classes around it, and the bases of all of these the file declares.
  std::vector<std::string_view> own_and_base_types(std::uint32_t position) {
    const ExtractedCallable& c = callables_[position];
    std::vector<std::string_view> types;
    if (rules_.kotlin_scopes) {
      if (const auto receiver = kotlin_extension_receiver(c.signature, c.name)) types.push_back(*receiver);
      if (c.kind == Kind::Constructor) types.push_back(c.name);
    }
    std::string_view rest = c.qualified_name;
    for (std::size_t dot = rest.rfind('.'); dot != std::string_view::npos; dot = rest.rfind('.')) {
      rest = rest.substr(0, dot);
      const std::string_view segment = rest.substr(rest.rfind('.') == std::string_view::npos ? 0 : rest.rfind('.') + 1);
      if (!starts_with_uppercase(segment)) break;  // the package
      types.push_back(segment);
    }
    with_file_bases(types);
    return types;
  }

  // Appends to `types` the bases the file declares for them, and theirs in turn.
  void with_file_bases(std::vector<std::string_view>& types) {
    if (!bases_known_) {
      bases_known_ = true;
      const auto add = [&](std::string_view owner, std::span<const std::string> list) {
        std::vector<std::string_view>& bases = bases_by_owner_[owner];
        for (const std::string& base : list) {
          std::string_view head = type_head(base);
          head = head.substr(head.rfind('.') == std::string_view::npos ? 0 : head.rfind('.') + 1);
          if (std::find(bases.begin(), bases.end(), head) == bases.end()) bases.push_back(head);
        }
      };
      for (std::uint32_t i = 0; i < callables_.size(); ++i) {
        if (owners_[i].empty() || callables_[i].implemented_traits.empty()) continue;
        add(owners_[i], callables_[i].implemented_traits);
      }
      for (const BaseTypeList& list : record_.class_bases) {
        const std::string_view name = list.class_name;
        const std::size_t at = name.find_last_of(".:");  // Scala's names its scopes with "::"
        add(name.substr(at == std::string_view::npos ? 0 : at + 1), list.bases);
      }
    }
    for (std::size_t i = 0; i < types.size() && types.size() < 64; ++i) {
      const auto it = bases_by_owner_.find(types[i]);
      if (it == bases_by_owner_.end()) continue;
      for (const std::string_view base : it->second) {
        if (std::find(types.begin(), types.end(), base) == types.end()) types.push_back(base);
      }
    }
  }

  // Scala: keeps the candidates a bare call can name: a top-level definition, a member of a
  // class, object or trait around the caller or of their bases, or a member of an object the
  // file imports. A member of any other class is out of reach: a case class calling its own
  // `copy`, which the compiler writes, calls no other class's `copy`.
  void keep_in_scala_scope(std::vector<Candidate>& candidates, const std::optional<Enclosing>& enclosing) {
    // A site outside every callable is recorded as such, whatever its candidates.
    if (candidates.empty() || !enclosing) return;
    // The caller's own type (an object's with its `$`), then the scopes around it, objects or
    // classes.
    std::vector<std::string_view> types;
    if (!owners_[enclosing->position].empty()) types.push_back(owners_[enclosing->position]);
    const std::vector<std::string_view> scopes = scala_enclosing_scopes(callables_[enclosing->position].qualified_name);
    std::vector<std::string> objects;
    objects.reserve(scopes.size());  // no reallocation: `types` views them
    for (std::size_t i = 1; i < scopes.size(); ++i) {
      types.push_back(scopes[i]);
      types.push_back(objects.emplace_back(std::string(scopes[i]) + "$"));
    }
    with_file_bases(types);
    if (!imported_objects_) imported_objects_ = scala_imported_objects(record_.imports);
    std::erase_if(candidates, [&](Candidate c) {
      const std::string_view owner = owners_[c];
      if (owner.empty() || std::find(types.begin(), types.end(), owner) != types.end()) return false;
      return !scala_imports_member(*imported_objects_, owner, callables_[c].name);
    });
  }

  // Keeps the candidates a bare call can name: members of the caller's own types and their
  // bases; in Kotlin also top-level functions and extension functions.
  void keep_in_bare_scope(std::vector<Candidate>& candidates, const std::optional<Enclosing>& enclosing,
                          std::uint32_t byte) {
    // A site outside every callable is recorded as such, whatever its candidates.
    if (candidates.empty() || !enclosing) return;
    const std::vector<std::string_view> own = own_and_base_types(enclosing->position);
    // A Java caller in no class the file names leaves the candidates as they are.
    if (own.empty() && !rules_.kotlin_scopes) return;
    std::erase_if(candidates, [&](Candidate c) {
      const std::string_view owner = owners_[c];
      if (rules_.kotlin_scopes && (owner.empty() || !starts_with_uppercase(owner))) {
        // Top level, or declared inside another callable (a local function, a method of an
        // object expression): then only a call inside that callable names it.
        const std::optional<std::uint32_t> around = declared_inside(c);
        if (!around) return false;
        const ExtractedCallable& outer = callables_[*around];
        return byte < outer.start_byte || byte >= outer.end_byte;
      }
      return std::find(own.begin(), own.end(), owner) == own.end();
    });
  }

  // The earliest callable of the file's list, a constructor aside, whose span holds callable
  // `c`'s and is not the same: the callable a Kotlin function is declared inside. Worked out
  // for all callables at once from how they nest; spans that do not nest are scanned, each
  // callable once.
  std::optional<std::uint32_t> declared_inside(std::uint32_t c) {
    if (!declared_inside_) {
      const CallableNesting& n = nesting();
      declared_inside_.emplace(callables_.size());
      if (n.nests()) {
        // Of each group of equal spans, the earliest callable not a constructor, kept at the
        // group's first member in the nesting order (the one `scope_of` names).
        std::vector<std::optional<std::uint32_t>> of_span(callables_.size());
        std::optional<std::uint32_t> first;
        for (const std::uint32_t i : n.outer_first()) {
          const ExtractedCallable& x = callables_[i];
          if (!first || callables_[*first].start_byte != x.start_byte || callables_[*first].end_byte != x.end_byte) {
            first = i;
          }
          if (x.kind != Kind::Constructor && (!of_span[*first] || i < *of_span[*first])) of_span[*first] = i;
        }
        for (const std::uint32_t i : n.outer_first()) {
          const std::optional<std::uint32_t> s = n.scope_of(i);
          if (!s) continue;
          std::optional<std::uint32_t> best = (*declared_inside_)[*s];
          if (of_span[*s] && (!best || *of_span[*s] < *best)) best = of_span[*s];
          (*declared_inside_)[i] = best;
        }
      } else {
        declared_inside_scanned_.assign(callables_.size(), false);
      }
    }
    if (!declared_inside_scanned_.empty() && !declared_inside_scanned_[c]) {
      declared_inside_scanned_[c] = true;
      const ExtractedCallable& target = callables_[c];
      for (std::uint32_t i = 0; i < callables_.size(); ++i) {
        const ExtractedCallable& outer = callables_[i];
        const bool around = outer.start_byte <= target.start_byte && target.end_byte <= outer.end_byte &&
                            (outer.start_byte != target.start_byte || outer.end_byte != target.end_byte);
        if (around && outer.kind != Kind::Constructor) {
          (*declared_inside_)[c] = i;
          break;
        }
      }
    }
    return (*declared_inside_)[c];
  }

  // The package the file's last "package" fact names; empty without one.
  std::string_view package() const {
    std::string_view out;
    for (const ImportFact& fact : record_.imports) {
      if (fact.kind == "package") out = fact.target;
    }
    return out;
  }

  // The local names the file's imports bind: `import x from`, `import {a, b as c} from`,
  // `const x = require(...)` and `const {a, b} = require(...)`. Built on first use.
  // How the file's callables nest, worked out once on first use.
  const CallableNesting& nesting() {
    if (!nesting_) nesting_.emplace(callables_);
    return *nesting_;
  }

  const std::unordered_set<std::string_view>& imported_locals() {
    if (imported_locals_) return *imported_locals_;
    imported_locals_.emplace();
    for (const ImportFact& fact : record_.imports) {
      if (fact.kind != "import" && fact.kind != "from-import") continue;
      std::string_view list = fact.alias;
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view item = trim_white_space(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (const std::size_t as = item.find(" as "); as != std::string_view::npos) {
          item = trim_white_space(item.substr(as + 4));
        }
        if (!item.empty()) imported_locals_->insert(item);
      }
    }
    return *imported_locals_;
  }

  std::span<const Candidate> candidates_named(std::string_view name) const {
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return {};
    return std::span<const Candidate>(positions_by_name_).subspan(it->second.start, it->second.count);
  }

  // The whole path of the class or module a callable is defined in; empty at the top level.
  std::string_view owner_path_of(std::uint32_t position) const {
    const auto split = split_qualified_name(callables_[position].qualified_name);
    return split ? split->first : std::string_view{};
  }

  // A Go function literal bound with `:=` is a callable named after its variable, which only
  // the function around it sees: a bare call inside that function after the binding calls
  // the latest such literal (and no function of the package by that name); any other call
  // none of them.
  void go_local_closures(std::vector<Candidate>& candidates, std::uint32_t byte) {
    if (candidates.empty()) return;
    const std::vector<std::optional<std::uint32_t>>& within = containers();
    std::optional<Candidate> local;
    bool nested = false;
    for (Candidate c : candidates) {
      const std::optional<std::uint32_t> outer = within[c];
      if (!outer) continue;
      nested = true;
      const ExtractedCallable& around = callables_[*outer];
      if (around.start_byte <= byte && byte < around.end_byte && callables_[c].start_byte <= byte &&
          (!local || callables_[*local].start_byte <= callables_[c].start_byte)) {
        local = c;
      }
    }
    if (local) {
      candidates.assign(1, *local);
    } else if (nested) {
      std::erase_if(candidates, [&](Candidate c) { return within[c].has_value(); });
    }
  }

  // The innermost callable of the file around each one (none at file level), built on first
  // use.
  const std::vector<std::optional<std::uint32_t>>& containers() {
    if (!containers_) containers_ = containing_callables(callables_);
    return *containers_;
  }

  static constexpr std::size_t kOwnerTableAbove = 32;

  // The file's callables by (name, owner type), each list in list order; built on first use.
  const FlatTextPairMap<std::vector<Candidate>>& by_name_owner() {
    if (by_name_owner_) return *by_name_owner_;
    by_name_owner_.emplace();
    count_steps(callables_.size());
    for (Candidate c = 0; c < callables_.size(); ++c) {
      if (!owners_[c].empty()) (*by_name_owner_)[TextPairView{callables_[c].name, owners_[c]}].push_back(c);
    }
    return *by_name_owner_;
  }

  // Two owner types match when both exist and are non-empty and equal.
  bool owner_is(Candidate c, std::string_view type) const { return !type.empty() && owners_[c] == type; }

  // Keeps the candidates of the enclosing callable's own type; unchanged when none is.
  void narrow_to_own_type(std::vector<Candidate>& candidates, const std::optional<Enclosing>& enclosing) const {
    if (!enclosing) return;
    const std::string_view own = owners_[enclosing->position];
    if (own.empty()) return;
    std::vector<Candidate> kept;
    for (Candidate c : candidates) {
      if (owner_is(c, own)) kept.push_back(c);
    }
    if (!kept.empty()) candidates = std::move(kept);
  }

  // The callables named `name` whose qualified name has `segment` as one of its pieces
  // between "::" or "." separators (`has_name_segment`), in list order; built on first use.
  std::span<const Candidate> with_segment(std::string_view segment, std::string_view name) {
    if (!by_segment_) {
      by_segment_.emplace();
      count_steps(callables_.size());
      std::vector<std::string_view> pieces;
      for (Candidate c = 0; c < callables_.size(); ++c) {
        const std::string_view q = callables_[c].qualified_name;
        pieces.clear();
        for (const std::string_view sep : {std::string_view("::"), std::string_view(".")}) {
          for (std::size_t start = 0;;) {
            const std::size_t at = q.find(sep, start);
            pieces.push_back(q.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
            if (at == std::string_view::npos) break;
            start = at + sep.size();
          }
        }
        std::sort(pieces.begin(), pieces.end());
        pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
        for (const std::string_view p : pieces) (*by_segment_)[TextPairView{p, callables_[c].name}].push_back(c);
      }
    }
    const auto it = by_segment_->find(TextPairView{segment, name});
    if (it == by_segment_->end()) return {};
    return it->second;
  }

  // Fills the site's list with the callables of the name the receiver's type owns, in list
  // order; false (the list untouched) when it owns none.
  bool owned_by(std::string_view receiver, std::string_view callee) {
    const auto it = by_name_owner().find(TextPairView{callee, receiver});
    if (it == by_name_owner().end()) return false;
    site_candidates_.assign(it->second.begin(), it->second.end());
    return true;
  }

  // Keeps the candidates whose owner type is the receiver, else those whose qualified name
  // has the receiver as a segment (possibly none); a receiver that is a declared type keeps
  // the methods of that type only.
  void narrow_to_receiver(std::vector<Candidate>& candidates, std::string_view receiver, bool declared) const {
    count_steps(candidates.size());
    std::vector<Candidate> kept;
    for (Candidate c : candidates) {
      if (owner_is(c, receiver)) kept.push_back(c);
    }
    if (kept.empty() && !declared) {
      for (Candidate c : candidates) {
        // Ruby: the outermost module of the candidate's path is an object of its own
        // (`Mustermann.register` in Mustermann::Pattern is the module's register, not
        // Pattern.register); a name inside the path may be the class (a `converter` of
        // Kramdown::Converter::Base).
        const std::string_view path = callables_[c].qualified_name;
        if (rules_.bare_calls_on_self && owners_[c] != receiver && path.starts_with(receiver) &&
            path.substr(receiver.size()).starts_with("::")) {
          continue;
        }
        if (has_name_segment(receiver, callables_[c].qualified_name)) kept.push_back(c);
      }
    }
    candidates = std::move(kept);
  }

  // C++: of the methods of several classes of the declared type's simple name, those the
  // written type names: `SkipList::Iterator` the one nested in SkipList, a bare `Iterator` one
  // at namespace level or nested in a class around the caller. Unchanged when none is.
  void narrow_to_cpp_scope(std::vector<Candidate>& candidates, std::string_view receiver,
                           const std::optional<Enclosing>& enclosing) const {
    const std::size_t cut = receiver.rfind("::");
    const std::string_view outer = cut == std::string_view::npos ? std::string_view{} : type_head(receiver.substr(0, cut));
    const std::string_view caller = enclosing ? std::string_view(callables_[enclosing->position].qualified_name) : "";
    std::vector<Candidate> kept;
    for (Candidate c : candidates) {
      const std::string_view parent = class_around_owner(callables_[c].qualified_name);
      const bool nested =
          !parent.empty() && std::find(owners_.begin(), owners_.end(), parent) != owners_.end();
      if (!outer.empty() ? parent == outer : (!nested || caller.find(parent) != std::string_view::npos)) kept.push_back(c);
    }
    if (!kept.empty()) candidates = std::move(kept);
  }

  void decide(const CallSite& site, const std::optional<Enclosing>& enclosing, const std::vector<Candidate>& candidates,
              std::uint32_t removed) {
    if (candidates.empty()) {
      if (removed != 0) {
        return record(site, enclosing, {UnresolvedReasonKind::NotInScopeForBareCall, removed, {}});
      }
      return record(site, enclosing, {UnresolvedReasonKind::NoCandidateInFile, 0, {}});
    }
    if (candidates.size() == 1) {
      if (!enclosing) return record(site, enclosing, {UnresolvedReasonKind::NoEnclosingCallable, 0, {}});
      return edge(site, *enclosing, candidates.front(), ViaKind::Direct, Confidence::High);
    }
    if (enclosing) {
      const OverloadDecision overload =
          decide_overload_set(candidates, callables_, record_.language, site.arity, fanout_cap_);
      if (overload.is_overload_set) {
        if (overload.cap_exceeded) {
          return record(site, enclosing, {UnresolvedReasonKind::FanoutCapExceeded, *overload.cap_exceeded, {}});
        }
        for (Candidate c : overload.targets) edge(site, *enclosing, c, ViaKind::Direct, overload.confidence);
        return;
      }
    }
    record(site, enclosing, {UnresolvedReasonKind::AmbiguousInFile, 0, {}},
           static_cast<std::uint32_t>(candidates.size()));
  }

  // A function named as a value: a reference edge when exactly one callable of the name
  // exists and it is no closure; otherwise nothing, and never a record.
  void value_reference(const CallSite& site, const std::optional<Enclosing>& enclosing) {
    if (!enclosing || site.bound_locally != 0) return;
    // A Go method value or package function whose operand the type hints named: the
    // cross-file pass finds it among that type's or package's callables.
    if (rules_.go_packages && !site.string_hint.empty()) return;
    const std::span<const Candidate> named = candidates_named(site.callee);
    if (named.size() != 1) return;
    const Candidate target = named.front();
    if (is_closure_kind(callables_[target].kind)) return;
    edge(site, *enclosing, target, ViaKind::Reference, Confidence::Medium);
  }

  void edge(const CallSite& site, const Enclosing& from, Candidate to, ViaKind via, Confidence confidence) {
    const std::optional<CallableId> to_id = id_at(to);
    if (!to_id) {
      invariant_failed("intra-file resolution chose a callable that the merge gave no id; every callable of "
                       "every file must have one before resolution starts");
    }
    CallEdge& e = out_.edges.emplace_back();
    e.src = from.id;
    e.dst = *to_id;
    e.site_line = site.line;
    e.site_byte = site.byte;
    e.confidence = confidence;
    e.via.kind = via;
    e.resolver = TagText::fixed(kIntraFileResolver);
    e.weight = 1;
  }

  void record(const CallSite& site, const std::optional<Enclosing>& enclosing, UnresolvedReason reason,
              std::uint32_t file_local = 0) {
    AuditUnresolvedCall& u = out_.unresolved.emplace_back();
    if (enclosing) u.src = enclosing->id;
    u.file = record_.file;
    u.site_line = site.line;
    u.site_byte = site.byte;
    u.name = site.callee;
    u.receiver_hint = site.receiver;
    u.reason = std::move(reason);
    u.receiver_provenance = ReceiverProvenance::None;
    u.candidates.file_local = file_local;
  }

  const FileExtraction& record_;
  std::span<const ExtractedCallable> callables_;
  const CallableIdMap& ids_;
  std::uint32_t fanout_cap_;
  const ResolveLanguageRules& rules_;
  std::optional<std::unordered_set<std::string_view>> imported_locals_;
  std::optional<std::vector<ScalaImportedObject>> imported_objects_;  // Scala, read on first use
  std::optional<CallableNesting> nesting_;
  std::optional<std::vector<std::optional<std::uint32_t>>> declared_inside_;  // by callable
  std::vector<bool> declared_inside_scanned_;  // spans that do not nest: each answered once
  std::optional<std::vector<std::optional<std::uint32_t>>> containers_;
  std::optional<FlatTextPairMap<std::vector<Candidate>>> by_segment_;  // (qualified-name piece, name)
  std::optional<FlatTextPairMap<std::vector<Candidate>>> by_name_owner_;
  bool bases_known_ = false;
  std::unordered_map<std::string_view, std::vector<std::string_view>> bases_by_owner_;  // from the file's callables
  bool overloads_ = reads_parameter_lists(record_.language);  // overloads told apart by their lists
  std::vector<std::string_view> owners_;  // owner type per callable; empty: none
  // The file's classes to their bases' names, built on first use.
  std::optional<std::unordered_map<std::string_view, std::vector<std::string_view>>> bases_;
  std::deque<std::string> owner_texts_;     // the owner types `owners_` makes (a Scala object's)
  struct NameSlice {
    std::uint32_t start;
    std::uint32_t count;
  };
  FlatTextMap<NameSlice> by_name_;         // the slice of `positions_by_name_` of each name
  std::vector<Candidate> positions_by_name_;
  struct IdSlot {
    bool known = false;
    std::optional<CallableId> id;
  };
  std::vector<IdSlot> ids_by_position_;  // by position among the file's callables
  std::span<const CallableIdMap::value_type> filed_;  // the entries filed from position 0's on
  std::vector<Candidate> site_candidates_;  // the candidates of the site being resolved
  IntraFileResult out_;
};

}  // namespace

IntraFileResult resolve_intra_file(const FileExtraction& record, const CallableIdMap& ids, std::uint32_t fanout_cap) {
  return FileResolver(record, ids, fanout_cap).run();
}

}  // namespace qov
