// The Python plugin's grammar table and the state of one extraction, shared by the files
// that implement it: python.cpp (the extract operation, its file-level passes and the
// grammar table), python_visit.cpp (the walk: definitions, calls, value references,
// imports) and python_types.cpp (class field types and constructor bindings).
//
// A `PythonVisitor` lives for one extract call on one worker; nothing in it is shared.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "core/byte_scan.hpp"
#include "core/extraction.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "lang/tree_walk.hpp"

namespace qov {

class NeighbourProbes;

// The node kinds the plugin reads (Other: every kind it does not).
enum class PyKind : std::uint8_t {
  Other,
  Call,
  FunctionDefinition,
  ClassDefinition,
  DecoratedDefinition,
  Decorator,
  ExpressionStatement,
  Assignment,
  AugmentedAssignment,
  ImportStatement,
  ImportFromStatement,
  Identifier,
  Attribute,
  KeywordArgument,
  Lambda,
  Async,
  List,
  Tuple,
  Set,
  Dictionary,
  BooleanOperator,
  ConditionalExpression,
  ParenthesizedExpression,
  String,
  // The kinds that may hold statements (the rest hold only expressions and patterns).
  Module,
  Block,
  IfStatement,
  ElifClause,
  ElseClause,
  ForStatement,
  WhileStatement,
  TryStatement,
  ExceptClause,
  FinallyClause,
  WithStatement,
  MatchStatement,
  CaseClause,
  ArgumentList,
  GeneratorExpression,
  Equals,  // the "=" of an assignment
  Colon,   // the ":" before an annotation
  ReturnStatement,
  ExpressionList,  // values separated by commas without brackets: `return a, b`
  Subscript,
  Type,            // an annotation
  // What binds names in a function's scope (parameters, targets, declarations).
  Parameters,
  LambdaParameters,
  DefaultParameter,
  TypedDefaultParameter,
  TypedParameter,
  ListSplatPattern,
  DictionarySplatPattern,
  PatternList,
  TuplePattern,
  ListPattern,
  AsPattern,
  AsPatternTarget,
  ForInClause,
  NamedExpression,
  GlobalStatement,
  NonlocalStatement,
  WithClause,
  WithItem,
  CasePattern,
  ConcatenatedString,
};

// The fields the plugin reads.
enum class PyField : std::uint8_t {
  Name, Body, Left, Right, Type, Function, Attribute, Object, Arguments, Parameters, Alias, Value, Definition
};

using PythonGrammar = GrammarTable<PyKind, PyField>;

// The table resolved against the linked Python grammar (built once, shared by all threads).
const PythonGrammar& python_grammar();

// One open scope of the walk: the module (the bottom frame), a named function or a class.
struct PythonScope {
  enum class Kind : std::uint8_t { Module, Function, Class };

  static PythonScope module() { return {Kind::Module, true, 0, {}, {}, {}, nullptr}; }
  static PythonScope function() { return {Kind::Function, true, 0, {}, {}, {}, nullptr}; }
  static PythonScope class_of(bool named, std::vector<std::string> bases) {
    return {Kind::Class, named, 0, std::move(bases), {}, {}, nullptr};
  }

  Kind kind = Kind::Module;
  bool named = true;  // false for a class without a name: it adds nothing to qualified names
  // The frame's path (the names of the named frames up to this one, joined with ".") is the
  // first `path_size` bytes of the visitor's `scope_path_text`.
  std::uint32_t path_size = 0;
  // Class frames only.
  std::vector<std::string> bases;
  std::map<std::string, std::string> field_types;  // field -> type name ("" = disputed)
  std::set<std::string> annotated_fields;          // fields annotated in the class body
  // The entry of `members_by_owner` for the frame's path, once a callable directly inside
  // the frame has been recorded (the map's entries never move).
  std::vector<std::uint32_t>* members = nullptr;
};

struct PythonVisitor {
  PythonVisitor(const PythonGrammar& grammar, const ExtractContext& ctx, std::string_view text, FileExtraction& record);

  const PythonGrammar& g;
  ExtractContext context;
  RegistrarNames registrars{context};
  std::string_view source;
  // Whether the whole source is valid UTF-8: then a node's text is valid exactly when it
  // starts and ends on character boundaries, and `text` need not check it byte by byte.
  bool source_is_utf8 = false;
  FileExtraction* out = nullptr;
  ScopeStack<PythonScope> scopes;       // the module frame at the bottom
  // The innermost frame's path; every open frame's path is a prefix of it (one string for
  // all frames: opening one appends its name, closing it cuts the name off again).
  std::string scope_path_text;
  std::string module_path;              // the module frame's name
  std::set<std::string> local_classes;  // simple names of classes defined inside a function
  std::vector<Reexport> all_names;      // "__all__" entries in the order the walk met them
  // Start bytes of the callables recorded so far, by the qualified name's part before its
  // last "." (in `callables` order), so that leaving a class finds its members directly.
  std::unordered_map<std::string, std::vector<std::uint32_t>, NameHash, std::equal_to<>> members_by_owner;

  // The nodes the walk has entered and not yet left (the node being entered the last of
  // them), each with the kind of its child left last: the parent and the previous sibling
  // of a node without asking the tree, which would search from the root.
  //
  // The value references of a call's arguments and of an assignment's right-hand side are
  // read as the walk meets their nodes rather than by a walk of their own. A node that
  // expects one of its children (a call its argument list, an expression statement its
  // assignment, an assignment its right-hand side) names it by id; a node whose named
  // children are parts of a value (an argument list, a container, a conditional) carries
  // a role. Both say for which reference owner (`owners`) the references are made.
  enum class ValueRole : std::uint8_t { None, Arguments, Container, Conditional };
  enum class Expect : std::uint8_t { None, Arguments, Assignment, Value };
  struct OpenNode {
    TSNode node;
    PyKind kind = PyKind::Other;
    PyKind last_child = PyKind::Other;
    ValueRole role = ValueRole::None;
    Expect expect = Expect::None;
    bool awaits_function = false;  // a call recorded when its function is entered
    bool awaits_first = false;     // an expression statement read when its first child is entered
    std::uint32_t named_seen = 0;  // named children entered so far (roles only)
    std::uint32_t owner = 0;       // index into `owners` (roles and expectations)
    std::uint32_t line = 0;        // the line of the argument or right-hand side (roles)
    const void* expected = nullptr;     // the id of the child expected (null: a call's argument list)
    const void* then_expected = nullptr;  // Expect::Assignment: the id of its right-hand side
  };
  std::vector<OpenNode> open_nodes;

  // Whose value references a part of a value makes: its consumer text (a call's
  // "receiver.callee", its callee alone without a receiver, or empty: views into the
  // source), the place among the call records where they belong (after the owner's own
  // records, before those of everything the walk meets later) and the owner's call record
  // for keyword tags.
  struct RefOwner {
    std::string_view receiver;
    std::string_view callee;
    std::size_t at = 0;
    std::size_t site = 0;  // kNoSite when there is none
  };
  static constexpr std::size_t kNoSite = static_cast<std::size_t>(-1);
  std::vector<RefOwner> owners;
  // A value reference waiting for its place: the name (a view into the source), where it
  // stands and whose it is.
  struct PendingRef {
    std::string_view name;
    std::uint32_t byte;
    std::uint32_t line;
    std::uint32_t owner;
    bool dropped = false;  // a local or parameter after all
  };
  std::vector<PendingRef> pending_refs;
  // Set by `visit` for `enter` to record on the node's open entry.
  Expect pending_expect = Expect::None;
  const void* pending_expected = nullptr;
  const void* pending_then_expected = nullptr;
  std::uint32_t pending_owner = 0;
  bool pending_call = false;  // set by `visit` for a call recorded when its function is entered
  bool pending_statement = false;  // set by `visit` for a statement read when its first child is entered
  // Reads the expression statement `statement` (`first`: its first child, of kind
  // `first_kind`, when known) and sets what the walk expects of its assignment on its open
  // entry.
  void read_expression_statement(OpenNode& statement, TSNode first, PyKind first_kind);
  // The assignment an expression statement just read (its id) and the sides it looked up (a
  // null left: not looked up), for the walk's entry into that assignment.
  const void* statement_assignment = nullptr;
  TSNode statement_left{};
  TSNode statement_right{};
  std::vector<TSNode> arguments;  // scratch: the arguments of a call read at once
  mutable std::vector<TSNode> target_stack;  // scratch: the parts of a binding target

  // The walk meets nodes in the order of their start bytes, so one forward search of the
  // source for each serves the file.
  ForwardFind paren{"("};
  ForwardFind export_list{"__all__"};
  // Whether the node's bytes after its first hold a "(" (in a string or a comment too).
  bool holds_paren(TSNode node) {
    return paren.holds(source, ts_node_start_byte(node) + std::size_t{1}, ts_node_end_byte(node));
  }
  // Whether the node's bytes may hold a table or tuple: a "[", "{" or "," (in a string or
  // a comment too).
  ForwardFind bracket{"["};
  ForwardFind brace{"{"};
  ForwardFind comma{","};
  ForwardFind walrus{":="};
  bool holds_container(TSNode node) {
    const std::size_t from = ts_node_start_byte(node);
    const std::size_t end = ts_node_end_byte(node);
    return comma.holds(source, from, end) || bracket.holds(source, from, end) || brace.holds(source, from, end);
  }
  // Whether the node's bytes hold a ":=" (a name bound inside an expression).
  bool holds_walrus(TSNode node) { return walrus.holds(source, ts_node_start_byte(node), ts_node_end_byte(node)); }
  // Whether the node's bytes hold "__all__".
  bool holds_all(TSNode node) { return export_list.holds(source, ts_node_start_byte(node), ts_node_end_byte(node)); }

  // Whether the entered `node` is the argument list of `call`, an open call without errors
  // that expects it.
  bool is_argument_list_of(const OpenNode& call, TSNode node, PyKind kind) const;
  // A new reference owner placed at the end of the call records so far.
  std::uint32_t add_owner(std::string_view receiver, std::string_view callee, std::size_t site);
  // Reads the entered node `entry` as a part of a value of `owner` (`check_string`: a string
  // literal names nothing) on `line`.
  void read_value_part(OpenNode& entry, std::uint32_t owner, std::uint32_t line, bool check_string);

  // The functions, lambdas and classes open around the walk's position, innermost last, with
  // what each function and lambda binds in its own scope: its parameters, read when it is
  // entered, and its locals (the targets of assignments, loops, "with ... as" and ":="),
  // read as the walk meets the statements that bind them, less the names it declares global
  // or nonlocal and those a function it defines or a lambda it names binds too (`wrapper =
  // pass_eval_context(wrapper)` after `def wrapper`: the name may still be that function).
  // A lambda binds its parameters alone; what a class body binds is no function's.
  //
  // A plain name met as a value inside a function may be one of its locals, which are known
  // only once the function is left: the reference waits among `undecided_refs` until then.
  // A function that does not bind the name hands it on to the one around it.
  struct Binder {
    enum class Kind : std::uint8_t { Function, Lambda, NamedLambda, Class };
    const void* node = nullptr;
    Kind kind = Kind::Function;
    std::uint32_t start_byte = 0;    // its node's
    std::uint32_t names_at = 0;      // its entries of `bound` start here,
    std::uint32_t params_end = 0;    // its parameters end here (the rest are locals)
    std::uint32_t undecided_at = 0;  // its entries of `undecided_refs` start here
  };
  struct BoundName {
    std::string_view name;
    bool elsewhere = false;  // declared global or nonlocal, or a function's or lambda's own name
  };
  std::vector<Binder> binders;
  std::vector<BoundName> bound;
  std::vector<std::uint32_t> undecided_refs;  // indices into `pending_refs`
  std::uint32_t open_functions = 0;           // binders that are functions or lambdas
  // What each function binds in its own scope, as its start byte and the name, once it is
  // left: a variable of the module or of a function around it that it binds too is its own
  // there (`python_scope_bindings`).
  std::vector<std::pair<std::uint32_t, std::string_view>> function_names;
  // Each plain-name type binding's name and the scope it was made in: the start byte of the
  // innermost function or class around it, `kModuleScope` outside them.
  static constexpr std::uint32_t kModuleScope = 0xFFFFFFFFu;
  std::vector<std::pair<std::string_view, std::uint32_t>> binding_scopes;
  const void* named_lambda = nullptr;         // the lambda an assignment just named
  // Opens a binder for `node`, its parameters read from `parameters` (a null node: none) and
  // the value references of their default values made on the way.
  void open_binder(TSNode node, Binder::Kind kind, TSNode parameters);
  // Closes the innermost binder: drops the references it binds, hands the rest on.
  void close_binder();
  // Records the names `target` binds as locals (or names bound elsewhere) of the innermost
  // binder when that is a function.
  void bind_target(TSNode target, bool elsewhere);
  // Whether `name` is a parameter of a function or named lambda open around the walk's
  // position: a call of it calls that value.
  bool is_parameter(std::string_view name) const;
  // Moves `pending_refs` into the call records, each where its owner put it.
  void place_value_references();

  // The walk's two calls (python_visit.cpp). Named leaves are entered only where the walk
  // reads them: under a call waiting for its function, among the parts of a value (its
  // names) and as the expected right-hand side of an assignment. Elsewhere only the
  // decorator search looks back at the kind of the child left last, and no leaf is a
  // decorator: a leaf between a decorator and a definition keeps the definition from the
  // decorator in either walk, as the search looks at the sibling before the definition.
  static constexpr bool kEntersLeaves = false;
  static constexpr bool kAsksForLeaves = true;
  Descend enter(TSNode node, TSSymbol symbol);
  void leave(TSNode node);
  // `enter`'s work for a node of that kind, its entry already the last of `open_nodes`.
  Descend visit(TSNode node, PyKind kind);

  // `node_text` of a node of this source (empty when its bytes are not valid UTF-8).
  std::string_view text(TSNode node) const;

  // The names of the named frames and `name`, joined with "." (the qualified name of a
  // definition met now); without `name`, the scope's own dotted name.
  std::string qualified_name(std::string_view name) const;
  std::string_view scope_name() const { return std::string_view(scope_path_text).substr(0, scopes.innermost().path_size); }
  // Opens a frame for `node` (none: the module's, whose path is `name`); a named frame
  // above the module adds `name` to the path.
  PythonScope& open_scope(TSNode node, PythonScope frame, std::string_view name);
  // Closes the innermost frame.
  void close_scope();
  // The innermost class frame, or null outside classes.
  PythonScope* enclosing_class();
  // Whether the innermost named frame is a class (a definition there is a method).
  bool directly_in_class() const;
  // Whether some function frame is open (a class defined now is local to a function).
  bool in_function() const;
};

// Records a call site and sets what the walk expects of its argument list (python_visit.cpp).
void python_record_call(PythonVisitor& v, TSNode call, TSNode function, PyKind function_kind, bool clean);

// Appends a callable to the record and to `members_by_owner`.
void python_push_callable(PythonVisitor& v, ExtractedCallable c);

// The module path of a file: the package directories (outermost first) and the file stem,
// joined with ".". A package directory holds an "__init__.py", or is a namespace package
// inside one: a directory without it whose parent holds one. Asks `probes` (the run's memo)
// whether each "__init__.py" exists; a null `probes` asks the file system directly.
std::string python_module_path(std::string_view path, NeighbourProbes* probes = nullptr);

// Public for dunder names and names without a leading underscore, otherwise private.
Visibility python_visibility(std::string_view name);

// The class name a call's function node names (identifier, or an attribute's last name)
// when it starts, after leading underscores, with an upper-case letter.
std::optional<std::string> python_class_call_name(const PythonGrammar& g, TSNode function, std::string_view source);

// The absolute name of a relative module (`relative`: the dots and the name after them) as
// the module `module_path` imports it; none when the dots climb out of the packages the path
// names (then the module is no package member as far as the tree shows).
std::optional<std::string> python_absolute_module(std::string_view module_path, std::string_view relative);

// What a relative from-import of `file` names when its dots climb above the packages the
// module's name holds, read on the file system (`probes`, as `python_module_path`): its
// module as an absolute one; for `from .. import b`, an "import" fact binding b to each module
// of that name there. The fact as it was when the directory holds none of them (its target
// stays relative: nothing of the tree).
std::vector<ImportFact> python_climbing_import(std::string_view file, const ImportFact& fact, NeighbourProbes* probes);

// The import fact of an import statement's trimmed text.
ImportFact python_import_fact(std::string_view text, std::uint32_t line, std::uint32_t byte);

// Type facts, called by the class case and the expression-statement case of the walk, and
// when a class frame closes. The class case hands `python_class_field` each assignment of
// the class body (with its left field, null when it has none), before the walk enters the
// body; it then marks the fields so found as annotated.
void python_class_field(PythonVisitor& v, PythonScope& class_frame, TSNode assignment, TSNode left);
// The constructor assignment reads an expression statement whose first named child is an
// assignment, given that assignment's left and right fields.
void python_constructor_assignment(PythonVisitor& v, TSNode statement, TSNode left, TSNode right);
void python_leave_class_fields(PythonVisitor& v, const PythonScope& class_frame);

// Drops the bindings to a local class whose simple name another class of the file shares.
void python_filter_local_classes(PythonVisitor& v);

// A name a function binds in its own scope is that function's variable throughout it, whatever
// the module or a function around it binds to the name: for each name a function binds that
// has a plain-name binding in another scope, a binding without a type at the function's
// start, which a typed one of its own before a call site outweighs.
void python_scope_bindings(PythonVisitor& v);

// The "__all__" scan rides on the walk (it covers every node the walk reaches, and nothing an
// import statement holds is an assignment): `python_collect_all_names` reads one assignment,
// `python_all_exports` sorts the collected names and drops duplicates.
void python_collect_all_names(PythonVisitor& v, TSNode assignment);
std::vector<Reexport> python_all_exports(std::vector<Reexport> names);

}  // namespace qov
