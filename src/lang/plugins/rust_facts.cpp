// The Rust facts besides callables, recorded by the same walk (rust_visit.cpp): call sites of
// plain, method and path calls, value references of functions passed as arguments, macro
// call sites and the calls written inside macro arguments, one import per path of a `use`
// tree, struct field type heads, and let bindings typed from constructor-like calls.
#include <algorithm>

#include "core/name_text.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/rust_visitor.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

std::string_view after_last_colons(std::string_view text) {
  const std::optional<std::size_t> at = rfind_double_colon(text);
  return at ? text.substr(*at + 2) : text;
}

bool is_variant_constructor(std::string_view text) { return text == "Ok" || text == "Err" || text == "Some"; }

void push_call(RustVisitContext& ctx, std::string_view callee, std::string receiver, TSNode at, bool in_macro) {
  CallSite site = call_site_at(at, std::string(callee), std::move(receiver));
  site.in_macro = in_macro ? 1 : 0;
  ctx.out->calls.push_back(std::move(site));
}

// The name an argument passes by value: a path, or a path behind `&` (not `&mut`).
std::string_view referenced_name(const RustGrammar& g, TSNode arg, std::string_view source) {
  if (g.is(arg, RsKind::ReferenceExpression)) arg = ts_node_named_child(arg, 0);
  const RsKind kind = g.kind(arg);
  if (kind != RsKind::Identifier && kind != RsKind::ScopedIdentifier) return {};
  return node_text(arg, source);
}

void value_references(RustVisitContext& ctx, TSNode call, TSNode function) {
  const TSNode args = ctx.g.field(call, RsField::Arguments);
  if (ts_node_is_null(args)) return;
  std::optional<std::string> consumer;
  std::string hint;
  for_each_named_child(args, [&](TSNode arg) {
    const std::string_view name = referenced_name(ctx.g, arg, ctx.source);
    if (name.empty() || is_variant_constructor(name) || name == "None") return false;
    if (!consumer) {
      consumer = std::string(ctx.text(function));
      hint = enclosing_string_argument(call, ctx.ancestors, ctx.source);
    }
    ctx.out->calls.push_back(make_reference(kValueRefMarker, std::string(after_last_colons(name)), *consumer, hint,
                                            node_start_line(arg), ts_node_start_byte(arg)));
    return false;
  });
}

// The receiver of a name met in a token tree: the "::"/"." path of tokens in front of it.
std::string token_receiver(const RustGrammar& g, const std::vector<TSNode>& c, std::size_t i, std::string_view source) {
  if (g.is(c[i], RsKind::ScopedIdentifier)) {
    const std::string_view t = node_text(c[i], source);
    const std::optional<std::size_t> at = rfind_double_colon(t);
    return at && *at > 0 ? std::string(t.substr(0, *at)) : std::string();
  }
  if (i < 2) return {};
  const bool dotted = g.is(c[i - 1], RsKind::Dot) && g.is(c[i - 2], RsKind::Identifier);
  if (!dotted && !g.is(c[i - 1], RsKind::DoubleColon)) return {};
  std::vector<std::string_view> segments = {node_text(c[i - 2], source)};
  for (std::size_t j = i - 2; j > 1; j -= 2) {
    if (!g.is(c[j - 1], RsKind::DoubleColon)) break;
    const RsKind kind = g.kind(c[j - 2]);
    if (kind != RsKind::SelfKeyword && kind != RsKind::Crate && kind != RsKind::Super && kind != RsKind::Identifier) {
      break;
    }
    segments.push_back(node_text(c[j - 2], source));
  }
  std::string out;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (it != segments.rbegin()) out += "::";
    out += *it;
  }
  return out;
}

// The calls written inside a macro's arguments: a name followed by a parenthesized token
// tree. The grammar gives macro arguments as flat token trees, so this reads tokens.
void token_tree_calls(RustVisitContext& ctx, TSNode invocation) {
  const RustGrammar& g = ctx.g;
  std::vector<TSNode> work = {invocation};
  while (!work.empty()) {
    const TSNode node = work.back();
    work.pop_back();
    const std::vector<TSNode> c = children_of(node);
    for (std::size_t i = 0; i < c.size(); ++i) {
      const RsKind kind = g.kind(c[i]);
      if (kind == RsKind::TokenTree) {
        work.push_back(c[i]);
        continue;
      }
      if (kind != RsKind::Identifier && kind != RsKind::ScopedIdentifier) continue;
      if (i + 1 >= c.size() || !g.is(c[i + 1], RsKind::TokenTree) || !ctx.text(c[i + 1]).starts_with('(')) {
        continue;
      }
      const std::string_view t = ctx.text(c[i]);
      if (t.ends_with('!')) continue;
      const std::string_view callee = trim_white_space(after_last_colons(t));
      if (callee.empty() || is_well_known_macro(callee) || starts_with_uppercase(callee)) continue;
      std::string receiver = token_receiver(g, c, i, ctx.source);
      if (receiver.find_first_of("<>") != std::string::npos) receiver.clear();
      push_call(ctx, callee, std::move(receiver), c[i], true);
    }
  }
}

// The newest binding of `name` made before `node` (the node being entered) inside the same
// function or closure.
std::optional<std::string> lookup_binding(const RustVisitContext& ctx, std::string_view name, TSNode node) {
  TSNode scope{};
  for (auto it = ctx.ancestors.rbegin(); it != ctx.ancestors.rend(); ++it) {
    const RsKind kind = ctx.g.kind(*it);
    if (kind == RsKind::FunctionItem || kind == RsKind::ClosureExpression || kind == RsKind::FunctionSignatureItem) {
      scope = *it;
      break;
    }
  }
  const std::uint32_t before = ts_node_start_byte(node);
  const std::vector<TypeBinding>& bindings = ctx.out->type_bindings;
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (it->variable != name || it->position >= before) continue;
    if (!ts_node_is_null(scope) &&
        (it->position < ts_node_start_byte(scope) || it->position >= ts_node_end_byte(scope))) {
      continue;
    }
    return it->type_name;
  }
  return std::nullopt;
}

std::optional<TSNode> keep_call_expression(const RustGrammar& g, TSNode node) {
  if (ts_node_is_null(node) || !g.is(node, RsKind::CallExpression)) return std::nullopt;
  return node;
}

TSNode first_argument(const RustGrammar& g, TSNode call) {
  const TSNode args = g.field(call, RsField::Arguments);
  return ts_node_is_null(args) ? args : ts_node_named_child(args, 0);
}

std::optional<std::string> first_argument_name(const RustVisitContext& ctx, TSNode call) {
  TSNode arg = first_argument(ctx.g, call);
  if (ctx.g.is(arg, RsKind::ReferenceExpression)) arg = ts_node_named_child(arg, 0);
  if (!ctx.g.is(arg, RsKind::Identifier)) return std::nullopt;
  return std::string(ctx.text(arg));
}

// A type name that starts upper case and holds no generic arguments: the type half of a
// constructor-like path.
std::optional<std::string_view> constructor_type(std::string_view head) {
  if (!starts_with_uppercase(head) || head.find_first_of("<") != std::string_view::npos) return std::nullopt;
  return head;
}

// The type of a constructor call passed to a wrapper's `new` or `from` (through `?`,
// `.await`, `.unwrap()` and `.expect(..)`).
std::optional<std::string> wrapped_constructor_type(const RustVisitContext& ctx, TSNode call) {
  const RustGrammar& g = ctx.g;
  TSNode e = first_argument(g, call);
  for (;;) {
    TSNode next{};
    if (g.is(e, RsKind::AwaitExpression) || g.is(e, RsKind::TryExpression)) {
      next = ts_node_child(e, 0);
    } else if (g.is(e, RsKind::CallExpression)) {
      const TSNode f = g.field(e, RsField::Function);
      if (g.is(f, RsKind::FieldExpression)) {
        const std::string_view method = ctx.text(g.field(f, RsField::Field));
        if (method == "unwrap" || method == "expect") next = g.field(f, RsField::Value);
      }
    }
    if (ts_node_is_null(next)) break;
    e = next;
  }
  if (!g.is(e, RsKind::CallExpression)) return std::nullopt;
  const TSNode f = g.field(e, RsField::Function);
  if (!g.is(f, RsKind::ScopedIdentifier) && !g.is(f, RsKind::FieldExpression)) return std::nullopt;
  const std::string_view t = ctx.text(f);
  const std::optional<std::size_t> k = find_double_colon(t);
  if (!k) return std::nullopt;
  const std::optional<std::string_view> type = constructor_type(t.substr(0, *k));
  if (!type) return std::nullopt;
  return std::string(*type);
}

// The type a let initializer's call gives its variable; none when it gives none.
std::optional<std::string> initializer_type(const RustVisitContext& ctx, TSNode let, TSNode value) {
  const RustGrammar& g = ctx.g;
  std::optional<TSNode> call = keep_call_expression(g, value);
  if (g.is(value, RsKind::TryExpression) || g.is(value, RsKind::AwaitExpression)) {
    call = keep_call_expression(g, ts_node_child(value, 0));
  }
  if (!call) return std::nullopt;
  const TSNode f = g.field(*call, RsField::Function);
  if (ts_node_is_null(f)) return std::nullopt;
  if (g.is(f, RsKind::ScopedIdentifier) || g.is(f, RsKind::FieldExpression)) {
    const std::string_view t = ctx.text(f);
    const std::optional<std::size_t> k = find_double_colon(t);
    const std::optional<std::string_view> type = k ? constructor_type(t.substr(0, *k)) : std::nullopt;
    if (type) {
      const std::string_view method = t.substr(*k + 2);
      if (!is_wrapper_type(*type)) return std::string(*type);
      if (method == "clone") {
        // `Arc::clone(&s)` has the type `s` was bound to, or none.
        const std::optional<std::string> arg = first_argument_name(ctx, *call);
        return arg ? lookup_binding(ctx, *arg, let) : std::nullopt;
      }
      if (method == "new" || method == "from") {
        std::optional<std::string> inner = wrapped_constructor_type(ctx, *call);
        return inner ? std::move(inner) : std::string(*type);
      }
      return std::string(*type);
    }
  }
  if (g.is(f, RsKind::FieldExpression) && ctx.text(g.field(f, RsField::Field)) == "clone") {
    const TSNode receiver = g.field(f, RsField::Value);
    if (g.is(receiver, RsKind::Identifier)) return lookup_binding(ctx, ctx.text(receiver), let);
  }
  return std::nullopt;
}

}  // namespace

void rust_call_expression(RustVisitContext& ctx, TSNode node) {
  const RustGrammar& g = ctx.g;
  const TSNode f = g.field(node, RsField::Function);
  const std::string_view text = ctx.text(f);
  switch (g.kind(f)) {
    case RsKind::Identifier:
      if (!is_variant_constructor(text) && !text.empty()) push_call(ctx, text, {}, node, false);
      break;
    case RsKind::FieldExpression: {
      const TSNode field = g.field(f, RsField::Field);
      const std::string_view callee = ctx.text(field);
      if (!callee.empty()) push_call(ctx, callee, std::string(ctx.text(g.field(f, RsField::Value))), node, false);
      break;
    }
    case RsKind::ScopedIdentifier: {
      const std::optional<std::size_t> at = rfind_double_colon(text);
      const std::string_view callee = at ? text.substr(*at + 2) : text;
      if (!callee.empty()) push_call(ctx, callee, at ? std::string(text.substr(0, *at)) : "", node, false);
      break;
    }
    default: break;  // a turbofish, a parenthesized expression, the result of a call: no name
  }
  value_references(ctx, node, f);
}

void rust_macro_invocation(RustVisitContext& ctx, TSNode node) {
  const RustGrammar& g = ctx.g;
  std::string_view name;
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    if (!g.is(child, RsKind::Identifier) && !g.is(child, RsKind::ScopedIdentifier)) return false;
    name = ctx.text(child);
    return found = true;
  });
  while (name.ends_with('!')) name.remove_suffix(1);
  if (found && !name.empty() && !is_well_known_macro(name)) push_call(ctx, name, {}, node, false);
  token_tree_calls(ctx, node);
}

void rust_use_declaration(RustVisitContext& ctx, TSNode node) {
  const std::string_view whole = ctx.text(node);
  const bool public_use = trim_start_white_space(whole).starts_with("pub");
  std::string_view t = trim_white_space(whole);
  while (t.starts_with("pub")) t.remove_prefix(3);
  t = trim_white_space(t);
  if (t.starts_with('(')) {
    // A restricted visibility: pub(crate), pub(in path).
    const std::size_t close = t.find(')');
    t = trim_white_space(close == std::string_view::npos ? std::string_view{} : t.substr(close + 1));
  }
  while (t.starts_with("use")) t.remove_prefix(3);
  t = trim_white_space(t);
  while (t.ends_with(';')) t.remove_suffix(1);
  t = trim_white_space(t);
  for (UsePath& p : flatten_use_tree(t)) {
    ctx.out->imports.push_back(
        {public_use ? "pub-use" : "use", std::move(p.path), std::move(p.alias), node_start_line(node), ts_node_start_byte(node)});
  }
}

std::string rust_field_type_head(std::string_view text) {
  // Pointers and cells whose methods are mostly the value's. A Vec or an Option is not looked
  // through: `self.items.push(x)` calls the vector's method, not one of its element type.
  static constexpr std::string_view kWrappers[] = {"Arc", "Rc", "Box", "RefCell", "Mutex", "RwLock"};
  text = trim_white_space(text);
  while (text.starts_with('&')) text.remove_prefix(1);
  text = trim_start_white_space(text);
  if (text.starts_with("mut ")) text = trim_start_white_space(text.substr(4));
  if (text.starts_with('\'')) {
    const std::size_t blank = text.find(' ');
    if (blank != std::string_view::npos) text = trim_start_white_space(text.substr(blank + 1));
  }
  for (const std::string_view wrapper : kWrappers) {
    const std::size_t open = wrapper.size();
    if (!text.starts_with(wrapper) || text.size() <= open + 1 || text[open] != '<') continue;
    int depth = 1;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open + 1; i < text.size() && close == std::string_view::npos; ++i) {
      if (text[i] == '<') ++depth;
      if (text[i] == '>' && depth-- == 1) close = i;
    }
    if (close == std::string_view::npos) continue;
    text = trim_white_space(text.substr(open + 1, close - open - 1));
    break;
  }
  if (text.starts_with("dyn ")) text = trim_start_white_space(text.substr(4));
  return std::string(trim_white_space(text.substr(0, text.find('<'))));
}

void rust_struct_fields(RustVisitContext& ctx, TSNode node) {
  const RustGrammar& g = ctx.g;
  const std::string_view name = ctx.text(g.field(node, RsField::Name));
  const TSNode body = g.field(node, RsField::Body);
  if (name.empty() || !g.is(body, RsKind::FieldDeclarationList)) return;
  std::vector<std::pair<std::string, std::string>> fields;
  for_each_named_child(body, [&](TSNode field) {
    if (!g.is(field, RsKind::FieldDeclaration)) return false;
    const TSNode field_name = g.field(field, RsField::Name);
    const TSNode type = g.field(field, RsField::Type);
    if (ts_node_is_null(field_name) || ts_node_is_null(type)) return false;
    std::string head = rust_field_type_head(ctx.text(type));
    std::string text(ctx.text(field_name));
    if (!text.empty() && !head.empty()) fields.emplace_back(std::move(text), std::move(head));
    return false;
  });
  if (!fields.empty()) ctx.struct_fields[std::string(name)] = std::move(fields);
}

void rust_let_binding(RustVisitContext& ctx, TSNode node) {
  const TSNode pattern = ctx.g.field(node, RsField::Pattern);
  const TSNode value = ctx.g.field(node, RsField::Value);
  if (!ctx.g.is(pattern, RsKind::Identifier) || ts_node_is_null(value)) return;
  std::optional<std::string> type = initializer_type(ctx, node, value);
  if (!type) return;
  ctx.out->type_bindings.push_back({std::string(ctx.text(pattern)), std::move(*type), ts_node_start_byte(node)});
}

}  // namespace qov
