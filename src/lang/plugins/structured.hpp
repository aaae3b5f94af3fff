// Documents rather than source code: Jupyter notebooks (converted into one Python text
// before parsing) and OpenAPI / Swagger / AsyncAPI documents in YAML or JSON, whose named
// definitions become callables and whose "$ref"s become call sites.
//
// Everything here works on one file's bytes or tree, keeps nothing between calls and is
// safe to call from any number of threads. No function recurses over the input: JSON is
// read by a parser with a depth limit and YAML trees are walked iteratively.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "core/ids.hpp"
#include "core/extraction.hpp"

namespace qov {

// The Python text of a notebook: its code cells in order, magics, shell escapes and help
// requests blanked (line numbers kept), each cell followed by a blank line. None when the
// bytes are not a JSON object with a "cells" array (parse error, trailing data, nesting
// deeper than the JSON reader allows). A notebook without code cells gives "".
std::optional<std::string> notebook_to_python(std::string_view bytes);

// Whether the per-file job converts this file as a notebook: its extension is "ipynb" in
// any letter case.
bool is_notebook_path(std::string_view path);

// YAML navigation over nodes of the yaml grammar (JSON documents parse with it too).
// The content node under any number of block_node / flow_node wrappers.
TSNode yaml_unwrap_node(TSNode node);
// The scalar text of a node: unwrapped, trimmed, one pair of matching quotes removed (no
// escapes decoded); "" when the bytes are not valid UTF-8.
std::string yaml_scalar_text(TSNode node, std::string_view source);
// The (key text, value node) pairs of a mapping, in order; empty for any other node. The
// value nodes are not unwrapped.
std::vector<std::pair<std::string, TSNode>> yaml_mapping_entries(TSNode node, std::string_view source);
// The value reached by following `keys` from `node`; `node` itself for no keys.
std::optional<TSNode> yaml_lookup_path(TSNode node, std::span<const std::string_view> keys, std::string_view source);
// The content of the first document of a stream.
std::optional<TSNode> yaml_document_content(TSNode root);

// One callable per entry of the mapping at `key_path`, signed "{prefix} {key}".
void emit_document_section(TSNode content, std::span<const std::string_view> key_path, std::string_view prefix,
                           std::string_view source, FileExtraction& out);
// Appends one document callable spanning `value`; nothing for an empty name.
void push_document_callable(FileExtraction& out, std::string name, std::string qualified_name, TSNode value,
                            std::string signature);
// One call site per "$ref" pair under `node` (the node included), naming the part of the
// reference after its last "/".
void collect_document_refs(TSNode node, std::string_view source, FileExtraction& out);

// The extract operations of the OpenAPI and AsyncAPI plugins are declared with the other
// plugins' in lang/plugins/extractors.hpp.

}  // namespace qov
