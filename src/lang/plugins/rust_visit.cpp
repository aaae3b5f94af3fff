// The Rust tree walk: the scope chain (crate, modules, impl blocks, traits) and every callable
// the plugin records: functions and trait signatures, let-bound closures, closures and async
// blocks handed to a spawn call, and `macro_rules!` definitions. The other facts of the same
// walk live in rust_facts.cpp.
#include <algorithm>
#include <array>

#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/rust_visitor.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

// Heads of the attributes that mark a test.
constexpr std::array<std::string_view, 8> kTestAttributeHeads = {
    "test", "bench", "rstest", "proptest", "test_case", "quickcheck", "tokio::test", "async_std::test"};

// Last path segments of the calls whose closure or async-block argument becomes a callable.
constexpr std::array<std::string_view, 3> kSpawnFunctionNames = {"spawn", "spawn_local", "spawn_blocking"};

// The callables a spawned closure may be nested in.
bool is_enclosing_function_kind(ExtractedCallableKind kind) {
  switch (kind) {
    case ExtractedCallableKind::FreeFunction:
    case ExtractedCallableKind::InherentMethod:
    case ExtractedCallableKind::TraitMethod:
    case ExtractedCallableKind::TraitDefaultMethod:
    case ExtractedCallableKind::AsyncFunction:
    case ExtractedCallableKind::NamedClosure:
    case ExtractedCallableKind::StaticMethod: return true;
    default: return false;
  }
}

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// The callable of a node with lines, bytes and the given name and kind; the rest empty.
ExtractedCallable callable_at(const RustVisitContext& ctx, TSNode node, std::string name, ExtractedCallableKind kind) {
  ExtractedCallable c;
  c.qualified_name = ctx.qualified_name(name);
  c.name = std::move(name);
  set_node_span(c, node);
  c.vis = Visibility::Private;
  c.kind = kind;
  return c;
}

// An attribute's head: "#[" (repeated) and trailing ']' removed, cut before '(', trimmed.
std::string_view attribute_head(std::string_view text) {
  text = trim_white_space(text);
  while (text.starts_with("#[")) text.remove_prefix(2);
  while (text.ends_with(']')) text.remove_suffix(1);
  return trim_white_space(text.substr(0, text.find('(')));
}

// The attribute texts in front of an item, across comments, in source order: what the parent's
// pending list holds when the item is entered. Every other sibling clears the list.
std::vector<std::string> sibling_attributes(RustVisitContext& ctx, TSNode node, RsKind kind) {
  if (ctx.pending_attributes.empty()) return {};
  std::vector<std::string>& pending = ctx.pending_attributes.back();
  switch (kind) {
    case RsKind::AttributeItem:
    case RsKind::InnerAttributeItem: pending.emplace_back(trim_white_space(ctx.text(node))); return {};
    case RsKind::LineComment:
    case RsKind::BlockComment: return {};
    default: {
      std::vector<std::string> out = std::move(pending);
      pending.clear();
      return out;
    }
  }
}

bool is_async(const RustGrammar& g, TSNode node) {
  bool async = false;
  for_each_child(node, [&](TSNode child) {
    if (g.is(child, RsKind::Async)) return async = true;
    if (g.is(child, RsKind::FunctionModifiers)) {
      for_each_child(child, [&](TSNode m) { return async = g.is(m, RsKind::Async); });
    }
    return async;
  });
  return async;
}

Visibility visibility_of(std::string_view text) {
  text = trim_white_space(text);
  if (text == "pub") return Visibility::Public;
  if (text.starts_with("pub")) return Visibility::Internal;
  return Visibility::Private;
}

void record_function(RustVisitContext& ctx, TSNode node, std::vector<std::string> attributes) {
  const RustGrammar& g = ctx.g;
  std::string name(ctx.text(g.field(node, RsField::Name)));
  if (name.empty()) return;
  std::string visibility;
  for_each_child(node, [&](TSNode child) {
    if (!g.is(child, RsKind::VisibilityModifier)) return false;
    visibility = std::string(ctx.text(child));
    return true;
  });
  const RustScope* innermost = ctx.scopes.empty() ? nullptr : &ctx.scopes.innermost();
  const RustScopeKind scope = innermost != nullptr ? innermost->kind : RustScopeKind::Crate;
  ExtractedCallableKind kind = ExtractedCallableKind::FreeFunction;
  if (is_async(g, node)) {
    kind = ExtractedCallableKind::AsyncFunction;
  } else if (scope == RustScopeKind::InherentImpl) {
    kind = ExtractedCallableKind::InherentMethod;
  } else if (scope == RustScopeKind::TraitImpl) {
    kind = ExtractedCallableKind::TraitMethod;
  } else if (scope == RustScopeKind::Trait) {
    kind = ExtractedCallableKind::TraitDefaultMethod;
  }
  ExtractedCallable c = callable_at(ctx, node, std::move(name), kind);
  // A trait's methods and those of a trait impl take the trait's visibility, which the item
  // does not show.
  const bool trait_scope = scope == RustScopeKind::TraitImpl || scope == RustScopeKind::Trait;
  c.vis = trait_scope && visibility.empty() ? Visibility::Unknown : visibility_of(visibility);
  const std::string_view text = ctx.text(node);
  c.signature = signature_text(text);
  c.visibility = std::move(visibility);
  c.attributes = std::move(attributes);
  if (text.find("extern \"C\"") != std::string_view::npos) c.attributes.emplace_back("extern:C");
  for (const std::string& attribute : c.attributes) {
    if (one_of(attribute_head(attribute), kTestAttributeHeads)) c.test_role = TestRole::Case;
  }
  const RustScope* impl = ctx.scopes.innermost_where([](const RustScope& s) {
    return s.kind == RustScopeKind::InherentImpl || s.kind == RustScopeKind::TraitImpl;
  });
  if (impl != nullptr) c.implemented_traits = impl->impl_traits;
  ctx.out->callables.push_back(std::move(c));
}

void let_bound_closure(RustVisitContext& ctx, TSNode node) {
  const TSNode pattern = ctx.g.field(node, RsField::Pattern);
  if (!ctx.g.is(pattern, RsKind::Identifier) || !ctx.g.is(ctx.g.field(node, RsField::Value), RsKind::ClosureExpression)) {
    return;
  }
  std::string name(ctx.text(pattern));
  if (name.empty()) return;
  ExtractedCallable c = callable_at(ctx, node, std::move(name), ExtractedCallableKind::NamedClosure);
  c.signature = signature_text(ctx.text(node));
  ctx.out->callables.push_back(std::move(c));
}

// The spawn call the closure or async block being entered is an argument of (through blocks
// and other expressions, not through another function, closure or async block); none when
// there is none or the call is no spawn.
std::optional<TSNode> spawning_call(const RustVisitContext& ctx) {
  for (std::size_t i = ctx.ancestors.size(); i-- > 0;) {
    switch (ctx.g.kind(ctx.ancestors[i])) {
      case RsKind::AsyncBlock:
      case RsKind::FunctionItem:
      case RsKind::ClosureExpression:
      case RsKind::FunctionSignatureItem: return std::nullopt;
      case RsKind::Arguments: {
        if (i == 0 || !ctx.g.is(ctx.ancestors[i - 1], RsKind::CallExpression)) return std::nullopt;
        const TSNode call = ctx.ancestors[i - 1];
        std::string_view text = ctx.text(ctx.g.field(call, RsField::Function));
        if (text.empty()) return std::nullopt;
        const std::size_t at = text.rfind("::");
        if (at != std::string_view::npos) text.remove_prefix(at + 2);
        if (!one_of(text, kSpawnFunctionNames)) return std::nullopt;
        return call;
      }
      default: break;
    }
  }
  return std::nullopt;
}

void spawned_closure(RustVisitContext& ctx, TSNode node, bool async_block) {
  const std::optional<TSNode> call = spawning_call(ctx);
  if (!call) return;
  const std::uint32_t line = ts_node_start_point(node).row + 1;
  std::string name = (async_block ? "async_at_" : "closure_at_") + std::to_string(line);
  // The smallest callable recorded so far around the node (the first of equal size).
  const std::uint32_t at = ts_node_start_byte(node);
  const ExtractedCallable* enclosing = nullptr;
  for (const ExtractedCallable& c : ctx.out->callables) {
    if (c.start_byte > at || at >= c.end_byte || !is_enclosing_function_kind(c.kind)) continue;
    if (enclosing == nullptr || c.end_byte - c.start_byte < enclosing->end_byte - enclosing->start_byte) enclosing = &c;
  }
  ExtractedCallable c = callable_at(ctx, node, name, ExtractedCallableKind::NamedClosure);
  if (enclosing != nullptr) c.qualified_name = enclosing->qualified_name + "::" + name;
  c.attributes = {"spawned"};
  CallSite site;
  site.callee = std::move(name);
  site.line = ts_node_start_point(*call).row + 1;
  site.byte = ts_node_start_byte(*call);
  ctx.out->callables.push_back(std::move(c));
  ctx.out->calls.push_back(std::move(site));
}

void macro_definition(RustVisitContext& ctx, TSNode node) {
  std::string name;
  for_each_child(node, [&](TSNode child) {
    if (!ctx.g.is(child, RsKind::Identifier)) return false;
    name = ctx.text(child);
    return true;
  });
  if (name.empty()) return;
  ExtractedCallable c = callable_at(ctx, node, std::move(name), ExtractedCallableKind::FreeFunction);
  c.signature = signature_text(ctx.text(node));
  c.attributes = {"macro"};
  ctx.out->callables.push_back(std::move(c));
}

void open_impl(RustVisitContext& ctx, TSNode node) {
  // A type the parser had to invent (a zero-width node after a syntax error) counts as missing.
  std::string type_text(ctx.text(ctx.g.field(node, RsField::Type)));
  if (type_text.empty()) type_text = unknown_callable_name();
  const TSNode trait = ctx.g.field(node, RsField::Trait);
  if (ts_node_is_null(trait)) {
    ctx.open(node, {RustScopeKind::InherentImpl, std::move(type_text), {}});
    return;
  }
  std::string trait_text = std::string(ctx.text(trait));
  ctx.open(node, {RustScopeKind::TraitImpl, "<" + type_text + " as " + trait_text + ">", {std::move(trait_text)}});
}

// Opens a named scope of `kind` for a module or trait; nothing when the name is missing.
void open_named(RustVisitContext& ctx, TSNode node, RustScopeKind kind) {
  std::string name(ctx.text(ctx.g.field(node, RsField::Name)));
  if (!name.empty()) ctx.open(node, {kind, std::move(name), {}});
}

}  // namespace

Descend RustVisitContext::enter(TSNode node) {
  const RsKind kind = g.kind(node);
  std::vector<std::string> attributes = sibling_attributes(*this, node, kind);
  Descend descend = Descend::Children;
  switch (kind) {
    case RsKind::ModItem: open_named(*this, node, RustScopeKind::Module); break;
    case RsKind::TraitItem: open_named(*this, node, RustScopeKind::Trait); break;
    case RsKind::ImplItem: open_impl(*this, node); break;
    case RsKind::FunctionItem:
      record_function(*this, node, std::move(attributes));
      rust_parameter_bindings(*this, node);
      break;
    case RsKind::FunctionSignatureItem:
      record_function(*this, node, std::move(attributes));
      descend = Descend::Skip;
      break;
    case RsKind::LetDeclaration:
      let_bound_closure(*this, node);
      rust_let_binding(*this, node);
      break;
    case RsKind::ClosureExpression:
      spawned_closure(*this, node, false);
      rust_closure_binding(*this, node);
      break;
    case RsKind::ForExpression: rust_for_binding(*this, node); break;
    case RsKind::LetCondition: rust_let_condition(*this, node); break;
    case RsKind::AsyncBlock: spawned_closure(*this, node, true); break;
    case RsKind::MacroDefinition:
      // A macro's rules are patterns, not code: nothing in them is a call.
      macro_definition(*this, node);
      descend = Descend::Skip;
      break;
    case RsKind::StructItem: rust_struct_fields(*this, node); break;
    case RsKind::CallExpression: rust_call_expression(*this, node); break;
    case RsKind::MacroInvocation: rust_macro_invocation(*this, node); break;
    case RsKind::UseDeclaration: rust_use_declaration(*this, node); break;
    default: break;
  }
  ancestors.push_back(node);
  pending_attributes.emplace_back();
  return descend;
}

void RustVisitContext::leave(TSNode node) {
  ancestors.pop_back();
  pending_attributes.pop_back();
  if (!scopes.opened_by(node)) return;
  scopes.close();
  texts.pop_back();
}

void RustVisitContext::open(TSNode node, RustScope scope) {
  texts.push_back(scope.text);
  scopes.open(node, std::move(scope));
}

void RustVisitContext::open_unbound(RustScope scope) {
  texts.push_back(scope.text);
  scopes.open_unbound(std::move(scope));
}

void rust_visit(RustVisitContext& ctx, TSNode root) { walk_tree(root, ctx); }

}  // namespace qov
