// Records the C-family plugins share: whole-node callables and include imports.
#include "lang/plugins/c_family.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

// Whether `word` is one of the text's words: maximal runs of letters, digits and '_'.
bool has_word(std::string_view text, std::string_view word) {
  // A word of the text is a piece of it: most heads hold none of the words asked for, and
  // are then not decoded at all.
  if (text.find(word) == std::string_view::npos) return false;
  std::size_t pos = 0;
  std::size_t start = 0;
  while (pos <= text.size()) {
    const std::size_t at = pos;
    const std::int32_t cp = pos < text.size() ? decode_utf8(text, pos) : -1;
    if (at == text.size()) ++pos;
    const bool in_word = cp == '_' || (cp >= 0 && is_alphanumeric(cp));
    if (!in_word) {
      if (text.substr(start, at - start) == word) return true;
      start = pos;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 3> kCudaQualifiers = {"__global__", "__device__", "__host__"};

}  // namespace

void append_head_tags(ExtractedCallable& c, TSNode node, std::string_view source) {
  const std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  const std::size_t end = std::min<std::size_t>(std::max<std::size_t>(ts_node_end_byte(node), start), source.size());
  const std::string_view whole = source.substr(start, end - start);
  const std::size_t head_end = start + std::min(whole.find_first_of(";{"), whole.size());
  const std::string_view head = source.substr(start, head_end - start);
  for (const std::string_view q : kCudaQualifiers) {
    if (has_word(head, q)) c.attributes.emplace_back(q);
  }
  const std::size_t newline = start == 0 ? std::string_view::npos : source.rfind('\n', start - 1);
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  if (has_word(source.substr(line_start, head_end - line_start), "JNIEXPORT")) c.attributes.emplace_back("JNIEXPORT");
}

std::string without_c_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == '"' || ch == '\'') {
      // A literal is copied whole, so a "//" inside it (a URL in a default argument) stays.
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != ch && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
      out.append(text.substr(i, end - i));
      i = end;
    } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
      out += ' ';
    } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      const std::size_t end = text.find('\n', i + 2);
      i = end == std::string_view::npos ? text.size() : end;
      out += ' ';
    } else {
      out += ch;
      ++i;
    }
  }
  return out;
}

ExtractedCallable c_family_callable(TSNode node, std::string_view source, std::string name,
                                    std::string qualified_name, std::uint8_t is_definition,
                                    ExtractedCallableKind kind) {
  ExtractedCallable c = callable_spanning(node, std::move(name), std::move(qualified_name));
  // Comments go before the text is cut and put on one line: a line comment would otherwise
  // swallow the parameters after it, and a bracket or brace inside a comment would move
  // where the header ends.
  const std::string_view whole = node_text(node, source);
  c.signature = whole.find('/') == std::string_view::npos ? signature_text(whole)
                                                          : signature_text(without_c_comments(whole));
  c.is_definition = is_definition;
  c.vis = Visibility::Unknown;
  c.kind = kind;
  return c;
}

namespace {

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

}  // namespace

void end_before_final_line_break(ExtractedCallable& c, std::string_view source) {
  if (c.end_byte <= c.start_byte || c.end_byte > source.size() || source[c.end_byte - 1] != '\n') return;
  --c.end_byte;
  if (c.end_byte > c.start_byte && source[c.end_byte - 1] == '\r') --c.end_byte;
  if (c.end_line > c.start_line) --c.end_line;
}

bool push_c_include(FileExtraction& out, TSNode directive, TSNode path, std::string_view source) {
  if (ts_node_is_null(path)) return false;
  const std::string_view kind = ts_node_type(path);
  std::string_view target;
  std::string_view fact;
  if (kind == "string_literal" || kind == "string_content") {
    target = trim_chars(node_text(path, source), "\"");
    fact = "include";
  } else if (kind == "system_lib_string") {
    target = trim_chars(node_text(path, source), "<>");
    fact = "system-include";
  } else {
    return false;
  }
  if (target.empty()) return false;
  out.imports.push_back(import_at(directive, std::string(fact), std::string(target)));
  return true;
}

}  // namespace qov
