// The Erlang plugin: every function clause is a callable qualified by the module the module
// attribute names ("shop:total"); every call is a call site that counts its arguments (the
// resolver picks one clause per arity), a remote call `lists:map(F, L)` with the function as
// its callee and the module as its receiver, so that a call into another module resolves
// like any qualified call; the import, include, include_lib and behaviour attributes are
// imports. Export lists and other attributes record nothing, so exported and local
// functions are recorded alike.
//
// The linked grammar wraps a remote call in a "remote" node whose "fun" is a plain call of
// the function: the remote node records the call site and its inner call records nothing of
// its own.
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_erlang(void);

namespace qov {
namespace {

enum class ErlKind : std::uint8_t {
  Other,
  Call,
  Remote,
  FunctionClause,
  ModuleAttribute,
  ImportAttribute,
  PpInclude,
  PpIncludeLib,
  BehaviourAttribute,
  Atom,
};

enum class ErlField : std::uint8_t { Args, Fun, File };

using ErlangGrammar = GrammarTable<ErlKind, ErlField>;

constexpr GrammarName<ErlKind> kErlKinds[] = {
    {ErlKind::Call, "call"},
    {ErlKind::Remote, "remote"},
    {ErlKind::FunctionClause, "function_clause"},
    {ErlKind::ModuleAttribute, "module_attribute"},
    {ErlKind::ImportAttribute, "import_attribute"},
    {ErlKind::PpInclude, "pp_include"},
    {ErlKind::PpIncludeLib, "pp_include_lib"},
    {ErlKind::BehaviourAttribute, "behaviour_attribute"},
    {ErlKind::Atom, "atom"},
};
static_assert(names_in_order<ErlKind>(kErlKinds, 1));

constexpr GrammarName<ErlField> kErlFields[] = {
    {ErlField::Args, "args"},
    {ErlField::Fun, "fun"},
    {ErlField::File, "file"},
};
static_assert(names_in_order<ErlField>(kErlFields, 0));

const ErlangGrammar& erlang_grammar() {
  static const ErlangGrammar grammar(tree_sitter_erlang(), kErlKinds, kErlFields);
  return grammar;
}

TSNode first_child(TSNode node) { return ts_node_child_count(node) == 0 ? TSNode{} : ts_node_child(node, 0); }

std::string_view strip_double_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

struct ErlangVisitor {
  const ErlangGrammar& g;
  std::string_view source;
  FileExtraction& out;
  std::string module;         // the atom of the latest module attribute
  const void* remote_call{};  // the inner call of the remote node just recorded
  std::vector<const void*> inner_remotes;  // the nested remotes of that chain, next met last

  // The first child (named or anonymous) of a kind; a null node when there is none.
  TSNode first_of(TSNode node, ErlKind kind) const { return first_child_of_kind(g, node, kind); }

  // `text` is the callee as written; a remote call's module part becomes the receiver.
  void push_call(TSNode at, std::string_view text, TSNode call, bool remote) {
    if (text.empty()) return;
    CallSite site;
    const std::size_t colon = remote ? text.rfind(':') : std::string_view::npos;
    if (colon == std::string_view::npos) {
      site.callee = text;
    } else {
      site.receiver = trim_white_space(text.substr(0, colon));
      site.callee = trim_white_space(text.substr(colon + 1));
    }
    const TSNode args = g.field(call, ErlField::Args);
    if (!ts_node_is_null(args)) site.arity = ts_node_named_child_count(args);
    site.line = node_start_line(at);
    site.byte = ts_node_start_byte(at);
    out.calls.push_back(std::move(site));
  }

  // `m:f(...)`: the callee is the text from the module to the end of the function's name. A
  // chain `a:b:f(...)` nests remotes: the outermost one records the whole of it.
  void visit_remote(TSNode node) {
    if (!inner_remotes.empty() && inner_remotes.back() == node.id) {
      inner_remotes.pop_back();
      return;
    }
    TSNode call = g.field(node, ErlField::Fun);
    while (g.is(call, ErlKind::Remote)) {
      inner_remotes.insert(inner_remotes.begin(), call.id);  // the next one met stays last
      call = g.field(call, ErlField::Fun);
    }
    if (!g.is(call, ErlKind::Call)) return;
    remote_call = call.id;
    const TSNode name = first_child(call);
    if (ts_node_is_null(name)) return;
    const std::string_view whole = node_bytes(node, source);
    const std::string_view callee = whole.substr(0, ts_node_end_byte(name) - ts_node_start_byte(node));
    push_call(node, is_valid_utf8(callee) ? callee : std::string_view{}, call, true);
  }

  void visit_clause(TSNode node) {
    const TSNode name = first_child(node);
    if (!g.is(name, ErlKind::Atom)) return;
    const std::string_view text = node_text(name, source);
    if (text.empty()) return;
    std::string qualified = module.empty() ? std::string(text) : module + ":" + std::string(text);
    ExtractedCallable c = callable_spanning(node, std::string(text), std::move(qualified));
    c.signature = signature_text(node_text(node, source));
    out.callables.push_back(std::move(c));
  }

  void push_import(TSNode node, std::string_view kind, std::string_view target) {
    if (target.empty()) return;
    out.imports.push_back(import_at(node, std::string(kind), std::string(target)));
  }

  // `-behaviour(m).` or `-behavior(m).`: the first atom that does not spell the keyword.
  void visit_behaviour(TSNode node) {
    std::string_view text = node_text(node, source);
    while (!text.empty() && text.front() == '-') text.remove_prefix(1);
    text = trim_white_space(text);
    if (!text.starts_with("behaviour") && !text.starts_with("behavior")) return;
    for_each_child(node, [&](TSNode child) {
      if (!g.is(child, ErlKind::Atom)) return false;
      const std::string_view atom = node_text(child, source);
      if (atom.empty() || atom.starts_with("behavi")) return false;
      push_import(node, "behaviour", atom);
      return true;
    });
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case ErlKind::Call:
        if (node.id != remote_call) push_call(node, node_text(first_child(node), source), node, false);
        break;
      case ErlKind::Remote: visit_remote(node); break;
      case ErlKind::FunctionClause: visit_clause(node); break;
      case ErlKind::ModuleAttribute: {
        const TSNode atom = first_of(node, ErlKind::Atom);
        if (!ts_node_is_null(atom)) module = node_text(atom, source);
        break;
      }
      case ErlKind::ImportAttribute: {
        const TSNode atom = first_of(node, ErlKind::Atom);
        if (!ts_node_is_null(atom)) push_import(node, "import", node_text(atom, source));
        break;
      }
      case ErlKind::PpInclude:
      case ErlKind::PpIncludeLib: {
        const TSNode file = g.field(node, ErlField::File);
        if (ts_node_is_null(file)) break;
        push_import(node, g.is(node, ErlKind::PpIncludeLib) ? "include_lib" : "include",
                    strip_double_quotes(node_text(file, source)));
        break;
      }
      case ErlKind::BehaviourAttribute: visit_behaviour(node); break;
      default: break;
    }
    return Descend::Children;
  }
};

}  // namespace

std::vector<std::string> erlang_grammar_gaps(const TSLanguage* language) {
  return ErlangGrammar(language, kErlKinds, kErlFields).gaps();
}

FileExtraction erlang_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  return extract_by_walk("erlang", file, path, tree, [&](FileExtraction& out) {
    return ErlangVisitor{erlang_grammar().checked(), source, out, {}, {}, {}};
  });
}

}  // namespace qov
