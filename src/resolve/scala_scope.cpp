/*
 * Resolves Scala names by their text: which objects a file's imports open, which registered type a
 * written type name stands for, and which methods a name reaches through a type's bases. Scopes
 * are joined with "::", and a trailing `$` keeps an object's key apart from that of a class of the
 * same name. `ScalaTypes` is the shared state: keys must be added before lookups, since a lookup
 * finds only what is registered. `scala_members` climbs the bases by resolving each written base
 * with `scala_type_keys`, as seen from the type that names it. The results are largely views, so
 * the texts behind them must stay alive.
 */
#include "resolve/scala_scope.hpp"

#include <algorithm>
#include <cctype>

#include "core/unicode.hpp"
#include "resolve/lookups.hpp"

namespace qov {
namespace {

// Decodes the first code point rather than testing a byte, so a non-ASCII capital counts too. The
// code below relies on this to tell a type or object from a package.
bool capitalised(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  return is_upper_case(decode_utf8(text, pos));
}

std::string_view last_dot_segment(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

}  // namespace

std::vector<ScalaImportedObject> scala_imported_objects(std::span<const ImportFact> imports) {
  std::vector<ScalaImportedObject> out;
  for (const ImportFact& fact : imports) {
    if (fact.kind != "import") continue;
    // The plugin keeps the text without white space: `a.b.Obj._`, `Obj.{f,g=>h}`, `a.Obj.f`.
    // Several imports may share one declaration, separated by commas outside braces.
    std::string_view rest = fact.target;
    // Takes one import per round: `a.Obj.{f,g},b.Util._` gives `a.Obj.{f,g}` and then `b.Util._`,
    // as the comma inside the braces is met at depth 1.
    while (!rest.empty()) {
      std::size_t cut = 0;
      int depth = 0;
      for (; cut < rest.size(); ++cut) {
        if (rest[cut] == '{') ++depth;
        if (rest[cut] == '}') --depth;
        if (rest[cut] == ',' && depth == 0) break;
      }
      std::string_view one = rest.substr(0, cut);
      // Moves on before the checks below, so that a `continue` goes to the next import instead of
      // meeting the same one again.
      rest = cut < rest.size() ? rest.substr(cut + 1) : std::string_view{};
      ScalaImportedObject imported;
      std::string_view path;
      if (one.ends_with('}')) {
        const std::size_t open = one.find(".{");
        if (open == std::string_view::npos) continue;
        path = one.substr(0, open);
        std::string_view selectors = one.substr(open + 2, one.size() - open - 3);
        while (!selectors.empty()) {
          const std::size_t comma = selectors.find(',');
          std::string_view selector = selectors.substr(0, comma);
          selectors = comma == std::string_view::npos ? std::string_view{} : selectors.substr(comma + 1);
          // A renamed member is kept under the name before the arrow: `g=>h` is recorded as g.
          selector = selector.substr(0, selector.find("=>"));
          if (selector == "_" || selector == "*") {
            imported.all = true;
          } else if (!selector.empty() && selector != "given") {
            imported.names.emplace_back(selector);
          }
        }
      } else {
        const std::size_t dot = one.rfind('.');
        if (dot == std::string_view::npos) continue;
        path = one.substr(0, dot);
        const std::string_view last = one.substr(dot + 1);
        if (last == "_" || last == "*") {
          imported.all = true;
        } else {
          imported.names.emplace_back(last);
        }
      }
      const std::string_view object = last_dot_segment(path);
      // Only members of a capitalised owner are kept: `a.Obj.f` gives object Obj with name f,
      // while `a.b.Obj` is dropped because its owner is b.
      if (!capitalised(object) || (!imported.all && imported.names.empty())) continue;
      imported.object = std::string(object);
      out.push_back(std::move(imported));
    }
  }
  return out;
}

bool scala_imports_member(std::span<const ScalaImportedObject> objects, std::string_view owner, std::string_view name) {
  return std::any_of(objects.begin(), objects.end(), [&](const ScalaImportedObject& o) {
    return o.object == owner && (o.all || std::find(o.names.begin(), o.names.end(), name) != o.names.end());
  });
}

// Innermost scope first, without the callable's own name: `A::B::f` gives B, then A. A name
// without "::" gives none. The views point into `qualified_name`.
std::vector<std::string_view> scala_enclosing_scopes(std::string_view qualified_name) {
  std::vector<std::string_view> scopes;
  std::string_view rest = qualified_name;
  for (std::size_t at = rest.rfind("::"); at != std::string_view::npos; at = rest.rfind("::")) {
    rest = rest.substr(0, at);
    const std::size_t before = rest.rfind("::");
    scopes.push_back(before == std::string_view::npos ? rest : rest.substr(before + 2));
  }
  return scopes;
}

// Empty and repeated keys are ignored, so a key is listed once under its simple name. The simple
// name keeps the `$`: `A::B$` is listed under `B$`, not B. Views are stored, so the key's text
// must outlive `types`.
void ScalaTypes::add_key(std::string_view key) {
  if (key.empty() || !keys.insert(key)) return;
  const std::size_t at = key.rfind("::");
  by_simple_name[at == std::string_view::npos ? key : key.substr(at + 2)].push_back(key);
}

std::string_view scala_owner_key(ScalaTypes& types, const ExtractedCallable& c, std::string_view qualified_name) {
  const std::size_t at = qualified_name.rfind("::");
  if (at == std::string_view::npos) return {};
  const std::string_view path = qualified_name.substr(0, at);
  if (c.object_member == 0) return path;
  // The key with `$` exists nowhere else as text, so `types.texts` owns it and the returned view
  // stays valid after the call.
  return types.texts.emplace_back(std::string(path) + "$");
}

namespace {

// `written` as a path of scopes: type arguments and a constructor's arguments cut off, the
// packages in front dropped (into `package`), dots made "::" (`pkg.Outer.Inner[T]` is
// Outer::Inner).
std::string scala_type_path(std::string_view written, std::string_view& package) {
  written = trim_white_space(written.substr(0, written.find_first_of("[( ")));
  if (written.starts_with("_root_.")) written.remove_prefix(7);
  const bool object = written.ends_with('$');
  if (object) written.remove_suffix(1);
  const std::string_view whole = written;
  std::string out;
  while (!written.empty()) {
    const std::size_t dot = written.find('.');
    const std::string_view segment = written.substr(0, dot);
    // Lower-case segments count as packages only until the first capitalised one, and never the
    // last segment. In `pkg.sub.Outer.Inner`, `package` grows from pkg to pkg.sub, and the path
    // becomes `Outer::Inner`. `package` is untouched when there is none, so callers pass it in
    // empty.
    if (out.empty() && !capitalised(segment) && dot != std::string_view::npos) {  // a package
      package = whole.substr(0, static_cast<std::size_t>(segment.data() + segment.size() - whole.data()));
      written = written.substr(dot + 1);
      continue;
    }
    written = dot == std::string_view::npos ? std::string_view{} : written.substr(dot + 1);
    if (!out.empty()) out += "::";
    out += segment;
  }
  if (object && !out.empty()) out += '$';
  return out;
}

// Whether one of the packages that declare type `key` is `package` as written: the package
// itself, or one that ends with it at a dot.
bool in_package(const ScalaTypes& types, std::string_view key, std::string_view package) {
  // The dot test keeps whole segments together: a written `b.c` fits `a.b.c` but not `a.xb.c`.
  const auto* packages = map_get_by_name(types.packages, key);
  if (packages == nullptr) return false;
  return std::any_of(packages->begin(), packages->end(), [&](std::string_view p) {
    return p == package || (p.size() > package.size() && p.ends_with(package) && p[p.size() - package.size() - 1] == '.');
  });
}

}  // namespace

std::vector<std::string_view> scala_type_keys(const ScalaTypes& types, std::string_view written,
                                              std::string_view from) {
  std::string_view package;
  const std::string path = scala_type_path(written, package);
  if (path.empty()) return {};
  if (!package.empty()) {
    // Written in full: the types of that path in a package of that name.
    std::vector<std::string_view> out;
    // A miss here gives an empty result, without falling back to a type of the same name in
    // another package.
    if (const auto it = types.keys.find(std::string_view(path)); it != types.keys.end() && in_package(types, *it, package)) {
      out.push_back(*it);
    }
    return out;
  }
  // From the innermost scope around the writer outwards: the writer's own path, without an
  // object's `$`, then each shorter one, then the top level.
  std::string_view scope = from;
  if (scope.ends_with('$')) scope.remove_suffix(1);
  // The first hit wins, so an inner type hides an outer one: for Row written in `A::B`, the keys
  // tried are `A::B::Row`, `A::Row` and `Row`.
  while (true) {
    const std::string key = scope.empty() ? path : std::string(scope) + "::" + path;
    if (const auto it = types.keys.find(std::string_view(key)); it != types.keys.end()) return {*it};
    if (scope.empty()) break;
    const std::size_t at = scope.rfind("::");
    scope = at == std::string_view::npos ? std::string_view{} : scope.substr(0, at);
    if (scope.ends_with('$')) scope.remove_suffix(1);
  }
  if (path.find("::") != std::string::npos) return {};  // `Outer.Inner` of no Outer of the tree
  // Last resort for a single name: every registered type with that simple name, whatever its
  // scope, so the result can hold several keys.
  if (const auto* keys = map_get_by_name(types.by_simple_name, path)) return *keys;
  return {};
}

// Searches breadth first, the start types and then up to seven levels of bases, and stops at the
// first type that has methods of that name. With `skip_start` the start types lend only their
// bases. `declared_there` may be null and is only ever set to true, so the caller must clear it
// first.
std::optional<std::vector<CallableId>> scala_members(const ScalaTypes& types, std::span<const std::string_view> start,
                                                     std::string_view name, bool skip_start, bool* declared_there) {
  std::vector<std::string_view> level(start.begin(), start.end());
  std::vector<std::string_view> seen;
  for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
    std::vector<std::string_view> next;
    for (const std::string_view key : level) {
      // Ends cycles among the bases and searches a base reached by two ways once.
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      if (depth > 0 || !skip_start) {
        if (const auto* ids = map_get_by_name_pair(types.methods, key, name); ids != nullptr && !ids->empty()) {
          return *ids;
        }
        // A declaration of the name without methods ends the search too, so that a method further
        // up is not taken for it.
        if (types.declared.contains(TextPairViewKey{key, name})) {
          if (declared_there != nullptr) *declared_there = true;
          return std::nullopt;
        }
      }
      if (const auto* bases = map_get_by_name(types.bases, key)) {
        for (const std::string_view base : *bases) {
          for (const std::string_view k : scala_type_keys(types, base, key)) next.push_back(k);
        }
      }
    }
    level = std::move(next);
  }
  return std::nullopt;
}

// Accepts only a plain dotted path with a capitalised segment: `a.Conf` gives `a.Conf$`, while
// `conf.db` and `f(x).Conf` give none.
std::optional<std::string> scala_object_receiver(std::string_view receiver) {
  receiver = trim_white_space(receiver);
  if (receiver.empty()) return std::nullopt;
  bool object = false;  // past the packages: a capitalised segment met
  std::string_view rest = receiver;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string_view segment = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    // Bytes from 0x80 up pass, so names with non-ASCII letters in UTF-8 are accepted.
    if (segment.empty() || !std::all_of(segment.begin(), segment.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || (static_cast<unsigned char>(c) & 0x80) != 0;
        })) {
      return std::nullopt;
    }
    object = object || capitalised(segment);
  }
  if (!object) return std::nullopt;
  return std::string(receiver) + "$";
}

// Returns the last segment, a view into `receiver`. `elsewhere` becomes true when the receiver
// names a package that is neither `package` nor its ending at a dot: in package `x.a.b`,
// `a.b.Conf` leaves it false and `c.Conf` sets it.
std::string_view scala_receiver_object(std::string_view receiver, std::string_view package, bool& elsewhere) {
  elsewhere = false;
  std::string_view written;
  // Called for the package it writes into `written`; the path itself is not needed.
  const std::string path = scala_type_path(receiver, written);
  if (!written.empty()) {
    elsewhere = !(package == written ||
                  (package.size() > written.size() && package.ends_with(written) &&
                   package[package.size() - written.size() - 1] == '.'));
  }
  (void)path;
  const std::size_t dot = receiver.rfind('.');
  return dot == std::string_view::npos ? receiver : receiver.substr(dot + 1);
}

}  // namespace qov
