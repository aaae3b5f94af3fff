/*
 * Turns structured documents into input for the extractor. A notebook's JSON is reduced to one
 * Python text before any parsing by grammar. An OpenAPI or AsyncAPI tree is searched for the
 * sections listed in a table; entries there become callables, and a separate walk over the whole
 * tree turns references into call sites. Both document kinds share one extract routine and differ
 * in table and in whether HTTP operations are read. The YAML helpers return copied key text next
 * to tree nodes, so the tree and the source must outlive their use.
 */
#include "lang/plugins/structured.hpp"
#include "lang/plugins/extractors.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

// ---- Notebooks ----


// The cell's lines joined again with single line feeds, every magic, shell escape and
// help request emptied in place.
std::string clean_cell_source(std::string_view source) {
  std::string joined;
  joined.reserve(source.size());
  std::size_t pos = 0;
  bool first = true;
  while (pos < source.size()) {
    const std::size_t nl = source.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? source.substr(pos) : source.substr(pos, nl - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first) joined.push_back('\n');
    first = false;
    const std::string_view body = trim_start_white_space(line);
    // Leading white space is ignored in this test, so an indented "  !ls" is emptied as well. A %
    // later in a line is ordinary Python and stays.
    const bool blank = !body.empty() && (body.front() == '%' || body.front() == '!' || body.front() == '?');
    if (!blank) joined.append(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return joined;
}

bool only_white_space(std::string_view text) { return trim_start_white_space(text).empty(); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `token` is a number by the JSON grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view token) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  // Moves `i` over a run of digits and tells whether there was at least one, which is what rejects
  // "-", "1." and "1e".
  auto digits = [&] {
    const std::size_t from = i;
    while (i < n && is_digit(token[i])) ++i;
    return i > from;
  };
  if (i < n && token[i] == '-') ++i;
  // A leading zero must be the whole integer part: for "01" the scan stops at index 1 of 2, and
  // the final test of `i` against `n` fails.
  if (i < n && token[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < n && token[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

// The JSON reader refuses numbers outside the 64-bit ranges (huge integers, 1e400) that
// the JSON grammar allows. Notebook conversion never reads a number, so every well-formed
// number outside strings is overwritten by a 0 of the same width; malformed numbers stay
// as they are and still fail the parse.
std::string zero_json_numbers(std::string_view json) {
  std::string out(json);
  std::size_t i = 0;
  const std::size_t n = out.size();
  while (i < n) {
    const char c = out[i];
    if (c == '"') {
      // An escaped character is stepped over together with its backslash, so the quote in \" does
      // not end the string. In an unterminated string `i` runs past `n`, which ends the outer
      // loop.
      for (++i; i < n && out[i] != '"'; ++i) {
        if (out[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || is_digit(c)) {
      // Takes the longest run of characters a number could contain and judges it as one token, so
      // "1-2" is rejected whole and not split into two valid numbers. The run holds at least the
      // character at `i`, so the scan moves on each time.
      std::size_t end = i;
      while (end < n && (is_digit(out[end]) || out[end] == '-' || out[end] == '+' || out[end] == '.' ||
                         out[end] == 'e' || out[end] == 'E')) {
        ++end;
      }
      if (is_json_number(std::string_view(out).substr(i, end - i))) {
        // Padding with spaces keeps the length, and white space is allowed after a JSON value:
        // 1e400 becomes a 0 and four spaces.
        out[i] = '0';
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(i) + 1, out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
      }
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

// ---- YAML ----

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

// The grammar puts these nodes around a value, and a tag or an anchor sits in them beside it.
bool is_wrapper(std::string_view kind) { return kind == "block_node" || kind == "flow_node"; }

bool is_mapping(std::string_view kind) { return kind == "flow_mapping" || kind == "block_mapping"; }

bool is_pair(std::string_view kind) { return kind == "flow_pair" || kind == "block_mapping_pair"; }

// Turns the null node that tree-sitter gives for an absent field into an empty optional, so
// callers can't read a missing child by mistake.
std::optional<TSNode> field_child(TSNode node, std::string_view field) {
  const TSNode child = ts_node_child_by_field_name(node, field.data(), static_cast<std::uint32_t>(field.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return child;
}

constexpr std::string_view kRefKey = "$ref";

// Where a group of named definitions lives and the word that starts their signatures. Only the
// first `key_count` keys belong to the path; the rest of the array is filler.
struct DocumentSection {
  std::array<std::string_view, 2> keys;
  std::size_t key_count;
  std::string_view prefix;
};

// "definitions" is the top-level place where Swagger 2.0 keeps its schemas, so it shares the
// prefix of components/schemas.
constexpr DocumentSection kOpenApiSections[] = {
    {{"components", "schemas"}, 2, "schema"},
    {{"components", "parameters"}, 2, "parameter"},
    {{"components", "requestBodies"}, 2, "requestBody"},
    {{"components", "responses"}, 2, "response"},
    {{"components", "headers"}, 2, "header"},
    {{"definitions", ""}, 1, "schema"},
};

constexpr DocumentSection kAsyncApiSections[] = {
    {{"components", "schemas"}, 2, "schema"},
    {{"components", "messages"}, 2, "message"},
    {{"components", "parameters"}, 2, "parameter"},
    {{"channels", ""}, 1, "channel"},
    {{"operations", ""}, 1, "operation"},
};

// Lower case, as these keys are written in a path item, and compared exactly. Other keys there,
// such as "parameters" or "summary", are thereby not taken for operations.
constexpr std::string_view kRequestMethods[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};

bool is_request_method(std::string_view key) {
  for (std::string_view method : kRequestMethods) {
    if (key == method) return true;
  }
  return false;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Callables come out in table order, not in document order, since the document is searched once
// for each section.
void emit_sections(TSNode content, std::span<const DocumentSection> sections, std::string_view source,
                   FileExtraction& out) {
  for (const DocumentSection& section : sections) {
    emit_document_section(content, std::span(section.keys.data(), section.key_count), section.prefix, source, out);
  }
}

// Walks paths, then each path's methods. An operation is named by its operationId, or else by
// method and path: `get` under /pets without an id gives the name "GET /pets" and the signature
// "operation GET /pets".
void emit_openapi_operations(TSNode content, std::string_view source, FileExtraction& out) {
  constexpr std::string_view kPaths[] = {"paths"};
  const std::optional<TSNode> paths = yaml_lookup_path(content, kPaths, source);
  if (!paths) return;
  for (const auto& [path_key, item] : yaml_mapping_entries(*paths, source)) {
    for (const auto& [method, operation] : yaml_mapping_entries(item, source)) {
      if (!is_request_method(method)) continue;
      std::string name;
      for (const auto& [key, value] : yaml_mapping_entries(operation, source)) {
        if (key != "operationId") continue;
        name = yaml_scalar_text(value, source);
        // The first operationId decides, even if its text is empty; the fallback name then
        // applies.
        break;
      }
      if (name.empty()) name = ascii_upper(method) + " " + path_key;
      std::string signature = "operation " + name;
      push_document_callable(out, name, name, operation, std::move(signature));
    }
  }
}

FileExtraction document_extract(std::string_view language, std::span<const DocumentSection> sections,
                                bool with_operations, FileId file, std::string_view path, const TSTree* tree,
                                std::string_view source) {
  // The record is made before any test, so a file without a tree or without content still gives a
  // valid extraction with no facts.
  FileExtraction out = new_file_extraction(std::string(path), std::string(language), file);
  if (tree == nullptr) return out;
  const TSNode root = ts_tree_root_node(tree);
  const std::optional<TSNode> content = yaml_document_content(root);
  if (!content) return out;
  emit_sections(*content, sections, source, out);
  if (with_operations) emit_openapi_operations(*content, source, out);
  // Starts at the root, not at `content`, so references in later documents of the stream count
  // too, while sections and operations are read from the first document only.
  collect_document_refs(root, source, out);
  return out;
}

}  // namespace

std::optional<std::string> notebook_to_python(std::string_view bytes) {
  // The reader needs padding after the input; its depth limit keeps nesting bounded.
  simdjson::dom::parser parser;
  simdjson::padded_string padded(bytes.data(), bytes.size());
  simdjson::dom::element root;
  simdjson::error_code parsed = parser.parse(padded).get(root);
  // Only a number error earns a second try. The rewritten copy is therefore made just for
  // notebooks that need it, and any other error ends the conversion.
  if (parsed == simdjson::NUMBER_ERROR) {
    padded = simdjson::padded_string(zero_json_numbers(bytes));
    parsed = parser.parse(padded).get(root);
  }
  if (parsed != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::object top;
  if (root.get_object().get(top) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::array cells;
  // A missing key and a value of the wrong type both surface here as an error, since simdjson
  // carries the failed lookup through the chained calls.
  if (top["cells"].get_array().get(cells) != simdjson::SUCCESS) return std::nullopt;

  std::string out;
  // A malformed cell is skipped and the rest are still converted; only a fault in the outer
  // structure gives no result.
  for (simdjson::dom::element cell : cells) {
    simdjson::dom::object cell_object;
    if (cell.get_object().get(cell_object) != simdjson::SUCCESS) continue;
    std::string_view cell_type;
    if (cell_object["cell_type"].get_string().get(cell_type) != simdjson::SUCCESS || cell_type != "code") continue;
    simdjson::dom::element source;
    if (cell_object["source"].get(source) != simdjson::SUCCESS) continue;

    std::string text;
    std::string_view whole;
    simdjson::dom::array pieces;
    // The notebook format allows the source as one string or as a list of strings. List pieces
    // carry their own line breaks, so they are joined with nothing between them.
    if (source.get_string().get(whole) == simdjson::SUCCESS) {
      text = std::string(whole);
    } else if (source.get_array().get(pieces) == simdjson::SUCCESS) {
      for (simdjson::dom::element piece : pieces) {
        std::string_view s;
        if (piece.get_string().get(s) == simdjson::SUCCESS) text.append(s);
      }
    } else {
      continue;
    }

    const std::string joined = clean_cell_source(text);
    // A cell holding nothing but magics is all white space by now and adds no lines to the output,
    // not even the separating blank one.
    if (only_white_space(joined)) continue;
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out.append(joined);
    // The first line break ends the cell's last line if it is still open, the second makes the
    // blank line: "x = 1" is stored as "x = 1\n\n".
    if (out.back() != '\n') out.push_back('\n');
    out.push_back('\n');
  }
  return out;
}

bool is_notebook_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in first place marks a hidden file, so a file called just ".ipynb" has no extension.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  const std::string_view ext = name.substr(dot + 1);
  constexpr std::string_view kNotebook = "ipynb";
  // Equal lengths are what make indexing `kNotebook` by the extension's positions valid below.
  if (ext.size() != kNotebook.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kNotebook[i]) return false;
  }
  return true;
}

// Goes down one wrapper at a time to the last named child that is not a tag, an anchor or a
// comment. A wrapper with no such child is returned itself, so callers may still get a wrapper
// kind back.
TSNode yaml_unwrap_node(TSNode node) {
  while (is_wrapper(kind_of(node))) {
    TSNode content{};
    bool found = false;
    const std::uint32_t count = ts_node_named_child_count(node);
    for (std::uint32_t i = 0; i < count; ++i) {
      const TSNode child = ts_node_named_child(node, i);
      const std::string_view kind = kind_of(child);
      if (kind == "tag" || kind == "anchor" || kind == "comment") continue;
      content = child;
      found = true;
    }
    if (!found) break;
    node = content;
  }
  return node;
}

std::string yaml_scalar_text(TSNode node, std::string_view source) {
  // Unwrapping comes first, because a wrapper's text would include the tag or anchor in front of
  // the scalar.
  std::string_view text = trim_white_space(node_text(yaml_unwrap_node(node), source));
  // The length test keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (text.size() >= 2 && ((text.front() == '\'' && text.back() == '\'') || (text.front() == '"' && text.back() == '"'))) {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}

std::vector<std::pair<std::string, TSNode>> yaml_mapping_entries(TSNode node, std::string_view source) {
  std::vector<std::pair<std::string, TSNode>> entries;
  node = yaml_unwrap_node(node);
  if (!is_mapping(kind_of(node))) return entries;
  const std::uint32_t count = ts_node_named_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode pair = ts_node_named_child(node, i);
    if (!is_pair(kind_of(pair))) continue;
    const std::optional<TSNode> key = field_child(pair, "key");
    const std::optional<TSNode> value = field_child(pair, "value");
    // A pair without a value, such as a bare `key:`, is left out. Duplicate keys are all kept, so
    // callers that stop at the first match use the earliest.
    if (!key || !value) continue;
    entries.emplace_back(yaml_scalar_text(*key, source), *value);
  }
  return entries;
}

// Each key is looked up in the value the previous one gave, so {"components", "schemas"} goes down
// two mappings. One missing key, or a value that is no mapping, ends the search with no result.
std::optional<TSNode> yaml_lookup_path(TSNode node, std::span<const std::string_view> keys, std::string_view source) {
  for (std::string_view wanted : keys) {
    bool found = false;
    for (const auto& [key, value] : yaml_mapping_entries(node, source)) {
      if (key == wanted) {
        node = value;
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return node;
}

std::optional<TSNode> yaml_document_content(TSNode root) {
  const std::uint32_t count = ts_node_named_child_count(root);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode document = ts_node_named_child(root, i);
    if (kind_of(document) != "document") continue;
    const std::uint32_t inner = ts_node_named_child_count(document);
    for (std::uint32_t k = 0; k < inner; ++k) {
      const TSNode child = ts_node_named_child(document, k);
      if (kind_of(child) != "comment") return child;
    }
    // An empty first document ends the search; later documents are not tried in its place.
    return std::nullopt;
  }
  return std::nullopt;
}

// An absent section adds nothing. An entry Pet with the prefix "schema" gets the signature "schema
// Pet", and its span is that of the value, not of the key.
void emit_document_section(TSNode content, std::span<const std::string_view> key_path, std::string_view prefix,
                           std::string_view source, FileExtraction& out) {
  const std::optional<TSNode> section = yaml_lookup_path(content, key_path, source);
  if (!section) return;
  for (const auto& [key, value] : yaml_mapping_entries(*section, source)) {
    std::string signature = std::string(prefix) + " " + key;
    push_document_callable(out, key, key, value, std::move(signature));
  }
}

void push_document_callable(FileExtraction& out, std::string name, std::string qualified_name, TSNode value,
                            std::string signature) {
  // Names come from document keys, which can be empty, for instance when written as a pair of
  // quotes.
  if (name.empty()) return;
  ExtractedCallable callable;
  callable.name = std::move(name);
  callable.qualified_name = std::move(qualified_name);
  callable.signature = std::move(signature);
  set_node_span(callable, value);
  callable.is_definition = 0;
  callable.test_role = std::nullopt;
  callable.vis = Visibility::Unknown;
  callable.kind = ExtractedCallableKind::FreeFunction;
  out.callables.push_back(std::move(callable));
}

void collect_document_refs(TSNode node, std::string_view source, FileExtraction& out) {
  // Every node, named and anonymous, in pre-order.
  for_each_descendant(node, [&](TSNode current) {
    if (is_pair(kind_of(current))) {
      const std::optional<TSNode> key = field_child(current, "key");
      const std::optional<TSNode> value = field_child(current, "value");
      if (key && value && yaml_scalar_text(*key, source) == kRefKey) {
        const std::string target = yaml_scalar_text(*value, source);
        const std::size_t slash = target.rfind('/');
        // "#/components/schemas/Pet" gives "Pet", the name its schema's callable has. A reference
        // without a slash is used whole, and one ending in a slash gives an empty name and no call
        // site.
        const std::string_view last =
            trim_white_space(slash == std::string::npos ? std::string_view(target)
                                                    : std::string_view(target).substr(slash + 1));
        if (!last.empty()) {
          // The unwrapped value places the site at the reference text itself, past any tag or
          // anchor.
          const TSNode at = yaml_unwrap_node(*value);
          out.calls.push_back(call_site_at(at, std::string(last)));
        }
      }
    }
    return false;
  });
}

FileExtraction openapi_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source) {
  return document_extract("openapi", kOpenApiSections, true, file, path, tree, source);
}

FileExtraction asyncapi_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path, const TSTree* tree,
                                std::string_view source) {
  // No operation walk is needed: AsyncAPI operations are named by their keys, and the "operations"
  // row of the table covers them.
  return document_extract("asyncapi", kAsyncApiSections, false, file, path, tree, source);
}

}  // namespace qov
