// The Elixir plugin. The grammar writes definitions, module declarations, directives and
// control forms alike as "call" nodes, so the walk decides by the text of a call's target:
// def, defp and defmacro are callables qualified by the enclosing modules ("A.B::f");
// defmodule opens a module scope; alias, import, require and use are imports; every other
// call is a call site with its receiver and its argument count (the resolver picks one
// clause per arity). A route macro of the framework rules whose first argument is a string
// also records the handlers its arguments name, and turns the do-block of a one-argument
// route into a synthetic handler, so that the framework rules can bind it.
//
// No word is a special form: if, case, cond, with, for and the like are call sites too.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_elixir(void);

namespace qov {
namespace {

enum class ExKind : std::uint8_t {
  Other,
  Call,
  Arguments,
  BinaryOperator,
  UnaryOperator,
  Pipe,
  DoBlock,
  String,
  Identifier,
  Atom,
  Alias,
  Dot,
  Pair,
  List,
  Tuple,
  Keywords,
};

enum class ExField : std::uint8_t { Left, Right, Operator, Target };

using ElixirGrammar = GrammarTable<ExKind, ExField>;

constexpr GrammarName<ExKind> kExKinds[] = {
    {ExKind::Call, "call"},
    {ExKind::Arguments, "arguments"},
    {ExKind::BinaryOperator, "binary_operator"},
    {ExKind::UnaryOperator, "unary_operator"},
    {ExKind::Pipe, "|>"},
    {ExKind::DoBlock, "do_block"},
    {ExKind::String, "string"},
    {ExKind::Identifier, "identifier"},
    {ExKind::Atom, "atom"},
    {ExKind::Alias, "alias"},
    {ExKind::Dot, "dot"},
    {ExKind::Pair, "pair"},
    {ExKind::List, "list"},
    {ExKind::Tuple, "tuple"},
    {ExKind::Keywords, "keywords"},
};
static_assert(names_in_order<ExKind>(kExKinds, 1));

constexpr GrammarName<ExField> kExFields[] = {
    {ExField::Left, "left"},
    {ExField::Right, "right"},
    {ExField::Operator, "operator"},
    {ExField::Target, "target"},
};
static_assert(names_in_order<ExField>(kExFields, 0));

const ElixirGrammar& elixir_grammar() {
  static const ElixirGrammar grammar(tree_sitter_elixir(), kExKinds, kExFields);
  return grammar;
}

TSNode child_at(TSNode node, std::uint32_t i) {
  return i < ts_node_child_count(node) ? ts_node_child(node, i) : TSNode{};
}

// What a frame of the walk undoes when the node that opened it is left.
enum class FrameKind : std::uint8_t { Module, Definition };

struct Frame {
  const void* opener;
  FrameKind kind;
  std::optional<std::uint32_t> saved_head;  // a definition's: the head before it
};

// The argument walk of a registrar call looks at an argument and three levels below it.
constexpr int kMaxValueRefDepth = 3;

struct ElixirVisitor {
  const ElixirGrammar& g;
  const ExtractContext& context;
  std::string_view source;
  FileExtraction& out;
  // While a definition's children are walked: the start byte of its argument node, where
  // the head call (`f(x)` of `def f(x)`) starts.
  std::optional<std::uint32_t> head;
  std::vector<std::string> scope;  // the enclosing module names, outermost first
  std::vector<Frame> frames;
  std::unordered_set<const void*> piped;  // calls that are the right operand of a pending `|>`

  void open(TSNode node, FrameKind kind) { frames.push_back({node.id, kind, head}); }

  void push_reference(std::string_view marker, std::string name, TSNode at, std::string_view registrar,
                      std::string_view route) {
    out.calls.push_back(make_reference(marker, std::move(name), registrar, route, node_start_line(at),
                                       ts_node_start_byte(at)));
  }

  ExtractedCallable callable_at(TSNode node, std::string_view name) const {
    ExtractedCallable c =
        callable_spanning(node, std::string(name), colon_qualified_name(std::span<const std::string>(scope), name));
    c.signature = signature_text(node_text(node, source));
    return c;
  }

  // def/defp/defmacro: the name is the head's text up to its parameters, past a guard.
  void visit_definition(TSNode call) {
    const TSNode second = child_at(call, 1);
    head = ts_node_is_null(second) ? std::nullopt : std::optional<std::uint32_t>(ts_node_start_byte(second));
    if (ts_node_is_null(second)) return;
    TSNode target = second;
    if (g.is(target, ExKind::Arguments) && ts_node_named_child_count(target) > 0) {
      target = ts_node_named_child(target, 0);
    }
    if (g.is(target, ExKind::BinaryOperator)) {
      const TSNode left = g.field(target, ExField::Left);
      if (!ts_node_is_null(left)) target = left;
    }
    std::string_view text = node_text(target, source);
    text = text.substr(0, std::min(text.size(), text.find_first_of("(, \n")));
    text = trim_white_space(text);
    if (!text.empty()) out.callables.push_back(callable_at(call, text));
  }

  void visit_directive(TSNode call, std::string_view word) {
    const TSNode second = child_at(call, 1);
    if (ts_node_is_null(second)) return;
    std::string_view target = node_text(second, source);
    while (!target.empty() && (target.front() == '\'' || target.front() == '"')) target.remove_prefix(1);
    while (!target.empty() && (target.back() == '\'' || target.back() == '"')) target.remove_suffix(1);
    if (target.empty()) return;
    out.imports.push_back(import_at(call, std::string(word), std::string(target)));
  }

  // The number of arguments, one more when the call receives a piped value.
  std::uint32_t arity_of(TSNode call) {
    std::uint32_t arity = 0;
    for_each_named_child(call, [&](TSNode child) {
      if (g.is(child, ExKind::Arguments)) arity = ts_node_named_child_count(child);
      return false;
    });
    if (piped.erase(call.id) > 0) ++arity;
    return arity;
  }

  void visit_plain_call(TSNode call, TSNode target) {
    if (head && *head == ts_node_start_byte(call)) return;  // the head of the definition
    const std::string_view callee = node_text(target, source);
    if (callee.empty() || callee.starts_with("def")) return;
    // `Foo.Bar.baz` calls baz on Foo.Bar, so that a call into another module resolves like
    // any qualified call; a call of an anonymous function (`f.(x)`) keeps its text.
    CallSite site;
    const std::size_t dot = callee.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == callee.size()) {
      site.callee = callee;
    } else {
      site.receiver = callee.substr(0, dot);
      site.callee = callee.substr(dot + 1);
    }
    site.arity = arity_of(call);
    site.line = node_start_line(call);
    site.byte = ts_node_start_byte(call);
    out.calls.push_back(std::move(site));
    visit_registrar(call, callee);
  }

  void visit_registrar(TSNode call, std::string_view callee) {
    if (!name_set_contains(context, callee_last_segment(callee))) return;
    const std::optional<TSNode> args = find_argument_list(call);
    if (!args || ts_node_named_child_count(*args) == 0) return;
    if (!g.is(ts_node_named_child(*args, 0), ExKind::String)) return;
    // The call's own first string argument answers without a look at the enclosing calls.
    std::string route = first_string_argument(call, source).value_or("");
    if (route.empty()) route = enclosing_call_route(call, source);
    if (route.empty()) return;
    for (CallSite& site : capture_registrar_call(context, call, source, callee)) out.calls.push_back(std::move(site));
    std::optional<std::string> last_alias;
    for_each_named_child(*args, [&](TSNode argument) {
      value_refs(argument, callee, route, last_alias);
      return false;
    });
    do_block_handlers(call, *args, callee, route);
  }

  // The names an argument of a registrar call holds, down to three levels below it. An
  // explicit stack keeps the argument order of a recursive descent.
  void value_refs(TSNode argument, std::string_view registrar, std::string_view route,
                  std::optional<std::string>& last_alias) {
    std::vector<std::pair<TSNode, int>> stack{{argument, 0}};
    std::vector<TSNode> children;
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      if (depth > kMaxValueRefDepth) continue;
      const std::string_view text = node_text(node, source);
      switch (g.kind(node)) {
        case ExKind::Identifier:
          if (is_method_like_name(text)) push_reference(kValueRefMarker, std::string(text), node, registrar, route);
          break;
        case ExKind::Atom: {
          std::string_view name = text;
          while (!name.empty() && name.front() == ':') name.remove_prefix(1);
          if (!is_method_like_name(name)) break;
          if (last_alias) push_reference(kStringRefMarker, *last_alias + "::" + std::string(name), node, registrar, route);
          push_reference(kValueRefMarker, std::string(name), node, registrar, route);
          break;
        }
        case ExKind::Alias: {
          const std::string_view last = callee_last_segment(text);
          if (last.empty()) break;
          last_alias = std::string(last);
          push_reference(kValueRefMarker, std::string(last), node, registrar, route);
          break;
        }
        case ExKind::Dot: {
          const std::string_view last = callee_last_segment(text);
          if (!is_method_like_name(last)) break;
          if (text.ends_with(last)) {
            std::string_view before = text.substr(0, text.size() - last.size());
            while (!before.empty() && before.back() == '.') before.remove_suffix(1);
            const std::string_view owner = callee_last_segment(before);
            if (!owner.empty()) {
              push_reference(kStringRefMarker, std::string(owner) + "::" + std::string(last), node, registrar, route);
            }
          }
          push_reference(kValueRefMarker, std::string(last), node, registrar, route);
          break;
        }
        case ExKind::Call: {
          const TSNode target = g.field(node, ExField::Target);
          if (!ts_node_is_null(target)) stack.push_back({target, depth + 1});
          break;
        }
        case ExKind::UnaryOperator:
        case ExKind::BinaryOperator:
        case ExKind::Pair:
        case ExKind::List:
        case ExKind::Tuple:
        case ExKind::Keywords:
          children = named_children_of(node);
          for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, depth + 1});
          break;
        default: break;
      }
    }
  }

  // The do-block of a route with one argument is its handler.
  void do_block_handlers(TSNode call, TSNode args, std::string_view registrar, std::string_view route) {
    if (ts_node_named_child_count(args) != 1) return;
    for_each_named_child(call, [&](TSNode block) {
      if (!g.is(block, ExKind::DoBlock)) return false;
      const std::string name = "handler_at_" + std::to_string(node_start_line(block));
      ExtractedCallable c = callable_at(block, name);
      c.attributes = {"synthetic"};
      c.kind = ExtractedCallableKind::NamedClosure;
      out.callables.push_back(std::move(c));
      push_reference(kValueRefMarker, name, block, registrar, route);
      return false;
    });
  }

  void note_pipe(TSNode node) {
    if (!g.is(g.field(node, ExField::Operator), ExKind::Pipe)) return;
    const TSNode right = g.field(node, ExField::Right);
    if (g.is(right, ExKind::Call)) piped.insert(right.id);
  }

  Descend enter(TSNode node) {
    if (g.is(node, ExKind::BinaryOperator)) note_pipe(node);
    if (!g.is(node, ExKind::Call)) return Descend::Children;
    const TSNode target = child_at(node, 0);
    const std::string_view word = ts_node_is_null(target) ? std::string_view{} : node_text(target, source);
    if (word == "def" || word == "defp" || word == "defmacro") {
      open(node, FrameKind::Definition);
      visit_definition(node);
    } else if (word == "defmodule") {
      const TSNode second = child_at(node, 1);
      const std::string_view name = ts_node_is_null(second) ? std::string_view{} : node_text(second, source);
      if (!name.empty()) {
        open(node, FrameKind::Module);
        scope.emplace_back(name);
      }
    } else if (word == "alias" || word == "import" || word == "require" || word == "use") {
      visit_directive(node, word);
    } else {
      visit_plain_call(node, target);
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    while (!frames.empty() && frames.back().opener == node.id) {
      const Frame frame = frames.back();
      frames.pop_back();
      if (frame.kind == FrameKind::Module) {
        scope.pop_back();
      } else {
        head = frame.saved_head;
      }
    }
    if (!piped.empty()) piped.erase(node.id);  // a piped call whose word made it no call site
  }
};

}  // namespace

std::vector<std::string> elixir_grammar_gaps(const TSLanguage* language) {
  return ElixirGrammar(language, kExKinds, kExFields).gaps();
}

FileExtraction elixir_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  return extract_by_walk("elixir", file, path, tree, [&](FileExtraction& out) {
    return ElixirVisitor{elixir_grammar().checked(), ctx, source, out, std::nullopt, {}, {}, {}};
  });
}

}  // namespace qov
