// The Go plugin's grammar table and the state of one extraction, shared by the files that
// implement it: go.cpp (the extract operation, the package name, test roles and the grammar
// table) and go_visit.cpp (the walk: functions, methods, interface methods, bound function
// literals, call sites with their registrar handlers, imports and type bindings).
//
// A `GoVisitor` lives for one extract call on one worker; nothing in it is shared. Go
// declarations do not nest, so the walk keeps no scope stack: every qualified name is the
// file's package name followed by the owner type (for methods) and the name.
#pragma once

#include <cstdint>
#include <optional>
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

// The node kinds the plugin reads (Other: every kind it does not).
enum class GoKind : std::uint8_t {
  Other,
  PackageClause,
  PackageIdentifier,
  FunctionDeclaration,
  MethodDeclaration,
  ParameterDeclaration,
  TypeIdentifier,
  PointerType,
  TypeDeclaration,
  TypeSpec,
  InterfaceType,
  MethodElem,
  ImportDeclaration,
  ImportSpec,
  ImportSpecList,
  VarDeclaration,
  VarSpec,
  ShortVarDeclaration,
  ExpressionList,
  FuncLiteral,
  CallExpression,
  Identifier,
  SelectorExpression,
  SourceFile,
  // Read by no visit: kinds that hold expressions, types and simple statements alone, never
  // a statement list (see `GoVisitor::enter`).
  BinaryExpression,
  UnaryExpression,
  IndexExpression,
  SliceExpression,
  ParenthesizedExpression,
  CompositeLiteral,
  LiteralValue,
  LiteralElement,
  KeyedElement,
  ArgumentList,
  InterpretedStringLiteral,
  QualifiedType,
  SliceType,
  ArrayType,
  MapType,
  StructType,
  FieldDeclarationList,
  FieldDeclaration,
  ParameterList,
  ConstDeclaration,
  ConstSpec,
  ExpressionStatement,
  AssignmentStatement,
  ReturnStatement,
  IncStatement,
  RangeClause,
  // Read by the calls of generic functions and the receivers of generic types.
  GenericType,
  TypeInstantiationExpression,
  TypeConversionExpression,
  RawStringLiteral,
  // Read by the type bindings of type assertions, type switches and range clauses.
  TypeAssertionExpression,
  TypeSwitchStatement,
  TypeCase,
  DefaultCase,
  VarSpecList,
  TypeElem,
  // Read by the scopes of the variables `:=` declares in nested blocks and statements.
  Block,
  IfStatement,
  ForStatement,
  ExpressionSwitchStatement,
  SelectStatement,
  ExpressionCase,
  CommunicationCase,
  // Read by the local names of functions and function literals.
  VariadicParameterDeclaration,
};

// The fields the plugin reads.
enum class GoField : std::uint8_t {
  Name, Receiver, Type, Path, Left, Right, Function, Field, Operand, Index, Value, Package, Arguments, Alias,
  Parameters };

using GoGrammar = GrammarTable<GoKind, GoField>;

// The table resolved against the linked Go grammar (built once, shared by all threads).
const GoGrammar& go_grammar();

struct GoVisitor {
  GoVisitor(const GoGrammar& grammar, const ExtractContext& ctx, std::string package_name, std::string_view text,
            FileExtraction& record)
      : g(grammar), context(ctx), registrars(ctx), package(std::move(package_name)), source(text), out(&record),
        value_references(ctx.dead_code) {}

  const GoGrammar& g;
  ExtractContext context;
  RegistrarNames registrars;  // the names whose calls register handlers, looked up once
  std::string package;  // the first segment of every qualified name; fixed for the walk
  std::string_view source;
  FileExtraction* out = nullptr;
  // In a dead-code run, names handed on as values (composite literal elements, arguments,
  // initialisers, assigned and returned values) are recorded as references: the functions
  // they name are alive though nothing calls them by name. Every node is then walked.
  bool value_references = false;
  // In a dead-code run, the names a text/template action reads (`{{.Name}}`), which the
  // template package reaches by reflection; kept apart until the dynamic uses are found.
  std::vector<DynamicUse> template_uses;

  // Every kind the walk reads is a rule of the grammar, and a rule's node always has
  // children: tokens, the most of a tree's nodes, are not entered.
  static constexpr bool kEntersLeaves = false;

  // The names the functions around the walk's place declare: parameters, receivers and the
  // variables of their bodies (a name declared in a block counts to the function's end). A
  // bare call of such a name calls the value it holds, never a function of the package by
  // that name; one bound to a function literal is that literal's callable. One map for all
  // open functions, undone entry by entry as each closes.
  struct LocalName {
    bool closure = false;  // bound to a function literal
  };
  struct LocalUndo {
    std::string_view name;
    std::optional<LocalName> before;
  };
  struct OpenFunction {
    std::uint32_t end = 0;
    std::size_t undo_mark = 0;
  };
  std::unordered_map<std::string_view, LocalName> local_names;
  std::vector<LocalUndo> local_undo;
  std::vector<OpenFunction> open_functions;

  // Closes the functions the walk has left: those ending at or before `byte`.
  void close_functions(std::uint32_t byte) {
    while (!open_functions.empty() && open_functions.back().end <= byte) {
      const std::size_t mark = open_functions.back().undo_mark;
      while (local_undo.size() > mark) {
        LocalUndo& u = local_undo.back();
        if (u.before) {
          local_names[u.name] = *u.before;
        } else {
          local_names.erase(u.name);
        }
        local_undo.pop_back();
      }
      open_functions.pop_back();
    }
  }
  void open_function(TSNode node) {
    close_functions(ts_node_start_byte(node));
    open_functions.push_back({ts_node_end_byte(node), local_undo.size()});
  }
  // Declares a local name of the innermost open function; nothing outside every function.
  void declare_local(std::string_view name, bool closure, std::uint32_t byte) {
    close_functions(byte);
    if (open_functions.empty() || name.empty() || name == "_") return;
    const auto it = local_names.find(name);
    local_undo.push_back({name, it == local_names.end() ? std::nullopt : std::optional<LocalName>(it->second)});
    local_names[name] = LocalName{closure};
  }
  // Whether a bare name at `byte` is a value of the functions around it, not bound to a
  // function literal.
  bool holds_local_value(std::string_view name, std::uint32_t byte) {
    close_functions(byte);
    if (local_names.empty()) return false;
    const auto it = local_names.find(name);
    return it != local_names.end() && !it->second.closure;
  }

  // The nodes the walk stands in, from the root to the one entered last, each with its kind:
  // the statements and blocks around a declaration are read from here. Asking the runtime
  // for a node's parent costs a descent from the root, for every step up.
  struct PathEntry {
    TSNode node;
    GoKind kind;
  };
  std::vector<PathEntry> path;
  void leave(TSNode) { path.pop_back(); }

  // The walk meets nodes in the order of their start bytes, so one forward search of the
  // source for each serves the file.
  ForwardFind paren{"("};
  ForwardFind var{"var"};

  // The walk's one call per node: records the node's own facts and says whether its
  // children are walked (an import declaration's are not). Most nodes are of no kind the
  // plugin reads: they cost the walk a lookup of the symbol it hands over, and only the
  // others a call (go_visit.cpp).
  //
  // A node that holds expressions, types and simple statements alone holds a declaration
  // only inside a function literal, and every node the walk reads there or below it is a
  // call or a function literal: both have a "(" after their first byte. Such a node without
  // one holds nothing the walk reads, unless it holds an error, whose recovery may have put
  // anything inside; its children are not walked. Composite literals of tables, the most of
  // some generated files, are passed over so.
  //
  // Any other node but the file's is passed over as well when it holds no "var" either: a
  // declaration the walk reads records nothing without a "(" in it (a call, a function
  // literal, an interface method), unless it declares variables; imports stand in the file
  // alone. Most `if err != nil { return err }` go so.
  Descend enter(TSNode node, TSSymbol symbol) {
    const GoKind kind = g.kind_of(symbol);
    path.push_back({node, kind});
    if (kind == GoKind::FuncLiteral) visit_func_literal(node);
    if (records_facts(kind)) return visit(node, kind);
    if (value_references) return enter_for_values(node, kind);
    switch (kind) {
      case GoKind::ParameterDeclaration:
      case GoKind::PointerType:
      case GoKind::TypeSpec:
      case GoKind::InterfaceType:
      case GoKind::VarSpec:
      case GoKind::ExpressionList:
      case GoKind::SelectorExpression:
      case GoKind::BinaryExpression:
      case GoKind::UnaryExpression:
      case GoKind::IndexExpression:
      case GoKind::SliceExpression:
      case GoKind::ParenthesizedExpression:
      case GoKind::CompositeLiteral:
      case GoKind::LiteralValue:
      case GoKind::LiteralElement:
      case GoKind::KeyedElement:
      case GoKind::ArgumentList:
      case GoKind::InterpretedStringLiteral:
      case GoKind::QualifiedType:
      case GoKind::SliceType:
      case GoKind::ArrayType:
      case GoKind::MapType:
      case GoKind::StructType:
      case GoKind::FieldDeclarationList:
      case GoKind::FieldDeclaration:
      case GoKind::ParameterList:
      case GoKind::ConstDeclaration:
      case GoKind::ConstSpec:
      case GoKind::ExpressionStatement:
      case GoKind::AssignmentStatement:
      case GoKind::ReturnStatement:
      case GoKind::IncStatement:
        return !holds_paren(node) && !ts_node_has_error(node) ? Descend::Skip : Descend::Children;
      case GoKind::SourceFile: return Descend::Children;
      default:
        return !holds_paren(node) && !holds_var(node) && !ts_node_has_error(node) ? Descend::Skip
                                                                                   : Descend::Children;
    }
  }
  Descend visit(TSNode node, GoKind kind);
  // A function literal's parameters: local names of its body, typed there by their declared
  // types.
  void visit_func_literal(TSNode node);
  // The kinds whose nodes record facts in every run.
  static bool records_facts(GoKind kind) {
    switch (kind) {
      case GoKind::FunctionDeclaration:
      case GoKind::MethodDeclaration:
      case GoKind::TypeDeclaration:
      case GoKind::ImportDeclaration:
      case GoKind::VarDeclaration:
      case GoKind::ShortVarDeclaration:
      case GoKind::CallExpression:
      case GoKind::TypeConversionExpression:
      case GoKind::TypeSwitchStatement:
      case GoKind::RangeClause: return true;
      default: return false;
    }
  }
  // The rest of the walk of a dead-code run: no node is passed over, as a value may stand
  // anywhere.
  Descend enter_for_values(TSNode node, GoKind kind) {
    switch (kind) {
      case GoKind::LiteralValue:
      case GoKind::KeyedElement:
      case GoKind::VarSpec:
      case GoKind::AssignmentStatement:
      case GoKind::ReturnStatement:
      case GoKind::InterpretedStringLiteral:
      case GoKind::RawStringLiteral: return visit(node, kind);
      default: return Descend::Children;
    }
  }
  // Whether the node's bytes after its first hold a "(" (in a string or a comment too).
  bool holds_paren(TSNode node) {
    return paren.holds(source, ts_node_start_byte(node) + std::size_t{1}, ts_node_end_byte(node));
  }
  // Whether the node's bytes hold "var" (inside a word, a string or a comment too).
  bool holds_var(TSNode node) { return var.holds(source, ts_node_start_byte(node), ts_node_end_byte(node)); }
};

// The package name of a file: the first package clause's identifier (its text, empty when
// not valid UTF-8), else the stem of the path's last component when that is valid UTF-8,
// else "main".
std::string go_package_name(const GoGrammar& g, TSNode root, std::string_view source, std::string_view path);

// Case for TestX, BenchmarkX, FuzzX and ExampleX where X starts with an upper-case
// character; fixture for exactly "TestMain"; none otherwise. The name alone decides.
std::optional<TestRole> go_test_role(std::string_view name);

// Public when the name starts with an upper-case character, internal otherwise.
Visibility go_visibility(std::string_view name);

}  // namespace qov
