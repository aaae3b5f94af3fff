// The Clojure plugin (also ClojureScript and EDN). All structure lives in list forms, so the
// walk decides by the text of a list's head: the ns form sets the namespace that qualifies
// later definitions ("my.app.core/handle") and yields the imports of its :use, :require and
// :import clauses; the thirteen def forms are callables; every other list headed by a symbol
// is a call site. A route macro of the framework rules also records its string and symbol
// arguments as references, and a handler written inline becomes one synthetic callable.
//
// There is no list of special forms: let, if, fn, -> and every macro call are call sites.
// Metadata (`^:private`, `^{:doc ...}`), comments and discarded forms are not forms of the
// list: a definition's name and a head are read without them.
#include <algorithm>
#include <array>
#include <span>
#include <string>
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

// Turns one parsed file into callables, imports and call records in a single walk. Each list node
// goes to visit_list, which dispatches on the head's text to the ns, definition or call branch,
// and plain calls are then offered to visit_registrar. The namespace is state on the visitor, so a
// definition is qualified by the ns form walked before it and stays bare when there was none.
// Nothing stops the descent, so lists nested in any form get the same treatment.
extern "C" const TSLanguage* tree_sitter_clojure_orchard(void);

namespace qov {
namespace {

// Enumerators and the rows of kCljKinds must keep the same order, which the static_assert checks.
// Other has no row, so the check starts at 1.
enum class CljKind : std::uint8_t {
  Other,
  ListLit,
  SymLit,
  StrLit,
  KwdLit,
  VecLit,
  AnonFnLit,
  MetaLit,
  OldMetaLit,
  Comment,
  DisExpr,
};

// Empty because the visitor tells children apart by kind and position; it only fills the field
// parameter of the grammar table.
enum class CljField : std::uint8_t {};

using ClojureGrammar = GrammarTable<CljKind, CljField>;

constexpr GrammarName<CljKind> kCljKinds[] = {
    {CljKind::ListLit, "list_lit"},     {CljKind::SymLit, "sym_lit"},         {CljKind::StrLit, "str_lit"},
    {CljKind::KwdLit, "kwd_lit"},       {CljKind::VecLit, "vec_lit"},         {CljKind::AnonFnLit, "anon_fn_lit"},
    {CljKind::MetaLit, "meta_lit"},     {CljKind::OldMetaLit, "old_meta_lit"}, {CljKind::Comment, "comment"},
    {CljKind::DisExpr, "dis_expr"},
};
static_assert(names_in_order<CljKind>(kCljKinds, 1));

constexpr std::span<const GrammarName<CljField>> kCljFields{};

// Built on the first call, under the language's thread-safe initialisation of local statics, and
// then shared. Visitors keep a reference to it.
const ClojureGrammar& clojure_grammar() {
  static const ClojureGrammar grammar(tree_sitter_clojure_orchard(), kCljKinds, kCljFields);
  return grammar;
}

// Matched against the whole head text, so a qualified head such as `s/defn` is not found here and
// ends up as a call site.
constexpr std::array<std::string_view, 13> kDefForms = {
    "def",       "defn",      "defn-",     "defonce",   "deftype",     "defmacro",    "defmulti",
    "defmacro-", "defrecord", "defstruct", "defmethod", "defprotocol", "definterface"};

// Borrows everything but ns. The source must be the text the tree was parsed from, because node
// byte offsets index into it.
struct ClojureVisitor {
  const ClojureGrammar& g;
  const ExtractContext& context;
  std::string_view source;
  FileExtraction& out;
  std::string ns;  // the latest ns form's name

  // Unnamed nodes, such as the parentheses, drop out in the default case, so index 0 of a list's
  // forms is its head.
  bool is_form(TSNode node) const {
    switch (g.kind(node)) {
      case CljKind::MetaLit:
      case CljKind::OldMetaLit:
      case CljKind::Comment:
      case CljKind::DisExpr: return false;
      default: return ts_node_is_named(node);
    }
  }

  // The forms of a list or vector, in order.
  std::vector<TSNode> forms_of(TSNode node) const {
    std::vector<TSNode> forms;
    for_each_child(node, [&](TSNode child) {
      if (is_form(child)) forms.push_back(child);
      return false;
    });
    return forms;
  }

  // A form's text as written, without the metadata in front of a symbol.
  std::string_view text_of(TSNode node) const {
    std::string_view text = node_text(node, source);
    if (!g.is(node, CljKind::SymLit) || text.empty()) return text;
    // A symbol's node can include its metadata. For `^:private foo` the metadata ends 9 bytes in,
    // so the rest is " foo", trimmed to "foo". With several metadata nodes the last one decides.
    // The offsets count from the start of the file, hence the subtraction of the node's start
    // below.
    std::uint32_t after_meta = ts_node_start_byte(node);
    for_each_child(node, [&](TSNode child) {
      if (g.is(child, CljKind::MetaLit) || g.is(child, CljKind::OldMetaLit)) after_meta = ts_node_end_byte(child);
      return false;
    });
    return trim_white_space(text.substr(after_meta - ts_node_start_byte(node)));
  }

  std::string qualified(std::string_view name) const {
    return ns.empty() ? std::string(name) : ns + "/" + std::string(name);
  }

  // The end node differs from the first one when a synthetic handler covers several forms. The
  // signature is still read from the first node alone.
  ExtractedCallable callable_at(TSNode node, std::string_view name, TSNode end) const {
    ExtractedCallable c;
    c.name = name;
    c.qualified_name = qualified(name);
    c.signature = signature_text(node_text(node, source));
    c.start_line = node_start_line(node);
    // Tree-sitter rows count from zero, while the recorded lines count from one.
    c.end_line = ts_node_end_point(end).row + 1;
    c.start_byte = ts_node_start_byte(node);
    c.end_byte = ts_node_end_byte(end);
    return c;
  }

  void push_import(TSNode entry, std::string_view kind, std::string_view target, std::string_view alias) {
    out.imports.push_back(
        {std::string(kind), std::string(target), std::string(alias), node_start_line(entry), ts_node_start_byte(entry)});
  }

  // A libspec vector: the first symbol is the target, a symbol after :as the alias.
  void visit_libspec(TSNode vec, std::string_view kind) {
    // `[clojure.string :as str]` gives target "clojure.string" and alias "str". In `[java.util
    // Date]` the second symbol follows no :as and the target is already taken, so it is passed
    // over. A vector without a target symbol yields no import.
    std::string_view target;
    std::string_view alias;
    bool as = false;
    for (const TSNode child : forms_of(vec)) {
      if (g.is(child, CljKind::SymLit)) {
        const std::string_view text = text_of(child);
        if (as) {
          alias = text;
        } else if (target.empty()) {
          target = text;
        }
        as = false;
      } else if (g.is(child, CljKind::KwdLit) && node_text(child, source) == ":as") {
        as = true;
      }
    }
    if (!target.empty()) push_import(vec, kind, target, alias);
  }

  void visit_ns(const std::vector<TSNode>& forms) {
    if (forms.size() < 2) return;
    // Set while the walk is running, so it applies to definitions visited from here on, until
    // another ns form replaces it. A bare `(ns)` returned above and leaves the earlier value.
    ns = text_of(forms[1]);
    for (std::size_t i = 2; i < forms.size(); ++i) {
      // Passes over a docstring or attribute map between the name and the clauses.
      if (!g.is(forms[i], CljKind::ListLit)) continue;
      const std::vector<TSNode> clause = forms_of(forms[i]);
      if (clause.empty()) continue;
      const std::string_view keyword = node_text(clause[0], source);
      // The keyword is compared as written; a clause with another head, such as :gen-class, leaves
      // the kind empty and is skipped.
      const std::string_view kind = keyword == ":use" ? "use"
                                    : keyword == ":require" ? "require"
                                    : keyword == ":import" ? "import"
                                                            : "";
      if (kind.empty()) continue;
      for (std::size_t j = 1; j < clause.size(); ++j) {
        if (g.is(clause[j], CljKind::SymLit)) {
          const std::string_view target = text_of(clause[j]);
          if (!target.empty()) push_import(clause[j], kind, target, "");
        } else if (g.is(clause[j], CljKind::VecLit)) {
          visit_libspec(clause[j], kind);
        }
      }
    }
  }

  void visit_registrar(const std::vector<TSNode>& forms, std::string_view head) {
    const std::string_view registrar = callee_last_segment(head);
    if (!name_set_contains(context, registrar)) return;
    if (forms.size() < 2) return;
    // A view into forms, which outlives it. The size check above guarantees at least one argument,
    // so args[0] exists.
    const std::span<const TSNode> args(forms.begin() + 1, forms.end());
    const std::string route = g.is(args[0], CljKind::StrLit) ? strip_quote_chars(node_text(args[0], source)) : "";
    // In `(GET "/a" [] h)` the string is only the route and is not recorded by itself. In `(GET
    // "/a")` it is the sole argument, so it also becomes a string reference.
    const bool single = args.size() == 1 || route.empty();
    std::vector<CallSite> refs;
    std::vector<TSNode> inline_forms;
    bool value_found = false;
    for (std::size_t j = 0; j < args.size(); ++j) {
      const TSNode a = args[j];
      // After a route, the second argument is taken as the request binding: in `(GET "/a" req
      // (show req))`, `req` names a parameter, so it must not become a handler reference.
      const bool request_binding = j == 1 && !route.empty();
      switch (g.kind(a)) {
        case CljKind::StrLit: {
          if (j == 0 && !single) break;  // the route itself
          std::string text = strip_quote_chars(node_text(a, source));
          if (!text.empty()) {
            refs.push_back(make_reference(kStringRefMarker, std::move(text), registrar, route, node_start_line(a),
                                          ts_node_start_byte(a)));
          }
          break;
        }
        case CljKind::SymLit: {
          if (request_binding) break;
          std::string_view name = callee_last_segment(text_of(a));
          while (!name.empty() && (name.front() == '#' || name.front() == '\'' || name.front() == '@')) {
            name.remove_prefix(1);
          }
          // A name rejected here leaves value_found false, so it does not prevent the synthetic
          // handler below.
          if (!is_identifier_start(name)) break;
          refs.push_back(make_reference(kValueRefMarker, std::string(name), registrar, route, node_start_line(a),
                                        ts_node_start_byte(a)));
          value_found = true;
          break;
        }
        case CljKind::ListLit:
        case CljKind::AnonFnLit:
          if (!request_binding) inline_forms.push_back(a);
          break;
        default: break;
      }
    }
    if (!route.empty() && !inline_forms.empty() && !value_found) {
      const TSNode first = inline_forms.front();
      const std::string name = "handler_at_" + std::to_string(node_start_line(first));
      ExtractedCallable c = callable_at(first, name, inline_forms.back());
      c.attributes = {"synthetic"};
      c.kind = ExtractedCallableKind::NamedClosure;
      out.callables.push_back(std::move(c));
      refs.push_back(make_reference(kValueRefMarker, name, registrar, route, node_start_line(first), ts_node_start_byte(first)));
    }
    // The references follow the macro's own call site, which visit_list has already pushed.
    for (CallSite& r : refs) out.calls.push_back(std::move(r));
  }

  void visit_list(TSNode node) {
    const std::vector<TSNode> forms = forms_of(node);
    if (forms.empty()) return;
    const TSNode head = forms[0];
    const std::string_view head_text = text_of(head);
    if (head_text == "ns") {
      visit_ns(forms);
      return;
    }
    if (std::find(kDefForms.begin(), kDefForms.end(), head_text) != kDefForms.end()) {
      if (forms.size() < 2) return;
      const std::string_view name = text_of(forms[1]);
      // The definition itself is not a call site, but the walk still enters its body and records
      // the calls there.
      if (!name.empty()) out.callables.push_back(callable_at(node, name, node));
      return;
    }
    // Heads that are keywords, vectors or nested lists name no callee, as in `(:id user)`. This
    // also keeps the :require and :use clauses of an ns form from becoming calls when the walk
    // reaches them.
    if (!g.is(head, CljKind::SymLit) || head_text.empty() || head_text.starts_with(':')) return;
    out.calls.push_back(call_site_at(node, std::string(head_text)));
    visit_registrar(forms, head_text);
  }

  Descend enter(TSNode node) {
    if (g.is(node, CljKind::ListLit)) visit_list(node);
    return Descend::Children;
  }
};

}  // namespace

// Builds a separate table for the language passed in and leaves the shared one untouched.
std::vector<std::string> clojure_grammar_gaps(const TSLanguage* language) {
  return ClojureGrammar(language, kCljKinds, kCljFields).gaps();
}

FileExtraction clojure_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source) {
  return extract_by_walk("clojure", file, path, tree, [&](FileExtraction& out) {
    // The namespace starts empty in a new visitor, so one file's ns form cannot qualify
    // definitions in another.
    return ClojureVisitor{clojure_grammar().checked(), ctx, source, out, {}};
  });
}

}  // namespace qov
