// The Ruby plugin: one walk over the tree records instance and singleton methods (a method
// named initialize is a constructor), qualified with "::" by the enclosing modules and
// classes; method calls with their registrar captures, and the blocks handed to registrar
// calls as synthetic handlers; receiver-less require and require_relative as imports. A
// class carries its superclass and the modules its body includes, prepends or extends as
// base types. No file-level pass runs, in any run.
#include <cstdint>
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

extern "C" const TSLanguage* tree_sitter_ruby(void);

namespace qov {
namespace {

enum class RbKind : std::uint8_t {
  Other,
  Call,
  Module,
  Class,
  SingletonClass,
  Method,
  SingletonMethod,
  Assignment,
  Identifier,
  InstanceVariable,
  Constant,
  ScopeResolution,
  Pair,
  HashSplatArgument,
  SplatArgument,
  BlockArgument,
  ForwardArgument,
  Comment,
  HeredocBody,
  SimpleSymbol,
  String,
  StringContent,
  OperatorAssignment,
};

enum class RbField : std::uint8_t { Name, Method, Receiver, Arguments, Superclass, Body, Block, Left, Right, Parameters };

using RubyGrammar = GrammarTable<RbKind, RbField>;

constexpr GrammarName<RbKind> kRbKinds[] = {
    {RbKind::Call, "call"},     {RbKind::Module, "module"},         {RbKind::Class, "class"},
    {RbKind::SingletonClass, "singleton_class"}, {RbKind::Method, "method"}, {RbKind::SingletonMethod, "singleton_method"},
    {RbKind::Assignment, "assignment"}, {RbKind::Identifier, "identifier"},
    {RbKind::InstanceVariable, "instance_variable"}, {RbKind::Constant, "constant"},
    {RbKind::ScopeResolution, "scope_resolution"}, {RbKind::Pair, "pair"},
    {RbKind::HashSplatArgument, "hash_splat_argument"}, {RbKind::SplatArgument, "splat_argument"},
    {RbKind::BlockArgument, "block_argument"}, {RbKind::ForwardArgument, "forward_argument"},
    {RbKind::Comment, "comment"}, {RbKind::HeredocBody, "heredoc_body"},
    {RbKind::SimpleSymbol, "simple_symbol"}, {RbKind::String, "string"}, {RbKind::StringContent, "string_content"},
    {RbKind::OperatorAssignment, "operator_assignment"},
};
static_assert(names_in_order<RbKind>(kRbKinds, 1));

constexpr GrammarName<RbField> kRbFields[] = {
    {RbField::Name, "name"},           {RbField::Method, "method"},         {RbField::Receiver, "receiver"},
    {RbField::Arguments, "arguments"}, {RbField::Superclass, "superclass"}, {RbField::Body, "body"},
    {RbField::Block, "block"},         {RbField::Left, "left"},             {RbField::Right, "right"},
    {RbField::Parameters, "parameters"},
};
static_assert(names_in_order<RbField>(kRbFields, 0));

const RubyGrammar& ruby_grammar() {
  static const RubyGrammar grammar(tree_sitter_ruby(), kRbKinds, kRbFields);
  return grammar;
}

// One open scope: a module, a class or a singleton class, with its base types (a class's
// superclass and the modules its body mixes in; a module's mixins) and its name (empty for a
// singleton class, whose methods are qualified like those of the enclosing class). A
// constant assigned `Struct.new(...)` opens one too: the class that call makes.
struct RubyScope {
  std::string name;
  std::vector<std::string> bases;
  bool singleton = false;
};

// What an accessor declaration makes: `attr_reader :a` a reader `a`, `attr_writer :a` a
// writer `a=`, `attr_accessor :a` both; `attr :a` is the old spelling of a reader.
struct AccessorDeclaration {
  bool reader = false;
  bool writer = false;
};

std::optional<AccessorDeclaration> accessor_declaration(std::string_view method) {
  if (method == "attr_reader" || method == "attr") return AccessorDeclaration{true, false};
  if (method == "attr_writer") return AccessorDeclaration{false, true};
  if (method == "attr_accessor") return AccessorDeclaration{true, true};
  return std::nullopt;
}

// The text of a string argument without its quotes: every single quote at both ends goes,
// then every double quote; white space stays.
std::string unquoted(std::string_view text) {
  while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

struct RubyVisitor {
  const RubyGrammar& g;
  const ExtractContext& context;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<RubyScope> scopes;
  // How many method definitions are open around the node: an accessor declared inside one
  // is made when the method runs, on whatever it runs on, and declares nothing of the class.
  std::uint32_t method_depth = 0;
  // The member names the file calls or reads, each once (dead-code runs only).
  std::unordered_set<std::string> used_names;
  // Where the name of the method last entered starts: that identifier reads nothing.
  std::uint32_t method_name_byte = UINT32_MAX;
  // The left side of the assignment last entered (`res.body` of `res.body = x`), met as a call
  // right after it. Kept here because asking a node for its parent walks down from the root:
  // once per call, that is quadratic in a file's nesting.
  TSNode assigned{};

  bool is_written(TSNode call) const { return !ts_node_is_null(assigned) && ts_node_eq(assigned, call); }

  // Whether an operator assignment is `||=`: the text between its two sides.
  bool is_or_assignment(TSNode node) const {
    const TSNode left = g.field(node, RbField::Left);
    const TSNode right = g.field(node, RbField::Right);
    if (ts_node_is_null(left) || ts_node_is_null(right)) return false;
    const std::uint32_t from = ts_node_end_byte(left);
    const std::uint32_t to = ts_node_start_byte(right);
    return from <= to && to <= source.size() && trim_white_space(source.substr(from, to - from)) == "||=";
  }

  Descend enter(TSNode node);
  void leave(TSNode node);

  // A node's text; empty for an absent node and for bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }
  std::string receiver_text(TSNode receiver) const;
  std::optional<AccessorDeclaration> struct_members(TSNode call) const;

  std::string qualified_name(std::string_view name) const {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (!scopes.at(i).name.empty()) names.push_back(scopes.at(i).name);
    }
    return colon_qualified_name(std::span<const std::string_view>(names), name);
  }

  ExtractedCallable callable_at(TSNode node, std::string name) const {
    ExtractedCallable c;
    c.qualified_name = qualified_name(name);
    c.name = std::move(name);
    c.signature = signature_text(text(node));
    c.start_line = node_start_line(node);
    c.end_line = ts_node_end_point(node).row + 1;
    c.start_byte = ts_node_start_byte(node);
    c.end_byte = ts_node_end_byte(node);
    c.vis = Visibility::Unknown;
    return c;
  }

  // How many arguments a call passes: its positional ones, and one for its keyword arguments
  // (Ruby hands them over as one hash when the method declares no keywords); a block passed
  // with & is none. Unknown when a splat (`*args`) or `...` hides the count. An attribute write passes its one value.
  std::optional<std::uint32_t> argument_count(TSNode call) const {
    if (is_written(call)) return 1;
    std::uint32_t count = 0;
    bool keywords = false;
    bool hidden = false;
    for_each_named_child(g.field(call, RbField::Arguments), [&](TSNode argument) {
      switch (g.kind(argument)) {
        case RbKind::BlockArgument:
        case RbKind::Comment:
        case RbKind::HeredocBody: break;
        case RbKind::Pair:
        case RbKind::HashSplatArgument: keywords = true; break;
        case RbKind::SplatArgument:
        case RbKind::ForwardArgument: hidden = true; break;
        default: ++count; break;
      }
      return false;
    });
    if (hidden) return std::nullopt;
    return count + (keywords ? 1 : 0);
  }

  void visit_method(TSNode node, ExtractedCallableKind kind);
  void visit_class(TSNode node);
  void push_accessors(std::string_view declaration, TSNode names, AccessorDeclaration made);
  std::string struct_header(TSNode call) const;
  void visit_identifier(TSNode node);
  void note_use(std::string_view name, TSNode node);
  void visit_call(TSNode node);
  void visit_assignment(TSNode node);
  void push_inline_handlers(TSNode call, const std::string& callee_text);
};

void RubyVisitor::visit_method(TSNode node, ExtractedCallableKind kind) {
  const std::string_view name = text(g.field(node, RbField::Name));
  if (name.empty()) return;
  ExtractedCallable c = callable_at(node, std::string(name));
  // The signature is the method's header: `def`, its name and its parameters. The body that
  // follows has no brace to end a header at, and the parameter list is what the resolver
  // reads of it (resolve/argument_counts.hpp).
  const TSNode parameters = g.field(node, RbField::Parameters);
  const TSNode last = ts_node_is_null(parameters) ? g.field(node, RbField::Name) : parameters;
  const std::uint32_t start = ts_node_start_byte(node);
  if (ts_node_end_byte(last) > start && ts_node_end_byte(last) <= source.size()) {
    c.signature = signature_text(source.substr(start, ts_node_end_byte(last) - start));
  }
  if (!scopes.empty()) c.implemented_traits = scopes.innermost().bases;
  c.kind = name == "initialize" ? ExtractedCallableKind::Constructor : kind;
  out.callables.push_back(std::move(c));
}

// A class, a singleton class or a module. A module's methods carry the modules its own body
// includes, as a class's do: they are its ancestors, while the bases of a class around the
// module are none of its.
void RubyVisitor::visit_class(TSNode node) {
  RubyScope frame;
  frame.name = text(g.field(node, RbField::Name));
  // A module without a name opens no scope, as before.
  if (g.is(node, RbKind::Module) && frame.name.empty()) return;
  std::string_view superclass = text(g.field(node, RbField::Superclass));
  while (!superclass.empty() && superclass.front() == '<') superclass.remove_prefix(1);
  superclass = trim_white_space(superclass);
  if (!superclass.empty()) frame.bases.emplace_back(superclass);
  // Mixins: only the include, prepend and extend statements of the body itself count, and
  // only arguments that read as constants (`include helpers_for(x)` names no module).
  for_each_named_child(g.field(node, RbField::Body), [&](TSNode statement) {
    if (!g.is(statement, RbKind::Call)) return false;
    const std::string_view method = text(g.field(statement, RbField::Method));
    if (method != "include" && method != "prepend" && method != "extend") return false;
    for_each_named_child(g.field(statement, RbField::Arguments), [&](TSNode argument) {
      const std::string_view module = trim_white_space(text(argument));
      if (starts_with_uppercase(module)) frame.bases.emplace_back(module);
      return false;
    });
    return false;
  });
  frame.singleton = g.is(node, RbKind::SingletonClass);
  scopes.open(node, std::move(frame));
  // `class Point < Struct.new(:x, :y)`: the members are the class's accessors.
  const TSNode superclass_node = g.field(node, RbField::Superclass);
  for_each_named_child(superclass_node, [&](TSNode made) {
    if (const auto members = struct_members(made)) {
      push_accessors(struct_header(made), g.field(made, RbField::Arguments), *members);
    }
    return true;
  });
}

// The accessors a `Struct.new(:x, :y)` call gives the class it makes: a reader and a writer
// per member; `Data.define(:x)` a reader. None for any other expression.
std::optional<AccessorDeclaration> RubyVisitor::struct_members(TSNode call) const {
  if (!g.is(call, RbKind::Call)) return std::nullopt;
  std::string_view receiver = text(g.field(call, RbField::Receiver));
  while (receiver.starts_with("::")) receiver.remove_prefix(2);
  const std::string_view method = text(g.field(call, RbField::Method));
  if (receiver == "Struct" && method == "new") return AccessorDeclaration{true, true};
  if (receiver == "Data" && method == "define") return AccessorDeclaration{true, false};
  return std::nullopt;
}

// The header of a `Struct.new(...)` call, up to its argument list's end (the block after it
// holds the class's methods, which are callables of their own).
std::string RubyVisitor::struct_header(TSNode call) const {
  const std::uint32_t start = ts_node_start_byte(call);
  const std::uint32_t end = ts_node_end_byte(g.field(call, RbField::Arguments));
  if (end <= start || end > source.size()) return signature_text(text(call));
  return signature_text(source.substr(start, end - start));
}

// One accessor callable per name that `names` (an argument list) spells as a symbol or a
// plain string, of the kind Property: what `x.name` and `x.name = v` call on an object of the
// class, spanning the name as written. Nothing inside a method body or a singleton class
// (`class << self` declares accessors of the class object, which a call on an instance never
// reaches).
void RubyVisitor::push_accessors(std::string_view declaration, TSNode names, AccessorDeclaration made) {
  if (method_depth != 0 || scopes.empty() || scopes.innermost().singleton) return;
  for_each_named_child(names, [&](TSNode argument) {
    std::string_view name;
    if (g.is(argument, RbKind::SimpleSymbol)) {
      name = text(argument);
      if (name.starts_with(':')) name.remove_prefix(1);
    } else if (g.is(argument, RbKind::String) && ts_node_named_child_count(argument) == 1 &&
               g.is(ts_node_named_child(argument, 0), RbKind::StringContent)) {
      name = text(ts_node_named_child(argument, 0));
    }
    if (name.empty() || name.find_first_of(" \t\n=?!") != std::string_view::npos) return false;
    for (const bool writer : {false, true}) {
      if (writer ? !made.writer : !made.reader) continue;
      ExtractedCallable c = callable_at(argument, writer ? std::string(name) + "=" : std::string(name));
      c.signature = std::string(declaration);
      c.implemented_traits = scopes.innermost().bases;
      c.kind = ExtractedCallableKind::Property;
      out.callables.push_back(std::move(c));
    }
    return false;
  });
}

// A receiver as one line. A chain written one link per line (`scope\n  .where(x)\n  .order`)
// reads as its one-line form; any other receiver over several lines (a block, a literal, a
// call whose arguments run on) is named by its first line, as far as that goes.
std::string RubyVisitor::receiver_text(TSNode receiver) const {
  const std::string_view written = text(receiver);
  if (written.find('\n') == std::string_view::npos) return std::string(written);
  bool chain = true;
  for (TSNode link = receiver; chain && g.is(link, RbKind::Call); link = g.field(link, RbField::Receiver)) {
    chain = ts_node_is_null(g.field(link, RbField::Block)) &&
            text(g.field(link, RbField::Arguments)).find('\n') == std::string_view::npos;
  }
  if (!chain) return std::string(trim_white_space(written.substr(0, written.find('\n'))));
  // Line breaks go, with the blanks around them.
  std::string joined;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\n') {
      joined += written[i];
      continue;
    }
    while (!joined.empty() && (joined.back() == ' ' || joined.back() == '\t' || joined.back() == '\r')) joined.pop_back();
    while (i + 1 < written.size() && (written[i + 1] == ' ' || written[i + 1] == '\t')) ++i;
  }
  return joined;
}

void RubyVisitor::visit_call(TSNode node) {
  const std::string_view method = text(g.field(node, RbField::Method));
  if (method.empty()) return;
  const std::string receiver_line = receiver_text(g.field(node, RbField::Receiver));
  const std::string_view receiver = receiver_line;
  if (receiver.empty() && (method == "require" || method == "require_relative")) {
    // A load of another file, never a call, even when its argument cannot be read.
    TSNode argument{};
    for_each_named_child(g.field(node, RbField::Arguments), [&](TSNode child) {
      argument = child;
      return true;
    });
    std::string target = ts_node_is_null(argument) ? std::string{} : unquoted(text(argument));
    if (!target.empty()) {
      out.imports.push_back(import_at(node, "require", std::move(target)));
    }
    return;
  }
  if (receiver.empty()) {
    if (const auto made = accessor_declaration(method)) {
      push_accessors(signature_text(text(node)), g.field(node, RbField::Arguments), *made);
    }
  }
  // `res.body = x` writes an attribute: it calls the writer `body=`, never the reader.
  std::string callee(method);
  if (!receiver.empty() && is_written(node)) callee += '=';
  if (context.dead_code) note_use(callee, node);
  CallSite site = call_site_at(node, std::move(callee), std::string(receiver));
  site.arity = argument_count(node);
  out.calls.push_back(std::move(site));
  const std::string callee_text =
      receiver.empty() ? std::string(method) : std::string(receiver) + "." + std::string(method);
  for (CallSite& captured : capture_registrar_call(context, node, source, callee_text)) {
    out.calls.push_back(std::move(captured));
  }
  push_inline_handlers(node, callee_text);
}

// `server = ::Thin::Server.new(...)`, `@app = Rack::Builder.new`: the variable holds an object
// of the class named (its path as written, without a leading "::"), from here on.
void RubyVisitor::visit_assignment(TSNode node) {
  const TSNode left = g.field(node, RbField::Left);
  // `Point = Struct.new(:x, :y) do ... end` makes the class Point: its members and the methods
  // of the block are Point's.
  if (g.is(left, RbKind::Constant) && method_depth == 0) {
    const TSNode right = g.field(node, RbField::Right);
    if (const auto members = struct_members(right)) {
      RubyScope frame;
      frame.name = text(left);
      scopes.open(node, std::move(frame));
      push_accessors(struct_header(right), g.field(right, RbField::Arguments), *members);
    }
    return;
  }
  if (!g.is(left, RbKind::Identifier) && !g.is(left, RbKind::InstanceVariable)) return;
  const TSNode right = g.field(node, RbField::Right);
  if (!g.is(right, RbKind::Call) || text(g.field(right, RbField::Method)) != "new") return;
  const TSNode type = g.field(right, RbField::Receiver);
  if (!g.is(type, RbKind::Constant) && !g.is(type, RbKind::ScopeResolution)) return;
  std::string_view name = text(type);
  while (name.starts_with("::")) name.remove_prefix(2);
  if (name.empty() || name.find_first_of(" \t\n") != std::string_view::npos) return;
  out.type_bindings.push_back({std::string(text(left)), std::string(name), ts_node_start_byte(node)});
}

// The blocks and lambdas handed to a registrar call: each one a synthetic callable and a
// value reference from the call to it, carrying the call's route.
void RubyVisitor::push_inline_handlers(TSNode call, const std::string& callee_text) {
  if (!name_set_contains(context, callee_last_segment(callee_text))) return;
  const std::optional<std::string> route = inline_handler_route(call, source);
  if (!route) return;
  for (const TSNode handler : inline_handler_arguments(call)) {
    const std::uint32_t line = node_start_line(handler);
    std::string name = "handler_at_" + std::to_string(line);
    ExtractedCallable c = callable_at(handler, name);
    c.attributes = {"synthetic"};
    c.kind = ExtractedCallableKind::NamedClosure;
    out.callables.push_back(std::move(c));
    out.calls.push_back(
        make_reference(kValueRefMarker, std::move(name), callee_text, *route, line, ts_node_start_byte(handler)));
  }
}

Descend RubyVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case RbKind::Call: visit_call(node); break;
    case RbKind::Assignment:
      assigned = g.field(node, RbField::Left);
      visit_assignment(node);
      break;
    case RbKind::OperatorAssignment:
      // `Operator ||= Struct.new(:prefix)`, `@parser ||= Parser.new`: the value assigned
      // when there is none yet, as by `=`.
      if (is_or_assignment(node)) visit_assignment(node);
      break;
    case RbKind::Module: visit_class(node); break;
    case RbKind::Class:
    case RbKind::SingletonClass: visit_class(node); break;
    case RbKind::Method:
      visit_method(node, ExtractedCallableKind::InherentMethod);
      ++method_depth;
      method_name_byte = ts_node_start_byte(g.field(node, RbField::Name));
      break;
    case RbKind::SingletonMethod:
      visit_method(node, ExtractedCallableKind::StaticMethod);
      ++method_depth;
      method_name_byte = ts_node_start_byte(g.field(node, RbField::Name));
      break;
    case RbKind::Identifier:
      if (context.dead_code) visit_identifier(node);
      break;
    default: break;
  }
  return Descend::Children;
}

void RubyVisitor::leave(TSNode node) {
  if (g.is(node, RbKind::Method) || g.is(node, RbKind::SingletonMethod)) --method_depth;
  if (scopes.opened_by(node)) scopes.close();
}

// A name read without a receiver or arguments (`options[:x]` in a method of a class that
// declares `attr_reader :options`) may call an accessor of the caller's own object, and is no
// call site: the dead-code roots keep the accessors of the names a file reads alive, as those
// of the names it calls (`x.total`, `x.note = 1`; the call sites are gone by then). A method's
// own name reads nothing (it is the identifier that starts where the name of the method just
// entered does: asking a node for its parent costs a walk from the root); a local variable of
// the name keeps one alive needlessly, which errs on the side of live.
void RubyVisitor::visit_identifier(TSNode node) {
  if (ts_node_start_byte(node) == method_name_byte) return;
  note_use(text(node), node);
}

void RubyVisitor::note_use(std::string_view name, TSNode node) {
  if (name.empty() || !used_names.emplace(name).second) return;
  out.dynamic_uses.push_back(
      DynamicUse{std::string(name), std::string(kPropertyAccess), node_start_line(node), ts_node_start_byte(node)});
}

}  // namespace

std::vector<std::string> ruby_grammar_gaps(const TSLanguage* language) {
  return RubyGrammar(language, kRbKinds, kRbFields).gaps();
}

FileExtraction ruby_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  FileExtraction out = extract_by_walk("ruby", file, path, tree, [&](FileExtraction& record) {
    return RubyVisitor{ruby_grammar().checked(), ctx, source, record, {}, 0, {}, UINT32_MAX, TSNode{}};
  });
  // A `def` of an accessor's name in the same class replaces the accessor (`attr_reader :x`
  // and a `def x` that computes it): one method of the name, the one with a body.
  std::unordered_set<std::string_view> defined;
  for (const ExtractedCallable& c : out.callables) {
    if (c.kind != ExtractedCallableKind::Property) defined.insert(c.qualified_name);
  }
  std::vector<bool> replaced(out.callables.size());
  for (std::size_t i = 0; i < out.callables.size(); ++i) {
    const ExtractedCallable& c = out.callables[i];
    replaced[i] = c.kind == ExtractedCallableKind::Property && defined.contains(c.qualified_name);
  }
  defined.clear();  // its views go with the moves below
  std::size_t at = 0;
  for (std::size_t i = 0; i < out.callables.size(); ++i) {
    if (replaced[i]) continue;
    if (at != i) out.callables[at] = std::move(out.callables[i]);
    ++at;
  }
  out.callables.resize(at);
  return out;
}

}  // namespace qov
