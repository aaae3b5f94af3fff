// The Perl plugin: one walk records every named sub qualified by the package in force, a
// call site for every plain call and method invocation, and the modules of use, no and
// require statements. A call whose callee is a registrar name (a route method of a web
// framework) also records its string and code-reference arguments as references, and each
// inline anonymous sub handed to it, when the call carries a route, as a synthesized handler.
//
// The linked grammar has one plain-call kind for calls with arguments (with or without
// brackets) besides the bareword call, and writes a method chain `$a->b->c(...)` as one
// invocation node holding each method name and argument list in turn; the chain is read
// link by link, outermost call first, as if every link were its own invocation whose
// invocant is the text before its arrow.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "lang/plugins/script_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_perl(void);

namespace qov {
namespace {

enum class PerlKind : std::uint8_t {
  Other,
  FunctionDefinition,
  PackageStatement,
  PackageName,
  CallExpression,
  CallExpressionWithBareword,
  MethodInvocation,
  ArrowOperator,
  Identifier,
  UseNoStatement,
  RequireStatement,
  ParenthesizedArgument,
  Arguments,
  FatComma,
  ScalarVariable,
  UnaryExpression,
  ToReference,
};

enum class PerlField : std::uint8_t { Name, FunctionName, PackageName, Object, ObjectReturnValue, Args };
using PerlGrammar = GrammarTable<PerlKind, PerlField>;

constexpr GrammarName<PerlKind> kPerlKinds[] = {
    {PerlKind::FunctionDefinition, "function_definition"},
    {PerlKind::PackageStatement, "package_statement"},
    {PerlKind::PackageName, "package_name"},
    // The grammar's one kind for calls with arguments, parenthesized or spaced.
    {PerlKind::CallExpression, "call_expression"},
    {PerlKind::CallExpressionWithBareword, "call_expression_with_bareword"},
    {PerlKind::MethodInvocation, "method_invocation"},
    {PerlKind::ArrowOperator, "arrow_operator"},
    {PerlKind::Identifier, "identifier"},
    {PerlKind::UseNoStatement, "use_no_statement"},
    {PerlKind::RequireStatement, "require_statement"},
    {PerlKind::ParenthesizedArgument, "parenthesized_argument"},
    {PerlKind::Arguments, "arguments"},
    {PerlKind::FatComma, "fat_comma"},
    {PerlKind::ScalarVariable, "scalar_variable"},
    {PerlKind::UnaryExpression, "unary_expression"},
    {PerlKind::ToReference, "to_reference"},
};
static_assert(names_in_order<PerlKind>(kPerlKinds, 1));

constexpr GrammarName<PerlField> kPerlFields[] = {
    {PerlField::Name, "name"},
    {PerlField::FunctionName, "function_name"},
    {PerlField::PackageName, "package_name"},
    {PerlField::Object, "object"},
    {PerlField::ObjectReturnValue, "object_return_value"},
    {PerlField::Args, "args"},
};
static_assert(names_in_order<PerlField>(kPerlFields, 0));

const PerlGrammar& perl_grammar() {
  static const PerlGrammar grammar(tree_sitter_perl(), kPerlKinds, kPerlFields);
  return grammar;
}

// Every character is a letter or digit (ASCII or Unicode) or one of `extra`; false for a
// text that is not valid UTF-8.
bool all_word_chars(std::string_view text, std::string_view extra) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::int32_t cp = decode_utf8(text, pos);
    if (cp < 0) return false;
    if (cp < 0x80 && extra.find(static_cast<char>(cp)) != std::string_view::npos) continue;
    if (!is_alphanumeric(cp)) return false;
  }
  return true;
}

// An invocant short and plain enough to name the registrar together with the method.
bool is_simple_receiver(std::string_view text) {
  return !text.empty() && text.size() <= 64 && all_word_chars(text, "$:_");
}

// A handler name worth a reference: two bytes at least, a word that starts with a letter or "_".
bool is_reference_name(std::string_view name) {
  return name.size() >= 2 && is_identifier_start(name) && all_word_chars(name, "_");
}

// The part after the last "::"; the whole text without one.
std::string_view module_alias(std::string_view target) {
  const std::size_t at = target.rfind("::");
  return at == std::string_view::npos ? target : target.substr(at + 2);
}

// `text` without every ' and " at either end.
std::string_view strip_perl_quotes(std::string_view text) {
  while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
  return text;
}

// The linked grammar lets a sub's node run on over the blank space after its closing brace,
// up to the next line: the callable ends where its text does.
ExtractedCallable perl_callable(TSNode node, std::string_view source, std::string_view name, std::string qualified,
                                ExtractedCallableKind kind) {
  ExtractedCallable c = script_callable(node, source, name, std::move(qualified), kind);
  std::uint32_t lines_dropped = 0;
  while (c.end_byte > c.start_byte) {
    const char last = source[c.end_byte - 1];
    if (last != ' ' && last != '\t' && last != '\n' && last != '\r' && last != '\f') break;
    if (last == '\n') ++lines_dropped;
    --c.end_byte;
  }
  c.end_line -= std::min(lines_dropped, c.end_line - c.start_line);
  return c;
}

// One method call of an invocation node: its name, its argument list (null when it has
// none) and the arrow before the name.
struct ChainLink {
  TSNode name;
  TSNode args;
  TSNode arrow;
};

struct PerlVisitor {
  const PerlGrammar& g;
  const ExtractContext& context;
  std::string_view source;
  FileExtraction* out;
  std::vector<std::string> scope;  // the package in force: no entry before the first one

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  // The source between two byte offsets; empty when not valid UTF-8.
  std::string_view slice(std::uint32_t from, std::uint32_t to) const {
    const std::string_view s = source.substr(from, to - from);
    return is_valid_utf8(s) ? s : std::string_view{};
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case PerlKind::FunctionDefinition: {
        const std::string_view name = text(g.field(node, PerlField::Name));
        if (!name.empty()) record_sub(node, name);
        break;
      }
      case PerlKind::PackageStatement:
        for_each_child(node, [&](TSNode child) {
          if (!g.is(child, PerlKind::PackageName)) return false;
          const std::string_view name = text(child);
          if (!name.empty()) scope.assign(1, std::string(name));
          return true;
        });
        break;
      case PerlKind::CallExpression:
      case PerlKind::CallExpressionWithBareword: visit_plain_call(node); break;
      case PerlKind::MethodInvocation: visit_invocation(node); break;
      case PerlKind::UseNoStatement:
      case PerlKind::RequireStatement: visit_import(node); break;
      default: break;
    }
    return Descend::Children;
  }

  void record_sub(TSNode node, std::string_view name) {
    out->callables.push_back(
        perl_callable(node, source, name, colon_qualified_name(scope, name), ExtractedCallableKind::FreeFunction));
  }

  // The callee as written: the package qualifier when there is one, through the sub's name
  // (`Foo::bar`, `baz`); the first child's text for a call without a name field.
  std::string_view plain_callee(TSNode node) const {
    const TSNode name = g.field(node, PerlField::FunctionName);
    if (ts_node_is_null(name)) return ts_node_child_count(node) == 0 ? std::string_view{} : text(ts_node_child(node, 0));
    const TSNode package = g.field(node, PerlField::PackageName);
    const std::uint32_t from = ts_node_is_null(package) ? ts_node_start_byte(name) : ts_node_start_byte(package);
    return slice(from, ts_node_end_byte(name));
  }

  void visit_plain_call(TSNode node) {
    const std::string_view callee = plain_callee(node);
    if (callee.empty()) return;
    out->calls.push_back(script_call(node, callee, ""));
    registrar_capture(g.field(node, PerlField::Args), callee, {});
  }

  std::vector<ChainLink> chain_links(TSNode node) const {
    std::vector<ChainLink> links;
    TSNode arrow{};
    for_each_child(node, [&](TSNode child) {
      switch (g.kind(child)) {
        case PerlKind::ArrowOperator: arrow = child; break;
        case PerlKind::Identifier:
          if (!ts_node_is_null(arrow)) links.push_back({child, TSNode{}, arrow});
          arrow = TSNode{};
          break;
        case PerlKind::ParenthesizedArgument:
        case PerlKind::Arguments:
          if (!links.empty() && ts_node_is_null(links.back().args)) links.back().args = child;
          break;
        default: break;
      }
      return false;
    });
    return links;
  }

  // The invocant of link `i`: the invocation's own object for the first link (a class name
  // is not read), the text before the link's arrow for the later ones.
  std::string_view link_receiver(TSNode node, const std::vector<ChainLink>& links, std::size_t i) const {
    if (i == 0) {
      const TSNode returned = g.field(node, PerlField::ObjectReturnValue);
      return text(ts_node_is_null(returned) ? g.field(node, PerlField::Object) : returned);
    }
    return trim_white_space(slice(ts_node_start_byte(node), ts_node_start_byte(links[i].arrow)));
  }

  // The argument lists of the (at most two) invocations that link `i` is called on, nearest
  // first; an invocation without arguments still counts as a level.
  std::vector<TSNode> receiver_argument_lists(TSNode node, const std::vector<ChainLink>& links, std::size_t i) const {
    std::vector<TSNode> lists;
    for (std::size_t k = i; k > 0 && lists.size() < 2; --k) lists.push_back(links[k - 1].args);
    TSNode inner = g.field(node, PerlField::ObjectReturnValue);
    while (lists.size() < 2 && g.is(inner, PerlKind::MethodInvocation)) {
      const std::vector<ChainLink> inner_links = chain_links(inner);
      for (std::size_t k = inner_links.size(); k > 0 && lists.size() < 2; --k) lists.push_back(inner_links[k - 1].args);
      if (inner_links.empty()) lists.push_back(TSNode{});
      inner = g.field(inner, PerlField::ObjectReturnValue);
    }
    return lists;
  }

  void visit_invocation(TSNode node) {
    const std::vector<ChainLink> links = chain_links(node);
    // Outermost call first, as a walk over nested invocations would meet them.
    for (std::size_t i = links.size(); i-- > 0;) {
      const std::string_view method = text(links[i].name);
      if (method.empty()) continue;
      const std::string_view receiver = link_receiver(node, links, i);
      out->calls.push_back(script_call(node, method, receiver));
      std::string registrar = std::string(method);
      if (is_simple_receiver(receiver)) registrar = std::string(receiver) + "." + std::string(method);
      registrar_capture(links[i].args, registrar, receiver_argument_lists(node, links, i));
    }
  }

  // A string literal's content (quotes and prefix removed), none for any other node.
  std::optional<std::string> string_argument_text(TSNode node) const {
    if (!std::string_view(ts_node_type(node)).starts_with("string_")) return std::nullopt;
    std::string content = strip_quote_chars(text(node));
    if (content.empty()) return std::nullopt;
    return content;
  }

  // The argument list of a call's argument node: a parenthesized list's inner list.
  TSNode argument_list(TSNode args) const {
    if (!g.is(args, PerlKind::ParenthesizedArgument)) return args;
    TSNode inner = args;
    for_each_named_child(args, [&](TSNode child) {
      if (!g.is(child, PerlKind::Arguments)) return false;
      inner = child;
      return true;
    });
    return inner;
  }

  std::optional<std::string> first_string_argument(TSNode list) const {
    std::optional<std::string> found;
    for_each_named_child(list, [&](TSNode child) {
      found = string_argument_text(child);
      return found.has_value();
    });
    return found;
  }

  // The references and inline handlers of a registrar call named `callee`. `args` is the
  // call's argument node (null: none); `outer_lists` the argument lists of the invocations
  // it is called on.
  void registrar_capture(TSNode args, std::string_view callee, const std::vector<TSNode>& outer_lists) {
    if (!name_set_contains(context, callee_last_segment(callee))) return;
    if (ts_node_is_null(args)) return;
    const std::vector<TSNode> arguments = named_children_of(argument_list(args));
    if (arguments.empty()) return;

    std::string route = first_string_argument(argument_list(args)).value_or("");
    for (std::size_t level = 0; route.empty() && level < outer_lists.size(); ++level) {
      if (!ts_node_is_null(outer_lists[level])) {
        route = first_string_argument(argument_list(outer_lists[level])).value_or("");
      }
    }

    const auto reference = [&](std::string_view marker, std::string name, TSNode at) {
      out->calls.push_back(make_reference(marker, std::move(name), callee, route, ts_node_start_point(at).row + 1,
                                          ts_node_start_byte(at)));
    };
    bool route_seen = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const TSNode arg = arguments[i];
      if (std::optional<std::string> content = string_argument_text(arg)) {
        if (*content == route && !route_seen && arguments.size() > 1) {
          route_seen = true;
        } else {
          reference(kStringRefMarker, std::move(*content), arg);
        }
        continue;
      }
      bool qualifies = false;
      switch (g.kind(arg)) {
        case PerlKind::Identifier:
        case PerlKind::CallExpressionWithBareword:
          // A bare word before "=>" is a hash key, never a handler.
          qualifies = i + 1 >= arguments.size() || !g.is(arguments[i + 1], PerlKind::FatComma);
          break;
        case PerlKind::ScalarVariable: qualifies = true; break;
        case PerlKind::UnaryExpression:
          qualifies = g.is(ts_node_named_child(arg, 0), PerlKind::ToReference);
          break;
        default: break;
      }
      if (!qualifies) continue;
      std::string_view name = callee_last_segment(text(arg));
      while (!name.empty() && std::string_view("$&*@\\").find(name.front()) != std::string_view::npos) {
        name.remove_prefix(1);
      }
      name = trim_white_space(name);
      if (is_reference_name(name)) reference(kValueRefMarker, std::string(name), arg);
    }

    if (route.empty()) return;  // a handler without a route has nothing to bind it to
    for (const TSNode arg : arguments) {
      if (!is_inline_function_kind(arg)) continue;
      const std::string name = "handler_at_" + std::to_string(ts_node_start_point(arg).row + 1);
      ExtractedCallable handler =
          perl_callable(arg, source, name, colon_qualified_name(scope, name), ExtractedCallableKind::NamedClosure);
      handler.attributes = {"synthetic"};
      out->callables.push_back(std::move(handler));
      reference(kValueRefMarker, name, arg);
    }
  }

  void visit_import(TSNode node) {
    const std::string_view kind = text(node).starts_with("use") ? "use" : "require";
    for_each_child(node, [&](TSNode child) {
      if (!g.is(child, PerlKind::PackageName)) return false;
      const std::string_view target = strip_perl_quotes(text(child));
      if (target.empty() || target.starts_with("strict") || target.starts_with("warnings")) return false;
      out->imports.push_back(script_import(node, kind, target, module_alias(target)));
      return false;
    });
  }
};

}  // namespace

std::vector<std::string> perl_grammar_gaps(const TSLanguage* language) {
  return PerlGrammar(language, kPerlKinds, kPerlFields).gaps();
}

namespace {

bool is_perl_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '\'';
}

bool is_name_start_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_prototype_byte(char c) {
  return c == '$' || c == '@' || c == '%' || c == '&' || c == ';' || c == '\\' || c == '*' || c == '+' || c == '[' ||
         c == ']' || c == ' ';
}

// Whether the word `word` stands at `at` as a whole word.
bool word_at(std::string_view source, std::size_t at, std::string_view word) {
  if (source.substr(at, word.size()) != word) return false;
  if (at > 0 && is_perl_name_byte(source[at - 1])) return false;
  const std::size_t after = at + word.size();
  return after >= source.size() || !is_perl_name_byte(source[after]);
}

// The last byte before `at` that is no blank, with its position; none at the file's start.
std::optional<std::size_t> previous_solid(std::string_view source, std::size_t at) {
  while (at > 0) {
    --at;
    if (!is_blank_byte(source[at])) return at;
  }
  return std::nullopt;
}

// Whether a statement may start at `at`: the file's start, or after `;`, `{` or `}`.
bool at_statement_start(std::string_view source, std::size_t at) {
  const std::optional<std::size_t> before = previous_solid(source, at);
  return !before || source[*before] == ';' || source[*before] == '{' || source[*before] == '}';
}

// Whether `at` is the first non-blank byte of its line.
bool first_on_line(std::string_view source, std::size_t at) {
  while (at > 0 && (source[at - 1] == ' ' || source[at - 1] == '\t')) --at;
  return at == 0 || source[at - 1] == '\n';
}

// Whether the word ending just before `end` (blanks skipped) is one of `words`.
bool previous_word_is(std::string_view source, std::size_t end, std::initializer_list<std::string_view> words) {
  const std::optional<std::size_t> last = previous_solid(source, end);
  if (!last || !is_perl_name_byte(source[*last])) return false;
  std::size_t start = *last + 1;
  while (start > 0 && is_perl_name_byte(source[start - 1])) --start;
  const std::string_view word = source.substr(start, *last + 1 - start);
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The prototype of a sub header starting at `at` ("sub", blanks, an optional name, blanks,
// "(", prototype characters, ")", blanks, "{" or ";"): the positions of its parentheses and
// whether the sub is named; none when the text there is not one.
struct Prototype {
  std::size_t open;
  std::size_t close;
  bool named;
};
std::optional<Prototype> sub_prototype(std::string_view source, std::size_t at) {
  if (!word_at(source, at, "sub")) return std::nullopt;
  if (at > 0 && std::string_view("$@%&>").find(source[at - 1]) != std::string_view::npos) return std::nullopt;
  std::size_t i = at + 3;
  while (i < source.size() && is_blank_byte(source[i])) ++i;
  const std::size_t name = i;
  while (i < source.size() && is_perl_name_byte(source[i])) ++i;
  const bool named = i > name;
  while (i < source.size() && is_blank_byte(source[i])) ++i;
  if (i >= source.size() || source[i] != '(') return std::nullopt;
  const std::size_t open = i++;
  while (i < source.size() && is_prototype_byte(source[i])) ++i;
  if (i >= source.size() || source[i] != ')') return std::nullopt;
  const std::size_t close = i++;
  while (i < source.size() && is_blank_byte(source[i])) ++i;
  if (i >= source.size() || (source[i] != '{' && source[i] != ';')) return std::nullopt;
  return Prototype{open, close, named};
}

// Rewrites, each keeping every byte's place and every line break, the Perl that the grammar
// rejects though the language takes it, into Perl that reads the same to a call graph.
class PerlRewrite {
 public:
  explicit PerlRewrite(std::string_view source) : source_(source) {}

  std::optional<std::string> run() {
    for (std::size_t at = 0; at < source_.size(); ++at) {
      const char c = source_[at];
      if (c == 's') prototype(at);
      else if (c == 'r') top_level_return(at), require_version(at);
      else if (c == 'g') goto_sub(at);
      else if (c == '&') ampersand_call(at);
      else if (c == '*') glob_assignment(at);
      else if (c == '_') package_receiver(at);
    }
    return std::move(out_);
  }

 private:
  void put(std::size_t at, std::string_view text) {
    if (!out_) out_.emplace(source_);
    out_->replace(at, text.size(), text);
  }

  // A prototype: the grammar lexes `$)` as the variable `$)` and rejects blanks inside, so a
  // named sub's prototype is read as stars, as many as it has characters; an anonymous sub
  // takes no prototype at all, so there it is blanked.
  void prototype(std::size_t at) {
    const std::optional<Prototype> p = sub_prototype(source_, at);
    if (!p || p->close == p->open + 1) {
      if (p && !p->named) put(p->open, "  ");
      return;
    }
    for (std::size_t i = p->open + 1; i < p->close; ++i) put(i, p->named ? "*" : " ");
    if (!p->named) put(p->open, " "), put(p->close, " ");
  }

  // `return EXPR` at a line's start outside any sub (a file that `do` loads ends so): the
  // grammar takes `return` only inside a sub; `my $_=EXPR` keeps the expression.
  void top_level_return(std::size_t at) {
    if (!word_at(source_, at, "return") || (at > 0 && source_[at - 1] != '\n')) return;
    std::size_t next = at + 6;
    if (next >= source_.size() || (source_[next] != ' ' && source_[next] != '\t')) return;
    while (next < source_.size() && (source_[next] == ' ' || source_[next] == '\t')) ++next;
    if (next >= source_.size() || source_[next] == ';' || source_[next] == '\n' || word_at(source_, next, "if") ||
        word_at(source_, next, "unless"))
      return;
    put(at, "my $_=");
  }

  // `require VERSION`: the grammar takes a version after `use` only.
  void require_version(std::size_t at) {
    if (!word_at(source_, at, "require")) return;
    std::size_t next = at + 7;
    while (next < source_.size() && (source_[next] == ' ' || source_[next] == '\t')) ++next;
    if (next == at + 7 || next >= source_.size()) return;
    const bool digit = source_[next] >= '0' && source_[next] <= '9';
    const bool v_string = source_[next] == 'v' && next + 1 < source_.size() && source_[next + 1] >= '0' &&
                          source_[next + 1] <= '9';
    if (digit || v_string) put(at, "use    ");
  }

  // `goto &name` (a tail call), `goto &$code` and `goto &{...}`: the grammar takes no `&` there.
  void goto_sub(std::size_t at) {
    if (!word_at(source_, at, "goto")) return;
    std::size_t next = at + 4;
    while (next < source_.size() && (source_[next] == ' ' || source_[next] == '\t')) ++next;
    if (next + 1 < source_.size() && source_[next] == '&' &&
        (is_name_start_byte(source_[next + 1]) || source_[next + 1] == '$' || source_[next + 1] == '{'))
      put(next, " ");
  }

  // `&name(...)` and `&name;` where an expression starts: the grammar reads no `&` call; the
  // name is called all the same. `\&name`, `defined &name`, `&&` and a binary `&` are left.
  void ampersand_call(std::size_t at) {
    if (at + 1 >= source_.size() || !is_name_start_byte(source_[at + 1])) return;
    if (at > 0 && (source_[at - 1] == '\\' || source_[at - 1] == '&')) return;
    const std::optional<std::size_t> before = previous_solid(source_, at);
    const bool opens = !before || std::string_view("(,=;{?:!").find(source_[*before]) != std::string_view::npos;
    if (opens || previous_word_is(source_, at, {"return", "and", "or", "not", "if", "unless", "while", "until"}))
      put(at, " ");
  }

  // A glob assignment (`*name = \&other;`, `*$name = sub {...}`, `*{"..."} = ...`) at a
  // statement's start or after `local`, and a glob as a value (`= *STDOUT{IO}`, `(*STDERR)`):
  // the grammar takes no glob there; a scalar keeps the code reference or the sub.
  void glob_assignment(std::size_t at) {
    if (at + 1 >= source_.size()) return;
    const char next = source_[at + 1];
    if (!is_name_start_byte(next) && next != '$' && next != '{') return;
    const std::optional<std::size_t> before = previous_solid(source_, at);
    const bool start = !before || std::string_view(";{=(,").find(source_[*before]) != std::string_view::npos ||
                       first_on_line(source_, at);
    if (start || previous_word_is(source_, at, {"local"})) put(at, "$");
  }

  // `__PACKAGE__->method(...)` starting a statement: the grammar does not take the token
  // there; a class name of the same length reads the same.
  void package_receiver(std::size_t at) {
    static constexpr std::string_view kToken = "__PACKAGE__";
    if (!word_at(source_, at, kToken) || !at_statement_start(source_, at)) return;
    put(at, "__PACKAGEX_");
  }

  std::string_view source_;
  std::optional<std::string> out_;
};

}  // namespace

std::optional<std::string> perl_text_to_parse(std::string_view source, std::string_view /*path*/) {
  return PerlRewrite(source).run();
}

FileExtraction perl_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  return extract_by_walk("perl", file, path, tree, [&](FileExtraction& out) {
    return PerlVisitor{perl_grammar().checked(), ctx, source, &out, {}};
  });
}

}  // namespace qov
