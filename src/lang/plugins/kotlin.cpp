// The Kotlin plugin: one walk over the tree records classes (as their constructors) and
// functions, qualified by the package and the enclosing classes and objects; calls on plain
// names and navigation chains; imports with their aliases; property type bindings. The
// package is a scope, so every function of a packaged file is a method. No file-level pass
// runs, in any run.
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/declaration.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_kotlin(void);

namespace qov {
namespace {

enum class KtKind : std::uint8_t {
  Other,
  PackageHeader,
  ImportHeader,
  ImportAlias,
  ClassDeclaration,
  ObjectDeclaration,
  FunctionDeclaration,
  PropertyDeclaration,
  VariableDeclaration,
  CallExpression,
  NavigationExpression,
  NavigationSuffix,
  Identifier,
  SimpleIdentifier,
  TypeIdentifier,
  UserType,
  Dot,
};

// The grammar gives Kotlin's nodes no fields: everything is read by child kind.
enum class KtField : std::uint8_t {};

using KotlinGrammar = GrammarTable<KtKind, KtField>;

constexpr GrammarName<KtKind> kKtKinds[] = {
    {KtKind::PackageHeader, "package_header"},
    {KtKind::ImportHeader, "import_header"},
    {KtKind::ImportAlias, "import_alias"},
    {KtKind::ClassDeclaration, "class_declaration"},
    {KtKind::ObjectDeclaration, "object_declaration"},
    {KtKind::FunctionDeclaration, "function_declaration"},
    {KtKind::PropertyDeclaration, "property_declaration"},
    {KtKind::VariableDeclaration, "variable_declaration"},
    {KtKind::CallExpression, "call_expression"},
    {KtKind::NavigationExpression, "navigation_expression"},
    {KtKind::NavigationSuffix, "navigation_suffix"},
    {KtKind::Identifier, "identifier"},
    {KtKind::SimpleIdentifier, "simple_identifier"},
    {KtKind::TypeIdentifier, "type_identifier"},
    {KtKind::UserType, "user_type"},
    {KtKind::Dot, "."},
};
static_assert(names_in_order<KtKind>(kKtKinds, 1));

constexpr std::span<const GrammarName<KtField>> kKtFields{};

const KotlinGrammar& kotlin_grammar() {
  static const KotlinGrammar grammar(tree_sitter_kotlin(), kKtKinds, kKtFields);
  return grammar;
}

// `text` without blanks and line breaks (a package or import path may be written across
// lines, also in files with CRLF line ends).
std::string without_blanks(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') out += ch;
  }
  return out;
}

// One open scope: the package (never closed), a class or an object. Only classes own a
// base-type entry; a class without a name adds nothing to qualified names.
struct KotlinScope {
  std::string name;
  bool named = true;
  bool is_class = false;
  std::vector<std::string> bases;
};

struct KotlinVisitor {
  const KotlinGrammar& g;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<KotlinScope> scopes;

  Descend enter(TSNode node);
  void leave(TSNode node);

  // A node's text; empty for an absent node and for bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  std::vector<std::string> scope_names() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (scopes.at(i).named) names.push_back(scopes.at(i).name);
    }
    return names;
  }

  ExtractedCallable callable(TSNode decl, std::string_view name) const {
    return declaration_callable(decl, source, std::string(name), dotted_qualified_name(scope_names(), name));
  }

  void visit_package(TSNode node);
  void visit_import(TSNode node);
  void visit_class(TSNode node);
  void visit_object(TSNode node);
  void visit_function(TSNode node);
  void visit_property(TSNode node);
  void visit_call(TSNode node);
};

void KotlinVisitor::visit_package(TSNode node) {
  const TSNode id = first_child_of_kind(g, node, KtKind::Identifier);
  if (ts_node_is_null(id)) return;
  std::string name = without_blanks(text(id));
  if (!name.empty()) scopes.open_unbound(KotlinScope{std::move(name), true, false, {}});
}

void KotlinVisitor::visit_import(TSNode node) {
  const TSNode id = first_child_of_kind(g, node, KtKind::Identifier);
  if (ts_node_is_null(id)) return;
  std::string path = without_blanks(text(id));
  if (path.empty()) return;
  std::string alias;
  const TSNode alias_node = first_child_of_kind(g, node, KtKind::ImportAlias);
  for_each_named_child(alias_node, [&](TSNode child) {
    if (!g.is(child, KtKind::TypeIdentifier) && !g.is(child, KtKind::SimpleIdentifier)) return false;
    alias = text(child);
    return true;
  });
  if (alias.empty()) {
    const std::size_t dot = path.rfind('.');
    alias = dot == std::string::npos ? path : path.substr(dot + 1);
  }
  out.imports.push_back({"import", std::move(path), std::move(alias), node_start_line(node), ts_node_start_byte(node)});
}

void KotlinVisitor::visit_class(TSNode node) {
  const std::string_view name = text(first_child_of_kind(g, node, KtKind::TypeIdentifier));
  std::vector<std::string> bases = base_type_list(node, source);
  if (!name.empty()) {
    // The class stands for its constructor; its qualified name is the enclosing scope's.
    ExtractedCallable c = callable(node, name);
    c.vis = Visibility::Unknown;
    c.kind = ExtractedCallableKind::Constructor;
    out.callables.push_back(std::move(c));
  }
  scopes.open(node, KotlinScope{std::string(name), !name.empty(), true, std::move(bases)});
}

void KotlinVisitor::visit_object(TSNode node) {
  // An object without a name still opens a frame (adding nothing), so that every class and
  // object closes exactly its own.
  const std::string_view name = text(first_child_of_kind(g, node, KtKind::TypeIdentifier));
  scopes.open(node, KotlinScope{std::string(name), !name.empty(), false, {}});
}

void KotlinVisitor::visit_function(TSNode node) {
  // The name is the first simple identifier; a "." before it ends an extension's receiver
  // type (the linked grammar gives the receiver as a bare type child, not a node of its own).
  TSNode name_node{};
  bool extension = false;
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    if (g.is(child, KtKind::Dot)) extension = true;
    found = g.is(child, KtKind::SimpleIdentifier);
    if (found) name_node = child;
    return found;
  });
  if (!found) return;
  const std::string_view name = text(name_node);
  if (name.empty()) return;
  ExtractedCallable c = callable(node, name);
  const bool nested = !scope_names().empty();
  c.kind = (extension || nested) ? ExtractedCallableKind::InherentMethod : ExtractedCallableKind::FreeFunction;
  // Public, Kotlin's default, unless a modifier keyword says otherwise; annotations excluded.
  c.vis = visibility_from_keywords(modifier_keywords(node, source), Visibility::Public);
  if (const KotlinScope* owner = scopes.innermost_where([](const KotlinScope& s) { return s.is_class; })) {
    c.implemented_traits = owner->bases;
  }
  out.callables.push_back(std::move(c));
}

void KotlinVisitor::visit_property(TSNode node) {
  const TSNode var = first_child_of_kind(g, node, KtKind::VariableDeclaration);
  if (ts_node_is_null(var)) return;  // a destructuring declaration binds no single name
  const std::string_view name = text(first_child_of_kind(g, var, KtKind::SimpleIdentifier));
  if (name.empty()) return;
  const auto bind = [&](std::string_view type) {
    out.type_bindings.push_back({std::string(name), std::string(type), ts_node_start_byte(node)});
  };
  const TSNode user_type = first_child_of_kind(g, var, KtKind::UserType);
  const std::string_view declared = text(first_child_of_kind(g, user_type, KtKind::TypeIdentifier));
  if (starts_with_uppercase(declared)) {
    bind(declared);
    return;
  }
  // A constructor-style call: an upper-case plain name (`Foo.create()` is a factory call).
  const TSNode call = first_child_of_kind(g, node, KtKind::CallExpression);
  if (ts_node_is_null(call) || ts_node_child_count(call) == 0) return;
  const std::string_view callee = text(ts_node_child(call, 0));
  if (starts_with_uppercase(callee) && callee.find('.') == std::string_view::npos) bind(callee);
}

void KotlinVisitor::visit_call(TSNode node) {
  if (ts_node_child_count(node) == 0) return;
  const TSNode fn = ts_node_child(node, 0);
  std::vector<std::string_view> segments;
  switch (g.kind(fn)) {
    case KtKind::SimpleIdentifier: segments.push_back(text(fn)); break;
    case KtKind::NavigationExpression:
      // Only the chain's own simple names count: a receiver that is itself a navigation,
      // a call, `this` or a literal gives no segment.
      for_each_named_child(fn, [&](TSNode child) {
        std::string_view segment;
        if (g.is(child, KtKind::SimpleIdentifier)) {
          segment = text(child);
        } else if (g.is(child, KtKind::NavigationSuffix)) {
          segment = text(first_child_of_kind(g, child, KtKind::SimpleIdentifier));
        }
        if (!segment.empty()) segments.push_back(segment);
        return false;
      });
      break;
    default: break;
  }
  if (segments.empty() || segments.back().empty()) return;
  CallSite site;
  site.callee = std::string(segments.back());
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (i > 0) site.receiver += '.';
    site.receiver += segments[i];
  }
  site.line = node_start_line(node);
  site.byte = ts_node_start_byte(node);
  out.calls.push_back(std::move(site));
}

Descend KotlinVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case KtKind::PackageHeader: visit_package(node); return Descend::Skip;
    case KtKind::ImportHeader: visit_import(node); return Descend::Skip;
    case KtKind::ClassDeclaration: visit_class(node); break;
    case KtKind::ObjectDeclaration: visit_object(node); break;
    case KtKind::FunctionDeclaration: visit_function(node); break;
    case KtKind::PropertyDeclaration: visit_property(node); break;
    case KtKind::CallExpression: visit_call(node); break;
    default: break;
  }
  return Descend::Children;
}

void KotlinVisitor::leave(TSNode node) {
  if (!g.is(node, KtKind::ClassDeclaration) && !g.is(node, KtKind::ObjectDeclaration)) return;
  // A package header met inside a broken class body sits above the class's frame; it goes
  // with it, so that the frames stay balanced.
  while (!scopes.empty()) {
    const bool own = scopes.opened_by(node);
    scopes.close();
    if (own) break;
  }
}

}  // namespace

std::vector<std::string> kotlin_grammar_gaps(const TSLanguage* language) {
  return KotlinGrammar(language, kKtKinds, kKtFields).gaps();
}

namespace {

bool is_kotlin_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the word at `at` is the modifier `actual` of a property (`val` or `var` follows).
bool is_actual_of_property(std::string_view source, std::size_t at) {
  constexpr std::size_t kLength = 6;  // "actual"
  if (at > 0 && is_kotlin_word_byte(source[at - 1])) return false;
  std::size_t next = at + kLength;
  const std::size_t blanks = next;
  while (next < source.size() && (source[next] == ' ' || source[next] == '\t')) ++next;
  if (next == blanks || next + 3 > source.size()) return false;
  const std::string_view word = source.substr(next, 3);
  return (word == "val" || word == "var") && (next + 3 == source.size() || !is_kotlin_word_byte(source[next + 3]));
}


bool is_kotlin_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The start of the line holding `at`.
std::size_t line_start(std::string_view source, std::size_t at) {
  while (at > 0 && source[at - 1] != '\n') --at;
  return at;
}

// The end of the code before `at`, skipping blanks, line comments and block comments back
// over lines: the position just after its last byte, or none when only comments precede.
std::optional<std::size_t> code_end_before(std::string_view source, std::size_t at) {
  for (;;) {
    while (at > 0 && is_kotlin_blank(source[at - 1])) --at;
    if (at == 0) return std::nullopt;
    if (at >= 2 && source.substr(at - 2, 2) == "*/") {
      const std::size_t open = source.rfind("/*", at - 2);
      if (open == std::string_view::npos) return std::nullopt;
      at = open;
      continue;
    }
    const std::size_t start = line_start(source, at - 1);
    const std::size_t slashes = source.substr(start, at - start).find("//");
    if (slashes == std::string_view::npos) return at;
    at = start + slashes;  // a line comment (a `//` inside a string literal is not told apart)
  }
}

// Whether the code ending at `end` ends a class header with no primary constructor: its line
// holds the word `class` and it ends with the class name or its type parameters.
bool ends_class_header(std::string_view source, std::size_t end) {
  const char last = source[end - 1];
  if (!is_kotlin_word_byte(last) && last != '>') return false;
  const std::string_view line = source.substr(line_start(source, end - 1), end - line_start(source, end - 1));
  for (std::size_t at = line.find("class"); at != std::string_view::npos; at = line.find("class", at + 1)) {
    const bool before = at == 0 || !is_kotlin_word_byte(line[at - 1]);
    const bool after = at + 5 < line.size() && (line[at + 5] == ' ' || line[at + 5] == '\t');
    if (before && after) return true;
  }
  return false;
}

bool is_constructor_modifier(std::string_view word) {
  return word == "public" || word == "private" || word == "protected" || word == "internal" || word == "actual" ||
         word == "expect" || (word.size() > 1 && word[0] == '@');
}

// A primary constructor that starts a line of its own after its class header (`class B`,
// then `internal constructor(data: ByteArray) : C {`): the grammar ends the class at the line
// break. Its modifiers, annotations and the keyword are blanked, so that the line starts with
// the parameter list, which continues the header; the plugin reads none of them.
void blank_constructor_line(std::string_view source, std::size_t line, std::string& out) {
  std::size_t at = line;
  while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
  const std::size_t first = at;
  for (;;) {
    std::size_t end = at;
    while (end < source.size() && (is_kotlin_word_byte(source[end]) || (end == at && source[end] == '@') ||
                                   (end > at && source[end] == '.')))
      ++end;
    const std::string_view word = source.substr(at, end - at);
    if (word == "constructor") {
      std::size_t paren = end;
      while (paren < source.size() && (source[paren] == ' ' || source[paren] == '\t')) ++paren;
      if (paren >= source.size() || source[paren] != '(') return;
      const std::optional<std::size_t> header = code_end_before(source, line);
      if (!header || !ends_class_header(source, *header)) return;
      out.replace(first, end - first, end - first, ' ');
      return;
    }
    if (!is_constructor_modifier(word)) return;
    at = end;
    while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
    if (at == end) return;
  }
}

}  // namespace

std::optional<std::string> kotlin_text_to_parse(std::string_view source, std::string_view /*path*/) {
  std::string out(source);
  for (std::size_t at = source.find("actual"); at != std::string_view::npos; at = source.find("actual", at + 1)) {
    // A property without the modifier is as valid, and the modifier is read nowhere.
    if (is_actual_of_property(source, at)) out.replace(at, 6, 6, ' ');
  }
  for (std::size_t at = source.find("constructor"); at != std::string_view::npos;
       at = source.find("constructor", at + 1)) {
    blank_constructor_line(source, line_start(source, at), out);
  }
  // An unsigned binary literal (`0b111u`), which the grammar rejects, is read as a
  // hexadecimal one of the same length; no literal's value is read.
  for (std::size_t at = source.find("0b"); at != std::string_view::npos; at = source.find("0b", at + 1)) {
    if (at > 0 && (is_kotlin_word_byte(source[at - 1]) || source[at - 1] == '.')) continue;
    std::size_t end = at + 2;
    while (end < source.size() && (source[end] == '0' || source[end] == '1' || source[end] == '_')) ++end;
    if (end > at + 2 && end < source.size() && (source[end] == 'u' || source[end] == 'U')) out[at + 1] = 'x';
  }
  if (out == source) return std::nullopt;
  return out;
}

FileExtraction kotlin_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  return extract_by_walk("kotlin", file, path, tree, [&](FileExtraction& out) {
    return KotlinVisitor{kotlin_grammar().checked(), source, out, {}};
  });
}

}  // namespace qov
