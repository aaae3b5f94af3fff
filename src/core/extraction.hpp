// What one plugin learned from one file: the per-file fact record every plugin writes and
// every later pass reads, and the per-run context handed to each extract call.
//
// A record is built by one extract call on one worker and touched by no other thread until
// the per-file results are collected in input order. The records live beside the graph:
// they hold plain facts and depend on nothing of the parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/enums.hpp"
#include "core/ids.hpp"
#include "core/sparse_text.hpp"

namespace qov {

// The plugin-level kind of a callable. The variant names are also written as the kind of
// a callable in the per-file audit records.
enum class ExtractedCallableKind : std::uint8_t {
  FreeFunction,
  InherentMethod,
  TraitMethod,
  TraitDefaultMethod,
  AsyncFunction,
  Constructor,
  Destructor,
  NamedClosure,
  NamedLambda,
  StaticMethod,
  ClassMethod,
  Property,
};

inline constexpr std::string_view kExtractedCallableKindNames[] = {
    "FreeFunction", "InherentMethod", "TraitMethod", "TraitDefaultMethod", "AsyncFunction", "Constructor",
    "Destructor",   "NamedClosure",   "NamedLambda", "StaticMethod",       "ClassMethod",   "Property"};

// The variant name of a kind ("FreeFunction", ...).
std::string_view extracted_kind_name(ExtractedCallableKind kind);

// The graph kind the merge gives a callable of this plugin-level kind.
CallableKind callable_kind_of(ExtractedCallableKind kind);

struct ExtractedCallable {
  std::string name;
  std::string qualified_name;
  std::string signature;
  std::string visibility;
  std::vector<std::string> attributes;
  std::vector<std::string> implemented_traits;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::uint32_t start_byte = 0;
  std::uint32_t end_byte = 0;
  std::uint8_t is_definition = 0;  // 1: a C-family function with a body
  std::optional<TestRole> test_role;  // none: the callable takes its file's role
  Visibility vis = Visibility::Unknown;
  ExtractedCallableKind kind = ExtractedCallableKind::FreeFunction;
  // How JavaScript and TypeScript code names the callable (kJsNamedOther elsewhere): a
  // declared function or a variable holding one is named by its binding in the scope that
  // declares it, and no call on an object reaches it by that name; a function assigned to an
  // object's member is named only through the object, never by a bare call.
  std::uint8_t js_naming = 0;
  // 1: a member of a singleton object (Scala's `object`), which a call reaches through the
  // object's name or from inside the object, never on a value of the class of that name (its
  // companion).
  std::uint8_t object_member = 0;
};

inline constexpr std::uint8_t kJsNamedOther = 0;
inline constexpr std::uint8_t kJsNamedByBinding = 1;
inline constexpr std::uint8_t kJsNamedAsMember = 2;

// The type of a JavaScript or TypeScript variable bound to what an expression reads or
// returns (`const q = this.cache.build(x)` binds q to "\x02this.cache.build()"): the receiver
// types work the expression out where the variable is used.
inline constexpr std::string_view kJsExpressionTypeMarker = "\x02";

// What a plugin writes into `CallSite::argument_types` for a null literal, and in front of a
// name whose declared type the receiver propagation looks up.
inline constexpr std::string_view kNullArgument = "null";
inline constexpr std::string_view kArgumentName = "\x02";
// Rust: an integer or a float literal without a suffix, of whichever type of its kind the
// code around it asks for (the compiler's own spelling of such a type).
inline constexpr std::string_view kRustIntegerLiteral = "{integer}";
inline constexpr std::string_view kRustFloatLiteral = "{float}";

// Receiver markers: a call site whose receiver is exactly one of these is a reference.
inline constexpr std::string_view kValueRefMarker = "\x01value-ref";
inline constexpr std::string_view kStringRefMarker = "\x01string-ref";

struct CallSite {
  std::string callee;
  std::string receiver;
  SparseText consumer;
  SparseText string_hint;
  SparseList<std::string> tags;
  std::optional<std::uint32_t> arity;
  std::uint32_t line = 0;
  std::uint32_t byte = 0;
  std::uint8_t in_macro = 0;
  // 1: the callee is a bare name the code around the call binds to a value of its own (a
  // parameter, a variable): no callable is named by it, whatever callables bear the name.
  std::uint8_t bound_locally = 0;
  // 1: the type-hint propagation replaced the receiver by the type the value is declared with
  // (a parameter, a declared variable, a field): the call reaches a method of that type or of
  // its bases, or, when the type is none of the tree's, nothing of the tree.
  std::uint8_t typed_receiver = 0;
  // C++: 1 the call is made on a const object (`const T*`, `const T&`, `this` in a const
  // member function), 2 on one declared without const, 0 unknown. Of a method's const and
  // non-const overloads it runs the one that matches.
  std::uint8_t const_object = 0;
  // C++: 1 the call is a variable made with constructor arguments (`T x(a);`, `T x{a};`,
  // `T{a}`): it runs a constructor of T, never a function-like macro named T, which only a
  // `(` right after the name invokes.
  std::uint8_t declares_object = 0;
  // Per leading positional argument, its type as far as the call shows it; "" unknown
  // (resolve/overloads.hpp says what a plugin writes here).
  SparseList<std::string> argument_types;

  bool is_reference() const { return receiver == kValueRefMarker || receiver == kStringRefMarker; }
};

struct ImportFact {
  std::string kind;
  std::string target;
  std::string alias;
  std::uint32_t line = 0;
  std::uint32_t byte = 0;
};

// The type of a Java or Kotlin binding that is the type of an expression (`val t = worker ?: return`,
// `var r = client.newBuilder()`): this marker, then the expression as a receiver chain. The
// receiver propagation works the type out where the binding is read.
inline constexpr std::string_view kExpressionTypeMarker = "\x02";

struct TypeBinding {
  std::string variable;
  std::string type_name;
  std::uint32_t position = 0;
};

struct FieldType {
  std::string owner;
  std::string field;
  std::string type_name;
};

struct MacroAlias {
  std::string name;
  std::string replacement;
};

struct MemberPointer {
  std::string holder;
  std::string owner;
  std::string method;
};

struct Reexport {
  std::string name;
  std::string kind;
  std::string target;
};

struct DynamicUse {
  std::string name;
  std::string callee;
  std::uint32_t line = 0;
  std::uint32_t byte = 0;
};

// The `callee` of a dynamic use that is a JavaScript or TypeScript member read or written
// (`a.size`, `this.x = 1`) rather than called: what a getter or setter of the name runs on.
inline constexpr std::string_view kPropertyAccess = "property-access";
// The `callee` of a dynamic use that is such a member handed on as a value
// (`actions.sort(VirtualAction.sortActions)`): what a method of the name is then called by.
inline constexpr std::string_view kMemberValue = "member-value";
// The `callee` of a dynamic use whose `name` is only the start of the names looked up: Python's
// `getattr(self, "visit_" + name)` or `getattr(self, f"visit_{name}")` calls the methods of
// that prefix.
inline constexpr std::string_view kNamePrefix = "name-prefix";
// The `callee` of a dynamic use whose `name` is read off a module imported at run time: Python's
// `mod = __import__("encodings." + name)` or `importlib.import_module(name)`, then
// `mod.getregentry` or `mod.makeExtension(...)`.
inline constexpr std::string_view kModuleAttribute = "module-attribute";
// The `callee` of a dynamic use whose `name` is a variable a Python file assigns such a module
// (`htmlparser = importlib.util.module_from_spec(spec)`): a class read off it is from outside.
inline constexpr std::string_view kRuntimeModule = "runtime-module";
// The `callee` of a dynamic use whose `name` is the receiver's first name of a Python call that
// hands `self` on (`socket.SocketIO(self, mode)`): outside code then holds the object.
inline constexpr std::string_view kSelfHandedOn = "self-handed-on";
// The `callee` of a dynamic use whose `name` is a string a Python class body assigns
// (`initial_transitions = ('bullet', 'text')`): the name of a method looked up by it.
inline constexpr std::string_view kClassBodyName = "class-body-name";

struct UnreachableSpan {
  std::string reason;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::uint32_t start_byte = 0;
  std::uint32_t end_byte = 0;
};

struct SymbolLink {
  std::string scope;
  std::string name;
  std::string target;
  std::uint32_t line = 0;
  std::uint32_t byte = 0;
};

struct BaseTypeList {
  std::string class_name;
  std::vector<std::string> bases;
  std::uint32_t line = 0;
};

// A class-body assignment of a call result to a plain name: `attribute = callee(...)`.
struct ClassAttributeCall {
  std::string class_name;
  std::string attribute;
  std::string callee;
  std::uint32_t line = 0;
};

struct DeclarationLink {
  std::string name;
  std::string qualified_name;
};

struct TypeAlias {
  std::string alias;
  std::string type_name;
};

struct HintedCall {
  std::string callee;
  std::uint32_t byte = 0;
  std::string receiver;
  // The type put in place is one the code declares, not one guessed from a name.
  bool declared = false;
};

struct FileExtraction {
  std::string path;  // as the per-file job passed it (bytes)
  std::string language;
  std::vector<ExtractedCallable> callables;
  std::vector<CallSite> calls;
  std::vector<ImportFact> imports;
  std::vector<TypeBinding> type_bindings;
  std::vector<FieldType> field_types;
  std::vector<MacroAlias> macro_aliases;
  std::vector<MemberPointer> member_pointers;
  std::vector<Reexport> reexports;
  std::vector<DynamicUse> dynamic_uses;
  std::vector<UnreachableSpan> unreachable;
  std::vector<SymbolLink> symbol_links;
  std::vector<BaseTypeList> class_bases;
  std::vector<DeclarationLink> declaration_links;
  std::vector<TypeAlias> type_aliases;
  std::vector<HintedCall> hinted_calls;
  std::vector<ClassAttributeCall> class_attribute_calls;
  // The innermost callable around each call site, by site position (the callable's
  // position in `callables`; none at file level). The receiver propagation fills it and
  // changes neither the sites' offsets nor the callables, so the later passes over the
  // file read it rather than find them again. Empty until then.
  std::vector<std::optional<std::uint32_t>> call_enclosing;
  FileId file;
};

// A record with its path and language set, every list empty and `file` as given.
FileExtraction new_file_extraction(std::string path, std::string language, FileId file);

// Gives back the room the record's lists grew beyond their records: a record is kept for the
// whole run, and lists that grow by doubling hold a third more than they use on average.
void trim_extraction_room(FileExtraction& record);

using NameSet = std::unordered_set<std::string>;

class NeighbourProbes;

// The per-run context of every extract call. Borrowed views: the driver keeps the
// referenced set, text and memo alive for the whole per-file stage.
struct ExtractContext {
  const NameSet* registrar_names = nullptr;  // never null once the driver builds it
  std::string_view language_id;
  bool dead_code = false;
  // The run's memo of neighbour probes (core/neighbour_probes.hpp); null: probe directly.
  NeighbourProbes* probes = nullptr;
};

}  // namespace qov
