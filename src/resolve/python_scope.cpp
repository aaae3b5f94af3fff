#include "resolve/python_scope.hpp"

#include "core/byte_scan.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

bool opens(char c) { return c == '(' || c == '[' || c == '{'; }
bool closes(char c) { return c == ')' || c == ']' || c == '}'; }

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether one of the parameters in `params` (the text between the list's delimiters) is
// named `name`: pieces part at commas outside brackets, each cut at "=" or ":" and stripped
// of its leading "*"s.
bool list_binds(std::string_view params, std::string_view name) {
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= params.size(); ++i) {
    const char c = i < params.size() ? params[i] : ',';
    if (opens(c)) ++depth;
    if (closes(c)) --depth;
    if (c != ',' || depth != 0) continue;
    std::string_view piece = trim_white_space(params.substr(start, i - start));
    start = i + 1;
    while (piece.starts_with('*')) piece.remove_prefix(1);
    piece = trim_white_space(piece.substr(0, first_byte_of(piece, "=:")));
    if (piece == name) return true;
  }
  return false;
}

}  // namespace

bool python_signature_binds(std::string_view signature, std::string_view name) {
  if (name.empty() || signature.find(name) == std::string_view::npos) return false;
  signature = trim_white_space(signature);
  std::size_t list = 0;  // where the parameters start
  char stop = ')';       // what ends them at depth 0
  if (signature.starts_with("def ") || signature.starts_with("async ")) {
    list = signature.find('(');
    if (list == std::string_view::npos) return false;
    ++list;
  } else {
    // A named lambda, "name = lambda params: body": its own "lambda" is the first word of
    // that spelling.
    std::size_t at = signature.find("lambda");
    while (at != std::string_view::npos && ((at != 0 && is_word_byte(signature[at - 1])) ||
                                            (at + 6 < signature.size() && is_word_byte(signature[at + 6])))) {
      at = signature.find("lambda", at + 1);
    }
    if (at == std::string_view::npos) return false;
    list = at + 6;
    stop = ':';
  }
  int depth = 0;
  for (std::size_t i = list; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == stop && depth == 0) return list_binds(signature.substr(list, i - list), name);
    if (opens(c)) ++depth;
    if (closes(c)) --depth;
  }
  return list_binds(signature.substr(list), name);
}

bool python_parameter_at(const FileExtraction& file, std::uint32_t byte, std::string_view name) {
  for (const ExtractedCallable& c : file.callables) {
    if (c.start_byte <= byte && byte < c.end_byte && python_signature_binds(c.signature, name)) return true;
  }
  return false;
}

std::unordered_map<std::string_view, std::string> python_import_bindings(const FileExtraction& ex) {
  std::unordered_map<std::string_view, std::string> bound;
  for (const ImportFact& fact : ex.imports) {
    const std::string_view target = trim_white_space(fact.target);
    if (fact.kind == "import") {
      const std::string_view alias = trim_white_space(fact.alias);
      if (!alias.empty()) {
        bound.insert_or_assign(alias, std::string(target));
      } else if (const std::string_view head = target.substr(0, target.find('.')); !head.empty()) {
        bound.insert_or_assign(head, std::string(head));
      }
      continue;
    }
    if (fact.kind != "from-import") continue;
    std::string_view names = fact.alias;
    while (!names.empty()) {
      const std::size_t comma = names.find(',');
      std::string_view item = trim_white_space(names.substr(0, comma));
      while (!item.empty() && (item.front() == '(' || item.back() == ')')) {
        item = trim_white_space(item.front() == '(' ? item.substr(1) : item.substr(0, item.size() - 1));
      }
      std::string_view imported = item;
      std::string_view local = item;
      if (const std::size_t as = item.find(" as "); as != std::string_view::npos) {
        imported = trim_white_space(item.substr(0, as));
        local = trim_white_space(item.substr(as + 4));
      }
      if (!local.empty() && local != "*") bound.insert_or_assign(local, std::string(target) + "." + std::string(imported));
      if (comma == std::string_view::npos) break;
      names.remove_prefix(comma + 1);
    }
  }
  return bound;
}

}  // namespace qov
