// The Rust facts besides callables, recorded by the same walk (rust_visit.cpp): call sites of
// plain, method and path calls, value references of functions passed as arguments, macro
// call sites and the calls written inside macro arguments, one import per path of a `use`
// tree, struct field type heads, and let bindings typed from constructor-like calls.
#include <algorithm>
#include <cctype>

#include "core/name_text.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/rust_names.hpp"
#include "lang/plugins/rust_visitor.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

// Falls back to the whole text when no `::` is found, so a plain name passes through:
// `util::parse` gives `parse`, and `parse` gives `parse`. The result is a view into the argument,
// so the source text must outlive it.
std::string_view after_last_colons(std::string_view text) {
  const std::optional<std::size_t> at = rfind_double_colon(text);
  return at ? text.substr(*at + 2) : text;
}

// These tuple variants are written like function calls, so both the plain-call case and the
// argument scan check here before recording a name.
bool is_variant_constructor(std::string_view text) { return text == "Ok" || text == "Err" || text == "Some"; }

// Appends exactly one site at the end of `calls`. rust_call_expression relies on that when it
// reaches for `calls.back()` to add argument types. An empty receiver stands for a call written
// without one.
void push_call(RustVisitContext& ctx, std::string_view callee, std::string receiver, TSNode at, bool in_macro) {
  CallSite site = call_site_at(at, std::string(callee), std::move(receiver));
  site.in_macro = in_macro ? 1 : 0;
  ctx.out->calls.push_back(std::move(site));
}

// The name an argument passes by value: a path, or a path behind `&` (not `&mut`).
std::string_view referenced_name(const RustGrammar& g, TSNode arg, std::string_view source) {
  // One `&` is peeled. For `&mut x` the first named child is the `mut` specifier rather than the
  // name, so the kind check below turns it away. Calls, literals and closures end there too, with
  // an empty result.
  if (g.is(arg, RsKind::ReferenceExpression)) arg = ts_node_named_child(arg, 0);
  const RsKind kind = g.kind(arg);
  if (kind != RsKind::Identifier && kind != RsKind::ScopedIdentifier) return {};
  return node_text(arg, source);
}

// Adds one reference site for each argument that is a bare name or path. For
// `items.map(util::parse)` the recorded name is `parse` and the consumer text is `items.map`.
// Whether the name really is a function is not decided here, so a plain variable passed as an
// argument is recorded as well.
void value_references(RustVisitContext& ctx, TSNode call, TSNode function) {
  const TSNode args = ctx.g.field(call, RsField::Arguments);
  if (ts_node_is_null(args)) return;
  std::optional<std::string> consumer;
  std::string hint;
  for_each_named_child(args, [&](TSNode arg) {
    const std::string_view name = referenced_name(ctx.g, arg, ctx.source);
    // Returning false keeps the iteration going to the next argument. `None` is listed apart from
    // the constructors because it takes no arguments, so it can show up here as a bare value but
    // not as a callee.
    if (name.empty() || is_variant_constructor(name) || name == "None") return false;
    if (!consumer) {
      // The consumer text and the hint are worked out at the first argument that qualifies and
      // reused for the rest, so a call without such arguments does not pay for the ancestor
      // lookup.
      consumer = std::string(ctx.text(function));
      hint = enclosing_string_argument(call, ctx.ancestors, ctx.source);
    }
    // The site is placed at the argument, not at the call, so two names passed to the same call
    // keep separate positions.
    ctx.out->calls.push_back(make_reference(kValueRefMarker, std::string(after_last_colons(name)), *consumer, hint,
                                            node_start_line(arg), ts_node_start_byte(arg)));
    return false;
  });
}

// The receiver of a name met in a token tree: the "::"/"." path of tokens in front of it.
std::string token_receiver(const RustGrammar& g, const std::vector<TSNode>& c, std::size_t i, std::string_view source) {
  // When the grammar has already joined the path into one token, the receiver is what precedes its
  // last `::`. A path such as `::run`, whose separator sits at offset 0, has nothing in front and
  // gives an empty receiver.
  if (g.is(c[i], RsKind::ScopedIdentifier)) {
    const std::string_view t = node_text(c[i], source);
    const std::optional<std::size_t> at = rfind_double_colon(t);
    return at && *at > 0 ? std::string(t.substr(0, *at)) : std::string();
  }
  // A receiver needs two tokens in front of the name, a separator and a word. This check also
  // makes the `c[i - 1]` and `c[i - 2]` reads below valid.
  if (i < 2) return {};
  const auto value_word = [&](TSNode n) { return g.is(n, RsKind::Identifier) || g.is(n, RsKind::SelfKeyword); };
  // "x".as_bytes(): the literal is the receiver.
  if (g.is(c[i - 1], RsKind::Dot) && std::string_view(ts_node_type(c[i - 2])) == "string_literal") {
    // The literal is kept with its quotes, as it is written in the source.
    return std::string(node_text(c[i - 2], source));
  }
  std::size_t first = i - 2;
  // Walks left two tokens at a time, a dot and a word. For `self.diff.ops(..)` the name is at
  // index 4, `first` starts at 2 (`diff`) and moves to 0 (`self`), so the slice below gives
  // `self.diff`.
  if (g.is(c[i - 1], RsKind::Dot) && value_word(c[i - 2])) {
    while (first >= 2 && g.is(c[first - 1], RsKind::Dot) && value_word(c[first - 2])) first -= 2;
  }
  // self.header(), self.diff.ops(): the field chain before the method; a path before it
  // (a::x.run()) is read below.
  if (g.is(c[i - 1], RsKind::Dot) && value_word(c[i - 2]) && !(first >= 1 && g.is(c[first - 1], RsKind::DoubleColon))) {
    // The chain is cut from the source as one span, from the start of its first word to the end of
    // its last, so spacing inside it stays as written.
    const std::size_t from = ts_node_start_byte(c[first]);
    const std::size_t to = ts_node_end_byte(c[i - 2]);
    return std::string(source.substr(from, to - from));
  }
  // Reaching this point with a dot means that a `::` stands before the chain, or that the token
  // before the dot is not a plain word. In the second case, such as `f(x).run()`, there is no name
  // to report and the receiver stays empty.
  const bool dotted = g.is(c[i - 1], RsKind::Dot) && g.is(c[i - 2], RsKind::Identifier);
  if (!dotted && !g.is(c[i - 1], RsKind::DoubleColon)) return {};
  std::vector<std::string_view> segments = {node_text(c[i - 2], source)};
  // Collects path segments from right to left. For `a::x.run(..)` the list starts with `x` at
  // index 2, then takes `a` at index 0, and the join below yields `a::x`. The bound `j > 1` keeps
  // `c[j - 2]` inside the vector.
  for (std::size_t j = i - 2; j > 1; j -= 2) {
    if (!g.is(c[j - 1], RsKind::DoubleColon)) break;
    const RsKind kind = g.kind(c[j - 2]);
    if (kind != RsKind::SelfKeyword && kind != RsKind::Crate && kind != RsKind::Super && kind != RsKind::Identifier) {
      break;
    }
    segments.push_back(node_text(c[j - 2], source));
  }
  std::string out;
  // The segments were gathered last first, so they are joined in reverse to restore source order.
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (it != segments.rbegin()) out += "::";
    out += *it;
  }
  return out;
}

// The calls written inside a macro's arguments: a name followed by a parenthesized token
// tree. The grammar gives macro arguments as flat token trees, so this reads tokens.
void token_tree_calls(RustVisitContext& ctx, TSNode invocation) {
  // Works through nested token trees with an explicit stack instead of recursion. Each level is
  // read as its own list of siblings, so a receiver is looked for only among tokens of the same
  // level. Nested trees are read after the level that holds them, so sites from one macro are not
  // necessarily in source order.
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
      // The parenthesized tree must follow the name directly. `xs[0]` and `S { a }` also put a
      // token tree behind a name, but theirs opens with another bracket and is passed over. The
      // tree itself is still queued when the loop reaches it.
      if (i + 1 >= c.size() || !g.is(c[i + 1], RsKind::TokenTree) || !ctx.text(c[i + 1]).starts_with('(')) {
        continue;
      }
      const std::string_view t = ctx.text(c[i]);
      if (t.ends_with('!')) continue;
      const std::string_view callee = trim_white_space(after_last_colons(t));
      // An upper-case name in front of parentheses is read as a tuple struct or enum variant, such
      // as `Point(1, 2)`, and not as a function call.
      if (callee.empty() || is_well_known_macro(callee) || starts_with_uppercase(callee)) continue;
      std::string receiver = token_receiver(g, c, i, ctx.source);
      // Generic arguments are loose tokens here, so for `Vec::<u8>::new()` the token before the
      // last `::` is `>`. Such a fragment names no receiver, so the call is kept without one.
      if (receiver.find_first_of("<>") != std::string::npos) receiver.clear();
      push_call(ctx, callee, std::move(receiver), c[i], true);
    }
  }
}

// The newest binding of `name` made before `node` (the node being entered) inside the same
// function or closure.
std::optional<std::string> lookup_binding(const RustVisitContext& ctx, std::string_view name, TSNode node) {
  // Stays null when no function or closure encloses the node; the range test below is then skipped
  // and a match may come from anywhere earlier in the file.
  TSNode scope{};
  for (auto it = ctx.ancestors.rbegin(); it != ctx.ancestors.rend(); ++it) {
    const RsKind kind = ctx.g.kind(*it);
    if (kind == RsKind::FunctionItem || kind == RsKind::ClosureExpression || kind == RsKind::FunctionSignatureItem) {
      scope = *it;
      break;
    }
  }
  // The comparison with this offset is strict, so in `let s = s.clone()` the search finds an
  // earlier `s` and not the one being declared.
  const std::uint32_t before = ts_node_start_byte(node);
  const std::vector<TypeBinding>& bindings = ctx.out->type_bindings;
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    // Bindings are scanned from the newest, so shadowing resolves to the latest one. Closures also
    // record an end entry beyond their body; while the walk is inside the closure that entry lies
    // at or after `before` and is skipped here.
    if (it->variable != name || it->position >= before) continue;
    // Parameters are recorded at the start byte of their function or closure, which is why a
    // position equal to the scope's start counts as inside. Bindings of neighbouring functions
    // fall outside the range.
    if (!ts_node_is_null(scope) &&
        (it->position < ts_node_start_byte(scope) || it->position >= ts_node_end_byte(scope))) {
      continue;
    }
    // This may be a marker followed by expression text, or an empty string where a closure or a
    // condition ended the name, so callers can receive an engaged but empty result.
    return it->type_name;
  }
  return std::nullopt;
}

// Lets the caller test a possible call and hold on to it in one step; a null node and a node of
// another kind both give nullopt.
std::optional<TSNode> keep_call_expression(const RustGrammar& g, TSNode node) {
  if (ts_node_is_null(node) || !g.is(node, RsKind::CallExpression)) return std::nullopt;
  return node;
}

// Gives a null node both when the call has no argument list and when that list is empty, so
// callers have a single case to handle.
TSNode first_argument(const RustGrammar& g, TSNode call) {
  const TSNode args = g.field(call, RsField::Arguments);
  return ts_node_is_null(args) ? args : ts_node_named_child(args, 0);
}

// Accepts `s` and `&s`. A field such as `&self.store` has no single variable to look up and gives
// nullopt.
std::optional<std::string> first_argument_name(const RustVisitContext& ctx, TSNode call) {
  TSNode arg = first_argument(ctx.g, call);
  if (ctx.g.is(arg, RsKind::ReferenceExpression)) arg = ts_node_named_child(arg, 0);
  if (!ctx.g.is(arg, RsKind::Identifier)) return std::nullopt;
  return std::string(ctx.text(arg));
}

// A type name that starts upper case and holds no generic arguments: the type half of a
// constructor-like path.
std::optional<std::string_view> constructor_type(std::string_view head) {
  // Splits `Store::open` from `fs::read`: the head `Store` passes, while the lower-case module
  // name `fs` does not.
  if (!starts_with_uppercase(head) || head.find_first_of("<") != std::string_view::npos) return std::nullopt;
  return head;
}

// The type of a constructor call passed to a wrapper's `new` or `from` (through `?`,
// `.await`, `.unwrap()` and `.expect(..)`).
std::optional<std::string> wrapped_constructor_type(const RustVisitContext& ctx, TSNode call) {
  const RustGrammar& g = ctx.g;
  // Peels the argument from the outside in until a call remains that is not a mere unwrapping. For
  // `Arc::new(Store::open(p)?)` the argument is the `?` expression, its first child is the call
  // `Store::open(p)`, and the part before `::` gives `Store`.
  TSNode e = first_argument(g, call);
  for (;;) {
    TSNode next{};
    if (g.is(e, RsKind::AwaitExpression) || g.is(e, RsKind::TryExpression)) {
      next = ts_node_child(e, 0);
    } else if (g.is(e, RsKind::CallExpression)) {
      const TSNode f = g.field(e, RsField::Function);
      if (g.is(f, RsKind::FieldExpression)) {
        const std::string_view method = ctx.text(g.field(f, RsField::Field));
        // The value in front of `.unwrap()` or `.expect(..)` is examined next. Other methods leave
        // `next` null, which ends the loop with `e` still on that call.
        if (method == "unwrap" || method == "expect") next = g.field(f, RsField::Value);
      }
    }
    if (ts_node_is_null(next)) break;
    e = next;
  }
  if (!g.is(e, RsKind::CallExpression)) return std::nullopt;
  const TSNode f = g.field(e, RsField::Function);
  // A field expression is accepted because its text starts with the path of the call it continues:
  // for `Config::builder().build()` the text before the first `::` is `Config`.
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
  // Looks through one layer of `?` or `.await`. With two, as in `load().await?`, the child is the
  // await expression and not a call, so no type is given here.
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
      std::string_view method = t.substr(*k + 2);
      // Vec::<String>::new: the function is the last segment.
      if (const std::optional<std::size_t> last = rfind_double_colon(method)) method = method.substr(*last + 2);
      // The rest of the path counts as a function name only if it holds no dots, parentheses,
      // angle brackets or blanks. For `Config::builder().build()` the rest is `builder().build`,
      // so the next line answers with the head `Config` instead of naming a function.
      const bool plain_method = !method.empty() && method.find_first_of(".()<> ") == std::string_view::npos;
      if (!is_wrapper_type(*type) && !plain_method) return std::string(*type);
      if (!is_wrapper_type(*type)) {
        // What the function is declared to return, when the tree says so; else the type.
        std::string marked(kRustResultMarker);
        // The `?` goes directly behind the marker when the call is followed by the operator, so
        // `Store::open(p)?` becomes the marker plus `?Store::open`. An `.await` adds nothing.
        if (g.is(value, RsKind::TryExpression)) marked += '?';
        marked += *type;
        marked += "::";
        marked += method;
        return marked;
      }
      if (method == "clone") {
        // `Arc::clone(&s)` has the type `s` was bound to, or none.
        const std::optional<std::string> arg = first_argument_name(ctx, *call);
        return arg ? lookup_binding(ctx, *arg, let) : std::nullopt;
      }
      if (method == "new" || method == "from") {
        std::optional<std::string> inner = wrapped_constructor_type(ctx, *call);
        // A wrapper built from a recognizable constructor takes the inner type, as
        // `Arc::new(Store::open(p)?)` gives `Store`. When the argument shows no type, as in
        // `Arc::new(x)`, the wrapper's own name is used.
        return inner ? std::move(inner) : std::string(*type);
      }
      return std::string(*type);
    }
  }
  // Reached when the callee has no constructor-like head, as in `s.clone()`: the copy takes the
  // type its source was bound to. A longer receiver such as `self.store.clone()` gives none here
  // and is left to expression_type.
  if (g.is(f, RsKind::FieldExpression) && ctx.text(g.field(f, RsField::Field)) == "clone") {
    const TSNode receiver = g.field(f, RsField::Value);
    if (g.is(receiver, RsKind::Identifier)) return lookup_binding(ctx, ctx.text(receiver), let);
  }
  return std::nullopt;
}

// The type a parameter of the function or closure around `at` declares for `name`; empty
// when none declares it.
std::string parameter_type_of(const RustVisitContext& ctx, std::string_view name) {
  // Climbs from the innermost ancestor and stops at the first function or closure, whether or not
  // it declares the name. A closure without a typed parameter of that name therefore gives an
  // empty result, and the function around it is not asked.
  for (auto it = ctx.ancestors.rbegin(); it != ctx.ancestors.rend(); ++it) {
    const RsKind kind = ctx.g.kind(*it);
    if (kind != RsKind::FunctionItem && kind != RsKind::ClosureExpression) continue;
    const TSNode params = ts_node_child_by_field_name(*it, "parameters", 10);
    std::string found;
    for_each_named_child(params, [&](TSNode p) {
      if (std::string_view(ts_node_type(p)) != "parameter") return false;
      const TSNode pattern = ts_node_child_by_field_name(p, "pattern", 7);
      if (!ctx.g.is(pattern, RsKind::Identifier) || ctx.text(pattern) != name) return false;
      found = plain_rust_type(ctx.text(ts_node_child_by_field_name(p, "type", 4)));
      return true;
    });
    return found;  // the innermost function decides: its body sees its own parameters
  }
  return {};
}

// The type of the one argument of a `T::from(x)` call, as far as its syntax shows it: a
// literal, a parameter of the function around it (behind `&` too), a `String` made by
// `format!`, `to_string()` or `String::from`/`String::new`. Empty when unknown.
std::string from_argument_type(const RustVisitContext& ctx, TSNode arg, int depth = 0) {
  // Recursion happens only through `&`, and `depth` bounds how many references are followed. A
  // null node arrives here from a `let` without an initializer.
  if (ts_node_is_null(arg) || depth > 4) return {};
  const std::string_view type = ts_node_type(arg);
  const std::string_view text = ctx.text(arg);
  if (type == "string_literal" || type == "raw_string_literal") return "&str";
  if (type == "boolean_literal") return "bool";
  if (type == "char_literal") return "char";
  if (type == "integer_literal" || type == "float_literal") {
    // A suffix names the type (`3usize`, `1.5f32`); without one, any type of the kind.
    static constexpr std::string_view kSuffixes[] = {"usize", "isize", "u128", "i128", "u64", "i64", "u32", "i32",
                                                     "u16",   "i16",   "u8",   "i8",   "f64", "f32"};
    for (const std::string_view suffix : kSuffixes) {
      // In a hexadecimal literal `f` is a digit, so `0x1f32` is a plain number and not an `f32`.
      // Integer suffixes stay valid on such literals, as in `0xffu8`.
      if (text.ends_with(suffix) && !(text.starts_with("0x") && suffix.starts_with('f'))) return std::string(suffix);
    }
    // Without a suffix the literal fits several types, so a marker for its kind is returned in
    // place of one concrete name.
    return type == "integer_literal" ? std::string(kRustIntegerLiteral) : std::string(kRustFloatLiteral);
  }
  if (ctx.g.is(arg, RsKind::Identifier)) {
    // The newest `let` of the name before the call in the function around it (a bounded look
    // back), else a parameter.
    TSNode function{};
    for (auto it = ctx.ancestors.rbegin(); it != ctx.ancestors.rend(); ++it) {
      if (ctx.g.is(*it, RsKind::FunctionItem)) {
        function = *it;
        break;
      }
    }
    // `from` in `let_types` is the end byte of the `let`, so `let x = T::from(x)` does not see
    // itself: its end lies after the argument. The start of the function is the lower limit, which
    // keeps out the variables of functions that ended before it.
    const std::uint32_t at = ts_node_start_byte(arg);
    const std::uint32_t start = ts_node_is_null(function) ? 0 : ts_node_start_byte(function);
    std::size_t looked = 0;
    for (auto it = ctx.let_types.rbegin(); it != ctx.let_types.rend() && looked < 256; ++it, ++looked) {
      if (it->from < start) break;
      if (it->from <= at && it->name == text) return it->type;
    }
    return parameter_type_of(ctx, text);
  }
  if (ctx.g.is(arg, RsKind::ReferenceExpression)) {
    // A mutable reference is a different argument type from a shared one, so it is reported as
    // unknown rather than as `&T`.
    if (text.starts_with("&mut")) return {};
    const std::string inner = from_argument_type(ctx, ts_node_named_child(arg, 0), depth + 1);
    // The literal markers are not type names, so putting `&` in front of one would yield neither a
    // type nor a marker. For a known inner type the `&` is added: a `String` variable behind `&`
    // gives `&String`.
    if (inner.empty() || inner == kRustIntegerLiteral || inner == kRustFloatLiteral) return {};
    return "&" + inner;
  }
  if (ctx.g.is(arg, RsKind::MacroInvocation)) {
    return text.starts_with("format!") ? std::string("String") : std::string{};
  }
  if (ctx.g.is(arg, RsKind::CallExpression)) {
    const TSNode f = ctx.g.field(arg, RsField::Function);
    const std::string_view callee = trim_white_space(ctx.text(f));
    // The callee is compared as text, so these forms match only as spelled;
    // `std::string::String::from` is not recognized.
    if (callee == "String::from" || callee == "String::new" || callee == "String::with_capacity") return "String";
    if (ctx.g.is(f, RsKind::FieldExpression) && ctx.text(ctx.g.field(f, RsField::Field)) == "to_string") return "String";
  }
  return {};
}

}  // namespace

void rust_call_expression(RustVisitContext& ctx, TSNode node) {
  const RustGrammar& g = ctx.g;
  const TSNode f = g.field(node, RsField::Function);
  const std::string_view text = ctx.text(f);
  switch (g.kind(f)) {
    case RsKind::Identifier:
      // A plain name is recorded with an empty receiver. `Ok(..)`, `Err(..)` and `Some(..)` are
      // left out as calls, yet their arguments still go through value_references below.
      if (!is_variant_constructor(text) && !text.empty()) push_call(ctx, text, {}, node, false);
      break;
    case RsKind::FieldExpression: {
      const TSNode field = g.field(f, RsField::Field);
      const std::string_view callee = ctx.text(field);
      // The receiver is the complete text in front of the last dot, so `a.b().c()` is recorded as
      // `c` on `a.b()`. The inner call `a.b()` is a node of its own.
      if (!callee.empty()) push_call(ctx, callee, std::string(ctx.text(g.field(f, RsField::Value))), node, false);
      break;
    }
    case RsKind::ScopedIdentifier: {
      // Splits at the last `::`, so `store::Index::open` gives callee `open` and receiver
      // `store::Index`.
      const std::optional<std::size_t> at = rfind_double_colon(text);
      const std::string_view callee = at ? text.substr(*at + 2) : text;
      if (callee.empty()) break;
      push_call(ctx, callee, at ? std::string(text.substr(0, *at)) : "", node, false);
      if (callee == "from" || callee == "try_from") {
        // `T::from(x)`: which `impl From<A> for T` runs is told by the type of x.
        const TSNode args = g.field(node, RsField::Arguments);
        if (!ts_node_is_null(args) && ts_node_named_child_count(args) == 1) {
          // The site pushed a few lines above is still the last one. This has to run before
          // value_references, which may append further entries to `calls`.
          CallSite& site = ctx.out->calls.back();
          site.arity = 1;
          std::string t = from_argument_type(ctx, ts_node_named_child(args, 0));
          // The arity is set even when the argument's type stays unknown; the type list is filled
          // only with a type that was actually found.
          if (!t.empty()) site.argument_types = SparseList<std::string>(std::vector<std::string>{std::move(t)});
        }
      }
      break;
    }
    default: break;  // a turbofish, a parenthesized expression, the result of a call: no name
  }
  // Runs for each form of callee, including those the switch records no call for, so a function
  // passed to a turbofish call is still noted.
  value_references(ctx, node, f);
}

void rust_macro_invocation(RustVisitContext& ctx, TSNode node) {
  const RustGrammar& g = ctx.g;
  std::string_view name;
  bool found = false;
  // Takes the first name or path among the children; returning true ends the iteration there.
  for_each_child(node, [&](TSNode child) {
    if (!g.is(child, RsKind::Identifier) && !g.is(child, RsKind::ScopedIdentifier)) return false;
    name = ctx.text(child);
    return found = true;
  });
  while (name.ends_with('!')) name.remove_suffix(1);
  // A macro path is recorded whole, unlike a function path, which is split into receiver and name.
  // The site is not flagged as inside a macro, since it is the invocation itself.
  if (found && !name.empty() && !is_well_known_macro(name)) push_call(ctx, name, {}, node, false);
  // The arguments are read even for a well-known macro that gets no site of its own, so
  // `println!("{}", total(x))` still records the call of `total`.
  token_tree_calls(ctx, node);
}

void rust_use_declaration(RustVisitContext& ctx, TSNode node) {
  const std::string_view whole = ctx.text(node);
  // Any form of `pub` counts, restricted ones included, so `pub(crate) use a::b;` is recorded as
  // `pub-use`.
  const bool public_use = trim_start_white_space(whole).starts_with("pub");
  std::string_view t = trim_white_space(whole);
  while (t.starts_with("pub")) t.remove_prefix(3);
  t = trim_white_space(t);
  if (t.starts_with('(')) {
    // A restricted visibility: pub(crate), pub(in path).
    const std::size_t close = t.find(')');
    // An unclosed parenthesis leaves an empty text instead of feeding the visibility into the path
    // parser.
    t = trim_white_space(close == std::string_view::npos ? std::string_view{} : t.substr(close + 1));
  }
  while (t.starts_with("use")) t.remove_prefix(3);
  // The trim has to follow the loop above: the blank behind the keyword is what stops that loop,
  // so in `use user::x` the first letters of `user` are not taken for a second keyword.
  t = trim_white_space(t);
  while (t.ends_with(';')) t.remove_suffix(1);
  t = trim_white_space(t);
  // The text is by now the bare tree: `pub(crate) use a::{b, c as d};` arrives as `a::{b, c as
  // d}`. The imports made from one declaration share its line and start byte.
  for (UsePath& p : flatten_use_tree(t)) {
    ctx.out->imports.push_back(
        {public_use ? "pub-use" : "use", std::move(p.path), std::move(p.alias), node_start_line(node), ts_node_start_byte(node)});
  }
}

std::string rust_field_type_head(std::string_view text) {
  // Pointers and cells whose methods are mostly the value's. A Vec or an Option is not looked
  // through: `self.items.push(x)` calls the vector's method, not one of its element type.
  static constexpr std::string_view kWrappers[] = {"Arc", "Rc", "Box", "RefCell", "Mutex", "RwLock"};
  // References and a leading lifetime are dropped first, so `&'a str` gives `str`. A path is
  // returned whole; callers that want its last segment cut it themselves.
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
    // The wrapper's name must be followed directly by `<` and at least one more character, so a
    // type named `Boxed<T>` is not taken for a `Box`.
    if (!text.starts_with(wrapper) || text.size() <= open + 1 || text[open] != '<') continue;
    int depth = 1;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open + 1; i < text.size() && close == std::string_view::npos; ++i) {
      if (text[i] == '<') ++depth;
      // The test sees the depth before it is lowered, so it succeeds at the bracket that closes
      // the wrapper. In `Box<Vec<u8>>` the first `>` is met at depth 2 and the second at depth 1,
      // leaving `Vec<u8>` as the content.
      if (text[i] == '>' && depth-- == 1) close = i;
    }
    if (close == std::string_view::npos) continue;
    text = trim_white_space(text.substr(open + 1, close - open - 1));
    // One wrapper is opened and no more: `Box<Store>` gives `Store`, while `Arc<Mutex<Store>>`
    // gives `Mutex`.
    break;
  }
  if (text.starts_with("dyn ")) text = trim_start_white_space(text.substr(4));
  // Generic arguments are cut at the first `<`, so `HashMap<K, V>` gives `HashMap`.
  return std::string(trim_white_space(text.substr(0, text.find('<'))));
}

// Differs from rust_field_type_head in that sequences keep their element, in a normalized form
// rust_element_type can take apart again: `&[crate::Op; 4]` becomes `[Op]` and `Vec<crate::Op>`
// becomes `Vec<Op>`. Other types fall through to the plain head.
std::string rust_declared_type(std::string_view text) {
  std::string_view t = trim_white_space(text);
  while (t.starts_with('&')) t = trim_start_white_space(t.substr(1));
  if (t.starts_with("mut ")) t = trim_start_white_space(t.substr(4));
  if (t.starts_with('\'')) {
    const std::size_t blank = t.find(' ');
    if (blank != std::string_view::npos) t = trim_start_white_space(t.substr(blank + 1));
  }
  // Reduces an element to its head and then to the last path segment, so `crate::Op<T>` becomes
  // `Op`.
  const auto element_head = [](std::string_view inner) {
    std::string head = rust_field_type_head(inner);
    if (const std::size_t cut = head.rfind("::"); cut != std::string::npos) head = head.substr(cut + 2);
    return head;
  };
  if (t.starts_with('[') && t.ends_with(']')) {
    // [T] or [T; N]: the element up to a top-level ';'.
    std::string_view inner = t.substr(1, t.size() - 2);
    std::int32_t depth = 0;
    // Depth keeps separators of nested types apart. In `[[u8; 4]; 2]` the first `;` is at depth 1
    // and is passed over; the second, at depth 0, ends the element.
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '<' || inner[i] == '(' || inner[i] == '[') ++depth;
      if (inner[i] == '>' || inner[i] == ')' || inner[i] == ']') --depth;
      if (inner[i] == ';' && depth == 0) {
        inner = inner.substr(0, i);
        break;
      }
    }
    std::string head = element_head(inner);
    if (head.empty()) return "[]";
    return "[" + head + "]";
  }
  for (std::string_view sequence : {"Vec<", "VecDeque<"}) {
    if (!t.starts_with(sequence) || !t.ends_with('>')) continue;
    std::string_view inner = t.substr(sequence.size(), t.size() - sequence.size() - 1);
    // A Vec's second argument is its allocator.
    std::int32_t depth = 0;
    // The comma in `Vec<HashMap<K, V>>` sits at depth 1 and does not cut the element, so the
    // result is `Vec<HashMap>`.
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '<' || inner[i] == '(' || inner[i] == '[') ++depth;
      if (inner[i] == '>' || inner[i] == ')' || inner[i] == ']') --depth;
      if (inner[i] == ',' && depth == 0) {
        inner = inner.substr(0, i);
        break;
      }
    }
    std::string head = element_head(inner);
    return std::string(sequence.substr(0, sequence.size() - 1)) + "<" + head + ">";
  }
  return rust_field_type_head(text);
}

// Reads the forms rust_declared_type writes: `[Op]` and `Vec<Op>` both give `Op`. The size checks
// turn `[]` and `Vec<>` into nullopt instead of an empty element. The returned view points into
// `type`.
std::optional<std::string_view> rust_element_type(std::string_view type) {
  if (type.size() > 2 && type.front() == '[' && type.back() == ']') return type.substr(1, type.size() - 2);
  for (std::string_view sequence : {"Vec<", "VecDeque<"}) {
    if (type.starts_with(sequence) && type.ends_with('>') && type.size() > sequence.size() + 1) {
      return type.substr(sequence.size(), type.size() - sequence.size() - 1);
    }
  }
  return std::nullopt;
}

void rust_struct_fields(RustVisitContext& ctx, TSNode node) {
  const RustGrammar& g = ctx.g;
  const std::string_view name = ctx.text(g.field(node, RsField::Name));
  const TSNode body = g.field(node, RsField::Body);
  // Structs with named fields go on from here; tuple and unit structs have no field declaration
  // list and record nothing.
  if (name.empty() || !g.is(body, RsKind::FieldDeclarationList)) return;
  std::vector<std::pair<std::string, std::string>> fields;
  for_each_named_child(body, [&](TSNode field) {
    if (!g.is(field, RsKind::FieldDeclaration)) return false;
    const TSNode field_name = g.field(field, RsField::Name);
    const TSNode type = g.field(field, RsField::Type);
    if (ts_node_is_null(field_name) || ts_node_is_null(type)) return false;
    std::string head = rust_declared_type(ctx.text(type));
    std::string text(ctx.text(field_name));
    if (!text.empty() && !head.empty()) fields.emplace_back(std::move(text), std::move(head));
    return false;
  });
  // The key is the bare struct name and the assignment overwrites, so a second struct of that name
  // met later replaces the fields of the first. A struct without usable fields leaves the map
  // untouched.
  if (!fields.empty()) ctx.struct_fields[std::string(name)] = std::move(fields);
}

namespace {

// The type a written annotation declares (`let s: String`, `let v: Vec<u8>`): its head, the
// last segment of a path; none for `_`, `impl` and `dyn` types and tuples, slices and arrays.
std::optional<std::string> annotated_type(std::string_view written) {
  std::string_view bare = trim_white_space(written);
  while (bare.starts_with('&')) bare = trim_start_white_space(bare.substr(1));
  if (bare.starts_with("mut ")) bare = trim_start_white_space(bare.substr(4));
  if (bare.empty() || bare == "_" || bare.starts_with("impl ") || bare.starts_with("dyn ") || bare.starts_with('(')) {
    return std::nullopt;
  }
  // Sequences keep their element here, so `&[Op]` gives `[Op]` and `Vec<u8>` stays `Vec<u8>`. The
  // untrimmed text can be passed on because rust_declared_type strips references itself.
  if (bare.starts_with('[') || bare.starts_with("Vec<") || bare.starts_with("VecDeque<")) return rust_declared_type(written);
  std::string head = rust_field_type_head(written);
  if (const std::size_t cut = head.rfind("::"); cut != std::string::npos) head = head.substr(cut + 2);
  // What still holds a blank, a parenthesis, a bracket or `&` is no simple type name, as with
  // `fn(u8)`, and gives none.
  if (head.empty() || head == "_" || head.find_first_of(" ([&") != std::string::npos) return std::nullopt;
  return head;
}

// A value expression whose type the propagation can work out from declarations: a method
// call, a field, an element, a dereference or a reference of one, or another variable. Its
// text behind the marker; none for anything else, or a text past a line's length.
std::optional<std::string> expression_type(const RustVisitContext& ctx, TSNode value) {
  const std::string_view kind = ts_node_type(value);
  const RustGrammar& g = ctx.g;
  // Unary expressions qualify only as a dereference: `*x` has a type to follow, while `-x` and
  // `!x` are left out.
  bool typed = kind == "index_expression" || kind == "reference_expression" || kind == "parenthesized_expression" ||
               g.is(value, RsKind::FieldExpression) || g.is(value, RsKind::Identifier) ||
               (kind == "unary_expression" && ctx.text(value).starts_with('*'));
  if (g.is(value, RsKind::CallExpression)) {
    const TSNode f = g.field(value, RsField::Function);
    // Calls through a path, such as `Store::open(p)`, are not accepted; initializer_type has
    // already had its turn at those.
    typed = g.is(f, RsKind::FieldExpression) || g.is(f, RsKind::Identifier);
  }
  if (!typed) return std::nullopt;
  const std::string_view text = trim_white_space(ctx.text(value));
  if (text.empty() || text.size() > 160) return std::nullopt;
  return std::string(kRustExpressionMarker) + std::string(text);
}

// The type of a literal initializer: a string literal is a `str`, `format!` makes a `String`,
// `vec!` a `Vec`, `x.to_string()` a `String`, and `S { .. }` an `S`.
std::optional<std::string> literal_type(const RustVisitContext& ctx, TSNode value) {
  const RustGrammar& g = ctx.g;
  const std::string_view kind = ts_node_type(value);
  if (kind == "string_literal" || kind == "raw_string_literal") return std::string("str");
  if (kind == "struct_expression") {
    std::string head = rust_field_type_head(ctx.text(ts_node_child_by_field_name(value, "name", 4)));
    if (const std::size_t cut = head.rfind("::"); cut != std::string::npos) head = head.substr(cut + 2);
    // `Self { .. }` names no type by itself, so it gives none.
    if (head.empty() || head == "Self") return std::nullopt;
    return head;
  }
  if (g.is(value, RsKind::MacroInvocation)) {
    std::string_view name;
    for_each_child(value, [&](TSNode child) {
      if (!g.is(child, RsKind::Identifier) && !g.is(child, RsKind::ScopedIdentifier)) return false;
      name = ctx.text(child);
      return true;
    });
    while (name.ends_with('!')) name.remove_suffix(1);
    // A macro named by path is judged by its last segment, so `std::format!(..)` counts as
    // `format`.
    name = after_last_colons(name);
    if (name == "format") return std::string("String");
    if (name == "vec") return std::string("Vec");
    return std::nullopt;
  }
  if (g.is(value, RsKind::CallExpression)) {
    const TSNode f = g.field(value, RsField::Function);
    if (g.is(f, RsKind::FieldExpression) && ctx.text(g.field(f, RsField::Field)) == "to_string") {
      return std::string("String");
    }
  }
  return std::nullopt;
}

}  // namespace

void rust_let_binding(RustVisitContext& ctx, TSNode node) {
  const TSNode pattern = ctx.g.field(node, RsField::Pattern);
  const TSNode value = ctx.g.field(node, RsField::Value);
  // Destructuring patterns such as `let (a, b) = ..` leave before anything is recorded.
  if (!ctx.g.is(pattern, RsKind::Identifier)) return;
  // A written type is what the variable is; else what its initializer makes.
  std::optional<std::string> type;
  // An annotation that names no usable type, such as `_`, leaves `type` empty, and the initializer
  // is consulted after all.
  if (const TSNode annotation = ctx.g.field(node, RsField::Type); !ts_node_is_null(annotation)) {
    type = annotated_type(ctx.text(annotation));
  }
  // The order of the three attempts matters. expression_type accepts any method call, so it comes
  // last; placed earlier it would turn `x.to_string()` into a marker before literal_type could
  // answer `String`.
  if (!type && !ts_node_is_null(value)) type = initializer_type(ctx, node, value);
  if (!type && !ts_node_is_null(value)) type = literal_type(ctx, value);
  if (!type && !ts_node_is_null(value)) type = expression_type(ctx, value);
  {
    // As a conversion's argument sees it: the written type, else what the initializer shows.
    const TSNode annotation = ctx.g.field(node, RsField::Type);
    // With an annotation present the initializer is not consulted, even if the annotation yields
    // nothing.
    std::string exact = !ts_node_is_null(annotation) ? plain_rust_type(ctx.text(annotation))
                                                     : from_argument_type(ctx, value);
    // Recorded with the end byte of the `let`, while the binding below uses its start byte. This
    // entry is also made before the early return, so a variable without a binding can still serve
    // as a conversion's argument.
    if (!exact.empty()) ctx.let_types.push_back({std::string(ctx.text(pattern)), std::move(exact), ts_node_end_byte(node)});
  }
  if (!type) return;
  ctx.out->type_bindings.push_back({std::string(ctx.text(pattern)), std::move(*type), ts_node_start_byte(node)});
}

void rust_parameter_bindings(RustVisitContext& ctx, TSNode function) {
  const TSNode parameters = ts_node_child_by_field_name(function, "parameters", 10);
  // Must run after the function's own callable has been recorded, because the owner's qualified
  // name is read from the last entry.
  if (ts_node_is_null(parameters) || ctx.out->callables.empty()) return;
  std::string_view where;
  for_each_child(function, [&](TSNode child) {
    if (std::string_view(ts_node_type(child)) != "where_clause") return false;
    where = ctx.text(child);
    return true;
  });
  const std::string_view generics = ctx.text(ts_node_child_by_field_name(function, "type_parameters", 15));
  // The callable the function item just recorded names the owner.
  const ExtractedCallable& recorded = ctx.out->callables.back();
  // If the last callable starts elsewhere, this function was not the one just recorded, and its
  // parameters would be given a wrong owner.
  if (recorded.start_byte != ts_node_start_byte(function)) return;
  for (auto& [name, type] :
       rust_parameter_types(generics, ctx.text(parameters), where, recorded.qualified_name)) {
    // Placing the binding at the function's start byte puts it inside the scope lookup_binding
    // checks, and ahead of a `let` in the body, which can then shadow it.
    ctx.out->type_bindings.push_back({std::move(name), std::move(type), ts_node_start_byte(function)});
  }
}

void rust_for_binding(RustVisitContext& ctx, TSNode node) {
  // for x in &ops, ops.iter(), ops.iter_mut(), ops.into_iter(), ops: x is an element of ops.
  const TSNode pattern = ts_node_child_by_field_name(node, "pattern", 7);
  TSNode value = ts_node_child_by_field_name(node, "value", 5);
  if (!ctx.g.is(pattern, RsKind::Identifier) || ts_node_is_null(value)) return;
  while (std::string_view(ts_node_type(value)) == "reference_expression") {
    // The last named child is the operand; with `&mut ops` the first one is the `mut` specifier.
    value = ts_node_named_child(value, ts_node_named_child_count(value) - 1);
    if (ts_node_is_null(value)) return;
  }
  if (ctx.g.is(value, RsKind::CallExpression)) {
    const TSNode f = ctx.g.field(value, RsField::Function);
    const TSNode args = ctx.g.field(value, RsField::Arguments);
    // A call must be one of the three plain iterator methods without arguments. In
    // `ops.iter().rev()` the outer method is `rev`, so nothing is recorded.
    if (!ctx.g.is(f, RsKind::FieldExpression) || ts_node_named_child_count(args) != 0) return;
    const std::string_view method = ctx.text(ctx.g.field(f, RsField::Field));
    if (method != "iter" && method != "iter_mut" && method != "into_iter") return;
    value = ctx.g.field(f, RsField::Value);
  }
  const std::string_view sequence = trim_white_space(ctx.text(value));
  // Refuses text with calls, indexing, blocks or blanks in it. For `for op in &self.ops` the text
  // is `self.ops`, and `op` is bound to the element marker followed by it.
  if (sequence.empty() || sequence.find_first_of("()[]{} \n\t&") != std::string_view::npos) return;
  ctx.out->type_bindings.push_back(
      {std::string(ctx.text(pattern)), std::string(kRustElementMarker) + std::string(sequence), ts_node_start_byte(node)});
}

namespace {

bool one_of_words(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The method a call's function names on a receiver (`v.iter()`), and that receiver.
std::optional<std::pair<std::string_view, TSNode>> method_call(const RustVisitContext& ctx, TSNode call) {
  // For `v.iter()` gives `iter` and the node of `v`. Applied again to that node it steps one call
  // back along a chain, which is how rust_closure_binding finds where an iterator began.
  if (!ctx.g.is(call, RsKind::CallExpression)) return std::nullopt;
  const TSNode f = ctx.g.field(call, RsField::Function);
  if (!ctx.g.is(f, RsKind::FieldExpression)) return std::nullopt;
  return std::pair{ctx.text(ctx.g.field(f, RsField::Field)), ctx.g.field(f, RsField::Value)};
}

}  // namespace

void rust_closure_binding(RustVisitContext& ctx, TSNode closure) {
  // v.iter().filter(..).map(|x| x.m()): x is an element of v while the closure runs.
  const TSNode args = ts_node_parent(closure);
  // The closure must be a direct argument of the call; one stored in a variable first has another
  // parent and is not typed here.
  if (!ctx.g.is(args, RsKind::Arguments)) return;
  const auto adapter = method_call(ctx, ts_node_parent(args));
  if (!adapter || !one_of_words(adapter->first, {"map", "filter", "for_each", "any", "all", "find", "position",
                                                 "flat_map", "filter_map", "take_while", "skip_while", "inspect",
                                                 "find_map", "max_by_key", "min_by_key", "retain", "partition",
                                                 "sort_by_key", "sort_unstable_by_key", "retain_mut"})) {
    return;
  }
  TSNode receiver = adapter->second;
  std::string_view base;
  // A Vec's own methods hand the closure its elements.
  if (one_of_words(adapter->first, {"retain", "retain_mut", "sort_by_key", "sort_unstable_by_key"})) {
    base = ctx.text(receiver);
  } else {
    // Walks back to the call that started the iterator. For `v.iter().filter(p).map(|x| ..)` it
    // steps over `filter`, meets `iter` and takes `v`. After 16 steps without a start, `base` is
    // still empty and the check below gives up.
    for (int steps = 0; steps < 16; ++steps) {
      const auto inner = method_call(ctx, receiver);
      if (!inner) return;
      if (one_of_words(inner->first, {"iter", "iter_mut", "into_iter"})) {
        base = ctx.text(inner->second);
        break;
      }
      // These adapters pass on items of the same underlying element. `map` is absent because its
      // result may be of another type, so a closure behind it gets no binding.
      if (!one_of_words(inner->first, {"filter", "rev", "skip", "take", "cloned", "copied", "peekable", "skip_while",
                                        "take_while", "inspect", "by_ref", "step_by"})) {
        return;
      }
      receiver = inner->second;
    }
  }
  base = trim_white_space(base);
  if (base.empty() || base.size() > 160) return;
  const TSNode params = ts_node_child_by_field_name(closure, "parameters", 10);
  // A closure with several parameters does not take one element alone, so which of them would be
  // the element is not guessed.
  if (ts_node_is_null(params) || ts_node_named_child_count(params) != 1) return;
  TSNode param = ts_node_named_child(params, 0);
  // |&x| and |x: &T| bind x all the same.
  while (std::string_view(ts_node_type(param)) == "reference_pattern" || std::string_view(ts_node_type(param)) == "parameter") {
    // Each turn goes one level inward: a typed parameter leads to its pattern, a reference pattern
    // to what it wraps.
    const TSNode inner = std::string_view(ts_node_type(param)) == "parameter" ? ts_node_child_by_field_name(param, "pattern", 7)
                                                                             : ts_node_named_child(param, 0);
    if (ts_node_is_null(inner)) return;
    param = inner;
  }
  // A tuple pattern such as `|(i, x)|` names parts of the item and not the item, so it is refused.
  if (!ctx.g.is(param, RsKind::Identifier)) return;
  std::string name(ctx.text(param));
  // Two entries are made on entry to the closure: this one at its start with the element type, and
  // one at its end with an empty type, which hides the first from later lookups.
  ctx.out->type_bindings.push_back({name, std::string(kRustElementMarker) + std::string(base), ts_node_start_byte(closure)});
  // Past the closure the name is no longer that element.
  ctx.out->type_bindings.push_back({std::move(name), std::string(), ts_node_end_byte(closure)});
}

void rust_let_condition(RustVisitContext& ctx, TSNode node) {
  const TSNode pattern = ts_node_child_by_field_name(node, "pattern", 7);
  TSNode value = ts_node_child_by_field_name(node, "value", 5);
  if (ts_node_is_null(pattern) || ts_node_is_null(value) ||
      std::string_view(ts_node_type(pattern)) != "tuple_struct_pattern") {
    return;
  }
  const std::string_view wrapper = ctx.text(ts_node_child_by_field_name(pattern, "type", 4));
  // `Err(e)` is left out, because the rules below describe the value a call delivers on success.
  if (wrapper != "Some" && wrapper != "Ok") return;
  // The named children are the variant's path and its single inner pattern.
  if (ts_node_named_child_count(pattern) != 2) return;
  TSNode inner = ts_node_named_child(pattern, 1);
  while (std::string_view(ts_node_type(inner)) == "reference_pattern" || std::string_view(ts_node_type(inner)) == "mut_pattern") {
    // Takes the last named child because in `mut x` the specifier comes first.
    inner = ts_node_named_child(inner, ts_node_named_child_count(inner) - 1);
    if (ts_node_is_null(inner)) return;
  }
  if (!ctx.g.is(inner, RsKind::Identifier)) return;
  std::string type;
  if (const auto call = method_call(ctx, value)) {
    const std::string_view method = call->first;
    // These methods yield an element of their receiver, so `while let Some(op) = ops.pop()` binds
    // `op` to the element marker followed by `ops`.
    if (one_of_words(method, {"first", "last", "get", "get_mut", "pop", "first_mut", "last_mut"})) {
      type = std::string(kRustElementMarker) + std::string(trim_white_space(ctx.text(call->second)));
    } else if (method == "next") {
      // `next` tells nothing about its own receiver; it counts only directly behind a plain
      // iterator call, so `v.iter().next()` gives an element of `v`.
      const auto iter = method_call(ctx, call->second);
      if (iter && one_of_words(iter->first, {"iter", "iter_mut", "into_iter"})) {
        type = std::string(kRustElementMarker) + std::string(trim_white_space(ctx.text(iter->second)));
      }
    }
  }
  if (type.empty()) {
    const std::string_view text = trim_white_space(ctx.text(value));
    // Requiring a closing parenthesis limits this fallback to text that ends like a call. `if let
    // Some(s) = find(k)` gets the expression marker followed by `?find(k)`.
    if (text.empty() || text.size() > 160 || !text.ends_with(')')) return;
    // What the call's declared Option or Result holds.
    type = std::string(kRustExpressionMarker) + "?" + std::string(text);
  }
  // Drops a binding that would consist of the marker with no expression behind it.
  if (type.size() <= kRustElementMarker.size()) return;
  std::string name(ctx.text(inner));
  ctx.out->type_bindings.push_back({name, std::move(type), ts_node_start_byte(node)});
  const TSNode around = ts_node_parent(node);
  // As with closures, an entry with an empty type ends the name, here at the end of the node
  // around the condition. For a plain `if let` that is the whole `if` expression.
  if (!ts_node_is_null(around)) ctx.out->type_bindings.push_back({std::move(name), std::string(), ts_node_end_byte(around)});
}

}  // namespace qov
