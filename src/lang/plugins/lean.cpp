// The Lean 4 plugin. Declarations (def, theorem, abbrev, instance and the like, axioms,
// constants, opaques), structures with their fields and inductive types with their
// constructors are callables qualified by the namespaces in force (sections add nothing);
// applications, projections and the identifiers inside tactic arguments are call sites,
// except names bound by the declaration's own binders; open and import commands are imports.
// An attribute list written before a declaration, and "instance" for an instance, are
// carried into its callables' attributes.
//
// How the linked grammar writes what the plugin reads:
// - `@[attr] decl` is a "declaration" node whose "attributes" child wraps the list and whose
//   last child is the declaration itself; theorems and instances are "definition" nodes (an
//   instance's first child is the `instance` keyword).
// - `private` and `protected` are tokens in front of the declaration node, not inside it:
//   the walk carries them to the declaration they precede for its visibility.
// - Keywords share their names with the commands they start ("end", "namespace", ...): only
//   named nodes are commands.
// A namespace or section node holds only its header: the declarations after it are its
// siblings, and "end" closes the innermost scope whatever name follows it.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_lean(void);

namespace qov {
namespace {

enum class LeanKind : std::uint8_t {
  Other,
  End,
  Open,
  Import,
  Axiom,
  Constant,
  Definition,
  Opaque,
  Section,
  Example,
  Namespace,
  Structure,
  StructureField,
  Inductive,
  ClassInductive,
  Constructor,
  Declaration,  // what the grammar makes of a declaration with attributes
  Attributes,
  AttributeEntry,
  Instance,
  ExplicitBinder,
  ImplicitBinder,
  InstanceBinder,
  Colon,
  Identifier,
  EscapedIdentifier,
  Application,
  Projection,
  TacticApply,
  TacticConfig,
  Private,
  Protected,
};

enum class LeanField : std::uint8_t {};

using LeanGrammar = GrammarTable<LeanKind, LeanField>;

constexpr GrammarName<LeanKind> kLeanKinds[] = {
    {LeanKind::End, "end"},
    {LeanKind::Open, "open"},
    {LeanKind::Import, "import"},
    {LeanKind::Axiom, "axiom"},
    {LeanKind::Constant, "constant"},
    {LeanKind::Definition, "definition"},
    {LeanKind::Opaque, "opaque"},
    {LeanKind::Section, "section"},
    {LeanKind::Example, "example"},
    {LeanKind::Namespace, "namespace"},
    {LeanKind::Structure, "structure"},
    {LeanKind::StructureField, "structure_field"},
    {LeanKind::Inductive, "inductive"},
    {LeanKind::ClassInductive, "class_inductive"},
    {LeanKind::Constructor, "constructor"},
    {LeanKind::Declaration, "declaration"},
    {LeanKind::Attributes, "attributes"},
    {LeanKind::AttributeEntry, "attribute_entry"},
    {LeanKind::Instance, "instance"},
    {LeanKind::ExplicitBinder, "explicit_binder"},
    {LeanKind::ImplicitBinder, "implicit_binder"},
    {LeanKind::InstanceBinder, "instance_binder"},
    {LeanKind::Colon, ":"},
    {LeanKind::Identifier, "identifier"},
    {LeanKind::EscapedIdentifier, "escaped_identifier"},
    {LeanKind::Application, "application"},
    {LeanKind::Projection, "projection"},
    {LeanKind::TacticApply, "tactic_apply"},
    {LeanKind::TacticConfig, "tactic_config"},
    {LeanKind::Private, "private"},
    {LeanKind::Protected, "protected"},
};
static_assert(names_in_order<LeanKind>(kLeanKinds, 1));

constexpr std::span<const GrammarName<LeanField>> kLeanFields{};

const LeanGrammar& lean_grammar() {
  static const LeanGrammar grammar(tree_sitter_lean(), kLeanKinds, kLeanFields);
  return grammar;
}

// How much of a declaration's text is searched for its visibility word.
constexpr std::size_t kVisibilityWindow = 48;

struct LeanVisitor {
  const LeanGrammar& g;
  std::string_view source;
  FileExtraction& out;
  std::vector<std::string> scope;  // one entry per open namespace ("A.B") or section ("")
  std::vector<std::string> pending_attributes;
  std::unordered_set<std::string> locals;  // the binder names of the declaration walked
  std::string modifiers;                    // the modifier words in front of the next declaration

  bool is_name(TSNode node) const { return g.is(node, LeanKind::Identifier) || g.is(node, LeanKind::EscapedIdentifier); }

  TSNode name_node(TSNode node) const {
    return first_child_where(node, [&](TSNode child) { return is_name(child); });
  }

  // The dotted names its identifier children form: `Data . Nat` is one name, two
  // identifiers apart are two.
  std::vector<std::string> dotted_names(TSNode node) const {
    std::vector<std::string> names;
    std::string current;
    std::optional<std::uint32_t> last_end;
    for_each_child(node, [&](TSNode child) {
      if (!is_name(child)) return false;
      const std::string_view text = node_text(child, source);
      const std::uint32_t start = ts_node_start_byte(child);
      if (last_end && *last_end + 1 == start && source[*last_end] == '.') {
        current += '.';
        current += text;
      } else {
        if (!current.empty()) names.push_back(std::move(current));
        current = std::string(text);
      }
      last_end = ts_node_end_byte(child);
      return false;
    });
    if (!current.empty()) names.push_back(std::move(current));
    return names;
  }

  std::string qualified(std::string_view name) const {
    std::string out;
    for (const std::string& entry : scope) {
      if (entry.empty()) continue;
      out += entry;
      out += '.';
    }
    out += name;
    return out;
  }

  // "private", "protected" or empty, from the first bytes of the declaration as written
  // (with the modifiers in front of it).
  std::string visibility_of(TSNode node, bool with_modifiers) const {
    std::string text = with_modifiers ? modifiers : std::string();
    text += node_text(node, source);
    std::size_t cut = std::min(text.size(), kVisibilityWindow);
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::string_view window = std::string_view(text).substr(0, cut);
    if (window.find("private") != std::string_view::npos) return "private";
    if (window.find("protected") != std::string_view::npos) return "protected";
    return {};
  }

  void record_callable(std::string_view name, std::string qualified_name, ExtractedCallableKind kind, TSNode node,
                       std::string signature, bool with_modifiers) {
    ExtractedCallable c;
    c.name = name;
    c.qualified_name = std::move(qualified_name);
    c.signature = std::move(signature);
    c.kind = kind;
    set_node_span(c, node);
    c.attributes = pending_attributes;
    c.visibility = visibility_of(node, with_modifiers);
    out.callables.push_back(std::move(c));
  }

  void record_call(std::string_view callee, std::string_view receiver, TSNode at) {
    if (callee.empty() || callee == "_") return;
    if (receiver.empty() && locals.contains(std::string(callee))) return;
    out.calls.push_back(call_site_at(at, std::string(callee), std::string(receiver)));
  }

  void record_imports(TSNode node, std::string_view kind) {
    for (std::string& name : dotted_names(node)) {
      out.imports.push_back(import_at(node, std::string(kind), std::move(name)));
    }
  }

  // The call sites of a subtree: outside tactics only applications and projections, inside a
  // tactic's arguments every identifier but the modifier words.
  void visit_calls(TSNode root, bool tactic) {
    std::vector<std::pair<TSNode, bool>> stack{{root, tactic}};
    std::vector<std::pair<TSNode, bool>> next;
    while (!stack.empty()) {
      const auto [node, flag] = stack.back();
      stack.pop_back();
      next.clear();
      const std::vector<TSNode> children = children_of(node);
      switch (g.kind(node)) {
        case LeanKind::Identifier:
        case LeanKind::EscapedIdentifier: {
          const std::string_view text = node_text(node, source);
          if (flag && !is_lean_tactic_modifier(text)) record_call(text, "", node);
          break;
        }
        case LeanKind::Projection:
          if (children.empty()) break;
          if (is_name(children.back())) {
            record_call(node_text(children.back(), source), collapse_whitespace(node_text(children.front(), source)),
                        children.back());
          }
          for (std::size_t i = 0; i + 1 < children.size(); ++i) next.push_back({children[i], false});
          break;
        case LeanKind::Application:
          if (children.empty()) break;
          if (is_name(children.front())) {
            const std::string_view text = node_text(children.front(), source);
            if (!(flag && is_lean_tactic_modifier(text))) record_call(text, "", children.front());
          } else {
            next.push_back({children.front(), flag});
          }
          for (std::size_t i = 1; i < children.size(); ++i) next.push_back({children[i], flag});
          break;
        case LeanKind::TacticApply: {
          bool passed_name = false;
          for (const TSNode child : children) {
            if (!passed_name && is_name(child)) {
              passed_name = true;  // the tactic's own name
              continue;
            }
            next.push_back({child, true});
          }
          break;
        }
        case LeanKind::TacticConfig:
          for (const TSNode child : children) next.push_back({child, true});
          break;
        default:
          for (const TSNode child : children) next.push_back({child, flag});
          break;
      }
      stack.insert(stack.end(), next.rbegin(), next.rend());
    }
  }

  // The names a declaration's binders bind: the identifiers before each binder's colon.
  std::unordered_set<std::string> binder_names(TSNode declaration) const {
    std::unordered_set<std::string> names = locals;
    struct Collect {
      const LeanVisitor& v;
      std::unordered_set<std::string>& names;
      Descend enter(TSNode node) {
        const LeanKind k = v.g.kind(node);
        if (k != LeanKind::ExplicitBinder && k != LeanKind::ImplicitBinder && k != LeanKind::InstanceBinder) {
          return Descend::Children;
        }
        for_each_child(node, [&](TSNode child) {
          if (v.g.is(child, LeanKind::Colon)) return true;
          if (v.is_name(child)) names.emplace(node_text(child, v.source));
          return false;
        });
        return Descend::Skip;
      }
    };
    walk_tree(declaration, Collect{*this, names});
    return names;
  }

  void record_declaration(TSNode node) {
    const bool instance = ts_node_child_count(node) > 0 && g.is(ts_node_child(node, 0), LeanKind::Instance);
    if (instance) pending_attributes.emplace_back("instance");
    const TSNode name = name_node(node);
    if (!ts_node_is_null(name)) {
      const std::string_view before =
          node_bytes(node, source).substr(0, ts_node_start_byte(name) - ts_node_start_byte(node));
      if (before.find_first_of("(:[{") == std::string_view::npos) {
        const std::vector<std::string> names = dotted_names(node);
        if (!names.empty()) {
          const std::string& d = names.front();
          const std::size_t dot = d.rfind('.');
          const std::string_view simple = dot == std::string::npos ? std::string_view(d) : std::string_view(d).substr(dot + 1);
          record_callable(simple, qualified(d), ExtractedCallableKind::FreeFunction, node,
                          lean_signature_text(node_text(node, source)), true);
        }
      }
    }
    std::unordered_set<std::string> saved = std::exchange(locals, binder_names(node));
    visit_calls(node, false);
    locals = std::move(saved);
    if (instance) pending_attributes.pop_back();
  }

  void record_type(TSNode node, LeanKind member_kind, ExtractedCallableKind member_callable) {
    const TSNode name = name_node(node);
    if (ts_node_is_null(name)) return;
    const std::string_view type_name = node_text(name, source);
    record_callable(type_name, qualified(type_name), ExtractedCallableKind::FreeFunction, node,
                    lean_signature_text(node_text(node, source)), true);
    for_each_child(node, [&](TSNode member) {
      if (!g.is(member, member_kind)) return false;
      const TSNode member_name = name_node(member);
      if (ts_node_is_null(member_name)) return false;
      const std::string_view text = node_text(member_name, source);
      std::string joined(type_name);
      joined += '.';
      joined += text;
      record_callable(text, qualified(joined), member_callable, member, "", false);
      return false;
    });
    visit_calls(node, false);
  }

  // The attribute list of a declaration replaces the pending one for the declaration.
  void enter_decorated(TSNode node) {
    std::vector<std::string> attributes;
    for_each_child(node, [&](TSNode list) {
      if (!g.is(list, LeanKind::Attributes)) return false;
      for_each_child(list, [&](TSNode entry) {
        if (!g.is(entry, LeanKind::AttributeEntry)) return false;
        const std::vector<std::string> names = dotted_names(entry);
        if (!names.empty()) attributes.push_back("@[" + names.front() + "]");
        return false;
      });
      return false;
    });
    pending_attributes = std::move(attributes);
  }

  Descend enter(TSNode node) {
    const LeanKind k = g.kind(node);
    if (!ts_node_is_named(node)) {
      // A modifier word belongs to the declaration that follows it.
      if (k == LeanKind::Private || k == LeanKind::Protected) {
        modifiers += node_text(node, source);
        modifiers += ' ';
      }
      return Descend::Children;
    }
    switch (k) {
      case LeanKind::Declaration: enter_decorated(node); return Descend::Children;
      case LeanKind::Attributes: return Descend::Skip;  // no facts inside
      default: break;
    }
    Descend descend = Descend::Skip;
    switch (k) {
      case LeanKind::End:
        if (!scope.empty()) scope.pop_back();
        break;
      case LeanKind::Section: scope.emplace_back(); break;
      case LeanKind::Namespace: {
        std::string name;
        for (const std::string& part : dotted_names(node)) {
          if (!name.empty()) name += '.';
          name += part;
        }
        scope.push_back(std::move(name));
        break;
      }
      case LeanKind::Open: record_imports(node, "open"); break;
      case LeanKind::Import: record_imports(node, "import"); break;
      case LeanKind::Definition:
      case LeanKind::Axiom:
      case LeanKind::Constant:
      case LeanKind::Opaque: record_declaration(node); break;
      case LeanKind::Structure:
        record_type(node, LeanKind::StructureField, ExtractedCallableKind::Property);
        break;
      case LeanKind::Inductive:
      case LeanKind::ClassInductive:
        record_type(node, LeanKind::Constructor, ExtractedCallableKind::Constructor);
        break;
      case LeanKind::Example: visit_calls(node, false); break;
      default: descend = Descend::Children; break;
    }
    modifiers.clear();
    return descend;
  }

  void leave(TSNode node) {
    if (g.is(node, LeanKind::Declaration)) pending_attributes.clear();
  }
};

}  // namespace

std::vector<std::string> lean_grammar_gaps(const TSLanguage* language) {
  return LeanGrammar(language, kLeanKinds, kLeanFields).gaps();
}

FileExtraction lean_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  return extract_by_walk("lean", file, path, tree, [&](FileExtraction& out) {
    return LeanVisitor{lean_grammar().checked(), source, out, {}, {}, {}, {}};
  });
}

}  // namespace qov
