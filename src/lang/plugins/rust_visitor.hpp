// The Rust plugin's grammar table and the state of one extraction, shared by the files that
// implement it: rust.cpp (the extract operation: crate and module path, the walk, the field
// bindings of methods, re-exports and the dead-code pass; and the grammar table),
// rust_visit.cpp (the walk: scopes and callables) and rust_facts.cpp (call sites, macro
// calls, imports, struct fields and let bindings).
//
// A `RustVisitContext` lives for one extract call on one worker; nothing in it is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/rust_names.hpp"
#include "lang/tree_walk.hpp"

namespace qov {

// The node kinds the plugin reads (Other: every kind it does not). The grammar has no
// `Self` kind: `Self` is an identifier in paths and a type identifier in types, and is read
// as such.
enum class RsKind : std::uint8_t {
  Other,
  ModItem,
  ImplItem,
  TraitItem,
  FunctionItem,
  FunctionSignatureItem,
  LetDeclaration,
  ClosureExpression,
  AsyncBlock,
  MacroDefinition,
  StructItem,
  CallExpression,
  MacroInvocation,
  UseDeclaration,
  VisibilityModifier,
  FunctionModifiers,
  Async,
  AttributeItem,
  InnerAttributeItem,
  LineComment,
  BlockComment,
  Arguments,
  Identifier,
  ScopedIdentifier,
  FieldExpression,
  ReferenceExpression,
  TryExpression,
  AwaitExpression,
  TokenTree,
  FieldDeclarationList,
  FieldDeclaration,
  SelfKeyword,
  Crate,
  Super,
  Dot,
  DoubleColon,
  ForExpression,
  LetCondition,
};

// The fields the plugin reads.
enum class RsField : std::uint8_t { Name, Type, Trait, Pattern, Value, Function, Arguments, Field, Body };

using RustGrammar = GrammarTable<RsKind, RsField>;

// The table resolved against the linked Rust grammar (built once, shared by all threads).
const RustGrammar& rust_grammar();

// One open scope: the crate and the file's modules (the bottom frames), an inline module,
// an impl block or a trait. Functions open no scope.
struct RustScope {
  RustScopeKind kind = RustScopeKind::Crate;
  std::string text;
  // Impl frames only: the implemented trait as written, or nothing for an inherent impl.
  std::vector<std::string> impl_traits;
};

using RustStructFields = std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>>;

struct RustVisitContext {
  RustVisitContext(const RustGrammar& grammar, std::string_view text, FileExtraction& record)
      : g(grammar), source(text), out(&record) {}

  const RustGrammar& g;
  std::string_view source;
  FileExtraction* out = nullptr;
  ScopeStack<RustScope> scopes;    // the crate and module frames at the bottom
  std::vector<std::string> texts;  // the frames' texts, outermost first (kept beside `scopes`)
  RustStructFields struct_fields;  // struct name -> (field, type head), from the struct rule
  // The ancestors of the node being entered, outermost first (the walk's own path, so that
  // no parent or sibling has to be searched from the root), and for each the texts of the
  // attributes met among its children since the last child that was neither an attribute
  // nor a comment: the attributes of the item that comes next.
  std::vector<TSNode> ancestors;
  std::vector<std::vector<std::string>> pending_attributes;
  // The types `let` statements give their variables, written out as a conversion's argument
  // tells them apart (`&str` is not `String`), each from the end of its statement on, in
  // file order: `T::from(x)` reads x's here.
  struct LetType {
    std::string name;
    std::string type;
    std::uint32_t from = 0;
  };
  std::vector<LetType> let_types;

  // The walk's two calls (rust_visit.cpp).
  Descend enter(TSNode node);
  void leave(TSNode node);

  void open(TSNode node, RustScope scope);
  void open_unbound(RustScope scope);
  std::string qualified_name(std::string_view name) const { return rust_qualified_name(texts, name); }
  // The node's text (a view into `source`); empty for a null node or bytes that are not
  // valid UTF-8.
  std::string_view text(TSNode node) const;
};

// Walks the tree at `root` once, filling the context's record and `struct_fields`.
void rust_visit(RustVisitContext& ctx, TSNode root);

// The rules of rust_facts.cpp, each run when the walk enters its node kind.
void rust_call_expression(RustVisitContext& ctx, TSNode node);
void rust_macro_invocation(RustVisitContext& ctx, TSNode node);
void rust_use_declaration(RustVisitContext& ctx, TSNode node);
void rust_struct_fields(RustVisitContext& ctx, TSNode node);
void rust_let_binding(RustVisitContext& ctx, TSNode node);
// A closure's parameter over a sequence's iterator (`v.iter().map(|x| ..)`), bound as an
// element of it inside the closure.
void rust_closure_binding(RustVisitContext& ctx, TSNode closure);
// `if let Some(x) = v.first()`, `while let Some(x) = stack.pop()`, `if let Ok(x) = f()`: x is
// an element of v, or what the call's declared Option or Result holds, inside the expression.
void rust_let_condition(RustVisitContext& ctx, TSNode node);
// A `for` loop's variable over a sequence, bound as an element of it.
void rust_for_binding(RustVisitContext& ctx, TSNode node);
// The function's parameters of a declared type, bound as its variables at its start byte.
void rust_parameter_bindings(RustVisitContext& ctx, TSNode function);

}  // namespace qov
