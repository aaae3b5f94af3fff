// Parsing one file's bytes with its plugin's grammar, and the two cheap guards the per-file
// job applies around parsing: the longest line (before) and the tree depth (after).
//
// Every worker thread keeps one tree-sitter parser per grammar, created on the thread's
// first parse with that grammar and deleted when the thread ends. Nothing is shared between
// threads except the registry and the source bytes, both read-only, so nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/error.hpp"
#include "lang/plugins.hpp"

namespace qov {

// The grammar ABI versions the runtime loads.
inline constexpr std::uint32_t kMinGrammarAbi = 13;
inline constexpr std::uint32_t kMaxGrammarAbi = 15;

struct TreeDeleter {
  void operator()(TSTree* tree) const noexcept { ts_tree_delete(tree); }
};
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;

struct ParsedTree {
  TreePtr tree;           // never null in a successful result
  double parse_ms = 0.0;  // cache lookup, parser creation and parsing, in milliseconds
};

// Parses `source` with the grammar of the plugin whose id is `plugin_id` (with a `path`,
// the plugin's grammar for that file: `LanguagePlugin::language_for`), on this thread's
// cached parser for that grammar. A source with syntax errors still gives a tree (its root
// reports the error). Fails with "unknown plugin id: {}", "set_language failed: ..." (a
// grammar ABI outside 13..15) or "tree-sitter returned no tree for {}". The caller owns
// the tree. Safe to call from any number of threads; `source` is not copied and must stay
// alive while the tree is used for node texts.
Result<ParsedTree> parse_with_plugin(const PluginRegistry& registry, std::string_view plugin_id,
                                     std::string_view source, std::string_view path = {});

// The error for a grammar ABI version outside the loadable range, none when it is inside.
Status check_grammar_abi(std::uint32_t version);

// The read callback handed to tree-sitter; `payload` points at a std::string_view over the
// source. Returns the rest of the source from `byte` (an empty chunk at or past the end)
// and stores its length in `bytes_read`.
const char* read_source_chunk(void* payload, std::uint32_t byte, TSPoint position, std::uint32_t* bytes_read);

// True when some node of `tree` lies deeper than `limit` (the root at depth 0). One walk
// (lang/tree_walk.hpp) that stops at the first node below the limit. A null tree is not
// too deep.
bool tree_depth_exceeds(const TSTree* tree, unsigned limit);

// The length in bytes of the longest line of `source`, line feeds not counted (carriage
// returns count). An empty source gives 0.
std::size_t longest_line_len(std::string_view source);

// Deletes every cached parser of the calling thread. Runs by itself at thread exit; a
// later parse on the same thread starts a new cache.
void drop_parser_cache();

// How many parsers the calling thread's cache holds.
std::size_t parser_cache_size();

}  // namespace qov
