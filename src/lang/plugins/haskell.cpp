// The Haskell plugin: every function equation and every binding is a callable qualified by
// the module the header declares ("Data.Shop.total"; bindings in where, let and instance
// bodies too, by the module alone); every application whose function is a plain variable is
// a call site; every import keeps its qualified marker and its alias. Each equation of a
// function is a callable of its own; the resolver picks one per arity.
//
// The linked grammar names a function type "function" and a type application "apply", the
// kinds of equations and applications: an equation is told by its "name" field, and the
// declarations that hold only types (signatures, data, newtype and type synonyms) are not
// walked, so a type variable is neither a callable nor a call.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_haskell(void);

namespace qov {
namespace {

enum class HsKind : std::uint8_t {
  Other,
  Function,
  Bind,
  Apply,
  Header,
  Import,
  Module,
  Variable,
  As,
  Qualified,
  Signature,
  DefaultSignature,
  DataType,
  Newtype,
  TypeSynonym,
};

enum class HsField : std::uint8_t { Name };

using HaskellGrammar = GrammarTable<HsKind, HsField>;

constexpr GrammarName<HsKind> kHsKinds[] = {
    {HsKind::Function, "function"},
    {HsKind::Bind, "bind"},
    {HsKind::Apply, "apply"},
    {HsKind::Header, "header"},
    {HsKind::Import, "import"},
    {HsKind::Module, "module"},
    {HsKind::Variable, "variable"},
    {HsKind::As, "as"},
    {HsKind::Qualified, "qualified"},
    {HsKind::Signature, "signature"},
    {HsKind::DefaultSignature, "default_signature"},
    {HsKind::DataType, "data_type"},
    {HsKind::Newtype, "newtype"},
    {HsKind::TypeSynonym, "type_synomym"},  // the grammar's spelling
};
static_assert(names_in_order<HsKind>(kHsKinds, 1));

constexpr GrammarName<HsField> kHsFields[] = {{HsField::Name, "name"}};
static_assert(names_in_order<HsField>(kHsFields, 0));

const HaskellGrammar& haskell_grammar() {
  static const HaskellGrammar grammar(tree_sitter_haskell(), kHsKinds, kHsFields);
  return grammar;
}

struct HaskellVisitor {
  const HaskellGrammar& g;
  std::string_view source;
  FileExtraction& out;
  std::string module;  // the latest header's module name

  void visit_definition(TSNode node) {
    const TSNode name = g.field(node, HsField::Name);
    if (!g.is(name, HsKind::Variable)) return;  // an operator, a pattern binding, a type
    const std::string_view text = node_text(name, source);
    if (text.empty()) return;
    std::string qualified = module.empty() ? std::string(text) : module + "." + std::string(text);
    ExtractedCallable c = callable_spanning(node, std::string(text), std::move(qualified));
    c.signature = signature_text(node_text(node, source));
    out.callables.push_back(std::move(c));
  }

  // `f x y` nests as `(f x) y`: only the innermost application, whose function is the
  // variable itself, records it.
  void visit_apply(TSNode node) {
    if (ts_node_child_count(node) == 0) return;
    const TSNode function = ts_node_child(node, 0);
    if (!g.is(function, HsKind::Variable)) return;
    const std::string_view text = node_text(function, source);
    if (text.empty()) return;
    out.calls.push_back(call_site_at(node, std::string(text)));
  }

  void visit_header(TSNode node) {
    for_each_named_child(node, [&](TSNode child) {
      if (!g.is(child, HsKind::Module)) return false;
      module = node_text(child, source);
      return true;
    });
  }

  void visit_import(TSNode node) {
    bool as = false;
    bool qualified = false;
    std::string alias;
    std::string target;
    bool have_target = false;
    for_each_child(node, [&](TSNode child) {
      switch (g.kind(child)) {
        case HsKind::As: as = true; break;
        case HsKind::Qualified: qualified = true; break;
        case HsKind::Module:
          if (as) {
            alias = node_text(child, source);
          } else if (!have_target) {  // later names are dropped
            target = node_text(child, source);
            have_target = true;
          }
          break;
        default: break;
      }
      return false;
    });
    if (target.empty()) return;
    out.imports.push_back(
        {qualified ? "import qualified" : "import", std::move(target), std::move(alias), node_start_line(node),
         ts_node_start_byte(node)});
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case HsKind::Function:
      case HsKind::Bind: visit_definition(node); break;
      case HsKind::Apply: visit_apply(node); break;
      case HsKind::Header: visit_header(node); break;
      case HsKind::Import: visit_import(node); break;
      case HsKind::Signature:
      case HsKind::DefaultSignature:
      case HsKind::DataType:
      case HsKind::Newtype:
      case HsKind::TypeSynonym: return Descend::Skip;
      default: break;
    }
    return Descend::Children;
  }
};

}  // namespace

std::vector<std::string> haskell_grammar_gaps(const TSLanguage* language) {
  return HaskellGrammar(language, kHsKinds, kHsFields).gaps();
}

// A literate file holds its code between lines `\begin{code}` and `\end{code}`, or else on
// lines that start with a bird track `>`; the rest is prose. The prose and the markers are
// blanked (the track becomes a blank, as the compiler's own unliterating does), so that the
// code keeps its lines and bytes and the prose is no parse error.
std::optional<std::string> haskell_text_to_parse(std::string_view source, std::string_view path) {
  if (!ascii_lower_copy(path).ends_with(".lhs")) return std::nullopt;
  std::string out(source);
  const bool latex = source.starts_with("\\begin{code}") || source.find("\n\\begin{code}") != std::string_view::npos;
  bool code = false;
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    const std::string_view line = source.substr(start, end - start);
    if (latex) {
      const bool begin = line.starts_with("\\begin{code}");
      const bool finish = line.starts_with("\\end{code}");
      if (begin || finish || !code) blank_keeping_line_breaks(out, start, end);
      if (begin) code = true;
      if (finish) code = false;
    } else if (line.starts_with('>')) {
      out[start] = ' ';
    } else {
      blank_keeping_line_breaks(out, start, end);
    }
    start = end + 1;
  }
  return out;
}

FileExtraction haskell_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source) {
  return extract_by_walk("haskell", file, path, tree, [&](FileExtraction& out) {
    return HaskellVisitor{haskell_grammar().checked(), source, out, {}};
  });
}

}  // namespace qov
