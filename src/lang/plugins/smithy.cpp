// The Smithy plugin's extract operation: interface-descriptor facts. Every shape statement
// (structures, operations, services, resources, simple shapes and the rest) is a callable
// named by its shape id, "{namespace}#{name}"; every shape its body refers to (member
// targets, operation inputs, outputs and errors, service operations) is a call site of the
// shape's simple name, the prelude's built-in shapes excepted. Applied traits record
// nothing, and neither do use statements.
//
// The descriptor linker finds an owner only in a qualifier split at the last "." of the
// shape id: shapes of a dotted namespace link through the namespace's last-but-one
// segment, shapes of an undotted namespace never.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_smithy(void);

namespace qov {
namespace {

enum class SmithyKind : std::uint8_t {
  Other,
  NamespaceStatement,
  Namespace,
  ShapeStatement,
  Trait,
  AppliedTraits,
  ShapeId,
  Identifier,
  OperationErrors,
  SimpleShapeStatement,
};

enum class SmithyField : std::uint8_t { Body, Name, Type };

constexpr GrammarName<SmithyKind> kSmithyKinds[] = {
    {SmithyKind::NamespaceStatement, "namespace_statement"},
    {SmithyKind::Namespace, "namespace"},
    {SmithyKind::ShapeStatement, "shape_statement"},
    {SmithyKind::Trait, "trait"},
    {SmithyKind::AppliedTraits, "applied_traits"},
    {SmithyKind::ShapeId, "shape_id"},
    {SmithyKind::Identifier, "identifier"},
    {SmithyKind::OperationErrors, "operation_errors"},
    {SmithyKind::SimpleShapeStatement, "simple_shape_statement"},
};
static_assert(names_in_order<SmithyKind>(kSmithyKinds, 1));

constexpr GrammarName<SmithyField> kSmithyFields[] = {
    {SmithyField::Body, "body"}, {SmithyField::Name, "name"}, {SmithyField::Type, "type"}};
static_assert(names_in_order<SmithyField>(kSmithyFields, 0));

// The shapes of the prelude, compared as written.
constexpr std::string_view kPreludeShapes[] = {
    "Blob",           "Boolean",       "String",          "Byte",          "Short",
    "Integer",        "Long",          "Float",           "Double",        "BigInteger",
    "BigDecimal",     "Timestamp",     "Document",        "Unit",          "PrimitiveBoolean",
    "PrimitiveByte",  "PrimitiveShort", "PrimitiveInteger", "PrimitiveLong", "PrimitiveFloat",
    "PrimitiveDouble",
};

using SmithyGrammar = GrammarTable<SmithyKind, SmithyField>;

const SmithyGrammar& smithy_grammar() {
  static const SmithyGrammar grammar(tree_sitter_smithy(), kSmithyKinds, kSmithyFields);
  return grammar;
}

struct SmithyVisitor {
  const SmithyGrammar& g;
  std::string namespace_name;  // fixed before the walk; empty without a namespace statement
  std::string_view source;
  FileExtraction* out;

  Descend enter(TSNode node);
};

bool is_prelude_shape(std::string_view name) {
  for (const std::string_view shape : kPreludeShapes) {
    if (name == shape) return true;
  }
  return false;
}

// A shape reference reduced to the shape's simple name: the namespace of an absolute id
// ("#"), a member name ("$") and any dotted prefix go, then white space at both ends.
void smithy_record_shape_ref(FileExtraction& out, std::string_view text, TSNode reference) {
  if (const std::size_t hash = text.rfind('#'); hash != std::string_view::npos) text.remove_prefix(hash + 1);
  if (const std::size_t dollar = text.find('$'); dollar != std::string_view::npos) text = text.substr(0, dollar);
  if (const std::size_t dot = text.rfind('.'); dot != std::string_view::npos) text.remove_prefix(dot + 1);
  text = trim_white_space(text);
  if (text.empty() || is_prelude_shape(text)) return;
  out.calls.push_back(call_site_at(reference, std::string(text)));
}

// The shape references of a shape body: shape ids anywhere outside applied traits, and the
// plain identifiers of an operation's error list. The walk keeps the kinds of the open
// ancestors, so an identifier's parent costs no lookup.
void smithy_shape_refs(SmithyVisitor& v, TSNode body) {
  struct Refs {
    SmithyVisitor& v;
    std::vector<SmithyKind> open;  // the kinds of the nodes entered and not yet left
    Descend enter(TSNode n) {
      const SmithyKind kind = v.g.kind(n);
      const SmithyKind parent = open.empty() ? SmithyKind::Other : open.back();
      open.push_back(kind);
      switch (kind) {
        case SmithyKind::Trait:
        case SmithyKind::AppliedTraits: return Descend::Skip;
        case SmithyKind::ShapeId:
          smithy_record_shape_ref(*v.out, node_text(n, v.source), n);
          return Descend::Skip;
        case SmithyKind::Identifier:
          if (parent == SmithyKind::OperationErrors) smithy_record_shape_ref(*v.out, node_text(n, v.source), n);
          return Descend::Children;
        default: return Descend::Children;
      }
    }
    void leave(TSNode) { open.pop_back(); }
  };
  walk_tree(body, Refs{v, {}});
}

// The shape's keyword: its body's kind without "_statement" ("structure", "operation",
// "service"). The grammar puts every simple shape (string, integer, timestamp ...) under one
// body kind; their keyword is the body's type, as written.
std::string_view smithy_shape_keyword(const SmithyVisitor& v, TSNode body) {
  if (v.g.is(body, SmithyKind::SimpleShapeStatement)) {
    const TSNode type = v.g.field(body, SmithyField::Type);
    const std::string_view written = ts_node_is_null(type) ? std::string_view{} : node_text(type, v.source);
    if (!written.empty()) return written;
  }
  std::string_view keyword = ts_node_type(body);
  if (keyword.ends_with("_statement")) keyword.remove_suffix(std::string_view("_statement").size());
  return keyword;
}

// A shape statement is recorded whole: its callable, then the references of its body.
Descend smithy_visit(SmithyVisitor& v, TSNode node) {
  if (!v.g.is(node, SmithyKind::ShapeStatement)) return Descend::Children;
  const TSNode body = v.g.field(node, SmithyField::Body);
  const TSNode name_node = ts_node_is_null(body) ? TSNode{} : v.g.field(body, SmithyField::Name);
  const std::string_view name = ts_node_is_null(name_node) ? std::string_view{} : node_text(name_node, v.source);
  if (name.empty()) return Descend::Skip;
  std::string_view keyword = smithy_shape_keyword(v, body);
  std::string qualified = v.namespace_name.empty() ? std::string(name) : v.namespace_name + "#" + std::string(name);
  ExtractedCallable c = callable_spanning(node, std::string(name), std::move(qualified));
  c.signature = std::string(keyword) + " " + std::string(name);
  v.out->callables.push_back(std::move(c));
  smithy_shape_refs(v, body);
  return Descend::Skip;
}

Descend SmithyVisitor::enter(TSNode node) { return smithy_visit(*this, node); }

// The namespace of the first namespace statement met in pre-order that names one.
std::string smithy_namespace_text(const SmithyGrammar& g, TSNode root, std::string_view source) {
  std::string found;
  struct Search {
    const SmithyGrammar& g;
    std::string_view source;
    std::string& found;
    Descend enter(TSNode n) {
      if (!g.is(n, SmithyKind::NamespaceStatement)) return Descend::Children;
      TSNode ns{};
      for_each_named_child(n, [&](TSNode child) {
        if (!g.is(child, SmithyKind::Namespace)) return false;
        ns = child;
        return true;
      });
      if (ts_node_is_null(ns)) return Descend::Skip;  // look on past this statement
      found = node_text(ns, source);
      return Descend::Stop;
    }
  };
  walk_tree(root, Search{g, source, found});
  return found;
}

}  // namespace

// The grammar takes `//` inside a string (`"https://docs..."`) for the start of a comment, so
// the rest of the line is lost and the string is left open, and it rejects an escaped line
// break (a `\` ending a line of a text block). Inside string literals and text blocks the
// second slash of each `//` is replaced, and so is such a backslash; nothing reads a string's
// bytes from the parsed copy. Comments outside strings stay as they are.
std::optional<std::string> smithy_text_to_parse(std::string_view source, std::string_view /*path*/) {
  std::optional<std::string> out;
  std::size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {  // a comment: to the line's end
      const std::size_t end = source.find('\n', i);
      i = end == std::string_view::npos ? source.size() : end;
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    const bool block = source.substr(i, 3) == "\"\"\"";
    std::size_t j = i + (block ? 3 : 1);
    while (j < source.size()) {
      if (source[j] == '\\') {
        if (j + 1 < source.size() && (source[j + 1] == '\n' || source[j + 1] == '\r')) {
          if (!out) out.emplace(source);
          (*out)[j] = ' ';
        }
        j += 2;
        continue;
      }
      if (block ? source.substr(j, 3) == "\"\"\"" : source[j] == '"') break;
      if (source[j] == '/' && j > 0 && source[j - 1] == '/') {
        if (!out) out.emplace(source);
        (*out)[j] = '_';
      }
      ++j;
    }
    i = j + (block ? 3 : 1);
  }
  return out;
}

std::vector<std::string> smithy_grammar_gaps(const TSLanguage* language) {
  return SmithyGrammar(language, kSmithyKinds, kSmithyFields).gaps();
}

FileExtraction smithy_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  FileExtraction out = new_file_extraction(std::string(path), "smithy", file);
  if (tree == nullptr) return out;
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed("smithy_extract: parse tree without a root node");
  const SmithyGrammar& g = smithy_grammar().checked();
  SmithyVisitor v{g, smithy_namespace_text(g, root, source), source, &out};
  walk_tree(root, v);
  return out;
}

}  // namespace qov
