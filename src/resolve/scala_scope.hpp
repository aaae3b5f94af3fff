// What a bare Scala call can name besides the file's own definitions: the members of the
// classes, objects and traits around the caller, and the members of the objects the file
// imports. The in-file and the cross-file passes both read Scala's scopes through these.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/extraction.hpp"
#include "core/ids.hpp"
#include "resolve/flat_map.hpp"

namespace qov {

// One object whose members an import brings into reach: every one of them (`import a.b.Obj._`,
// `import Obj.{given, _}`), or the ones it names (`import Obj.{f, g => h}` names f and g).
struct ScalaImportedObject {
  std::string object;               // the object's simple name (`Obj`)
  std::vector<std::string> names;   // the members named; empty with `all`
  bool all = false;
};

// The objects a Scala file's imports open, in import order. An import of a package (a path
// whose last segment is no capitalised name) opens none.
std::vector<ScalaImportedObject> scala_imported_objects(std::span<const ImportFact> imports);

// Whether an import of `objects` brings the member `name` of the object `owner` into reach.
bool scala_imports_member(std::span<const ScalaImportedObject> objects, std::string_view owner, std::string_view name);

// The classes, objects and traits around a Scala callable of qualified name `qualified_name`
// (`A::B::f`), innermost first, by simple name (B, A).
std::vector<std::string_view> scala_enclosing_scopes(std::string_view qualified_name);

// Scala's types by the path of scopes that names them, their key: `FlatMap` for a trait of
// the top level, `Eval::FlatMap` for a class inside the object Eval, and for an object its
// path with a `$` (`Ior$`): an object and its companion class share a name and nothing else.
// Built once per run by the cross-file index; read only afterwards.
struct ScalaTypes {
  FlatTextSet keys;                                       // every type the tree declares
  FlatTextMap<std::vector<std::string_view>> bases;       // a type's bases, as written
  FlatTextPairMap<std::vector<CallableId>> methods;       // (key, simple name), graph order
  FlatTextMap<std::vector<std::string_view>> by_simple_name;  // last segment of a key (`Fiber$`)
  FlatIdMap<std::string_view> owner_of;                   // a method's type key
  // (key, name) of the members a type declares with no body of its own: abstract defs, vals,
  // a class's parameters. A call of one is that member, not a method of a base or an import.
  FlatTextPairSet declared;
  FlatTextMap<std::vector<std::string_view>> packages;    // the packages that declare a type
  std::deque<std::string> texts;                          // the object keys the maps view

  // Registers a type key (a view that outlives the table) and its last segment.
  void add_key(std::string_view key);
};

// The type key of a Scala callable: its qualifier, with a `$` for a member of an object;
// empty at the top level. Allocates only for an object's member (into `texts` of `types`).
std::string_view scala_owner_key(ScalaTypes& types, const ExtractedCallable& c, std::string_view qualified_name);

// The keys of the types `written` names (`Base`, `Base[T]`, `pkg.Outer.Inner`, `Outer.Inner$`
// for an object) where the code of the type `from` (a key; empty at the top level) writes it:
// a type nested in `from` or in a scope around it first, then one of the top level; failing
// both, for a name of one segment, every type of that name (the packages the code imports are
// not read). A name written with its package (`scala.jdk.OptionConverters`) is a type of a
// package of that name only (a package ends with what is written: the code may write it
// relative to its own), none when the tree declares no such package.
std::vector<std::string_view> scala_type_keys(const ScalaTypes& types, std::string_view written,
                                              std::string_view from);

// The methods named `name` of the nearest of `start` and their bases (breadth first, eight
// levels), each type's own first; with `skip_start` only the bases are searched. None when
// no type on the way declares one.
// When a type on the way declares the name with no body (`declared`), the search stops there:
// none, and `*declared_there` (when given) is set.
std::optional<std::vector<CallableId>> scala_members(const ScalaTypes& types, std::span<const std::string_view> start,
                                                     std::string_view name, bool skip_start = false,
                                                     bool* declared_there = nullptr);

// The receiver text the type propagation gives a Scala call on an object named outright
// (`Ior.left(x)`, `pekko.event.Logging.getLogger(...)`, `Scope.unsafe.make`): the path as
// written, with a `$` (`Ior$`, `pekko.event.Logging$`, `Scope.unsafe$`). None for any other
// receiver (a value, a call's result).
std::optional<std::string> scala_object_receiver(std::string_view receiver);

// A Scala receiver's object as the in-file pass reads it: the last segment of the path, and
// whether the path, written with a package, names one other than the file's `package`.
std::string_view scala_receiver_object(std::string_view receiver, std::string_view package, bool& elsewhere);

}  // namespace qov
