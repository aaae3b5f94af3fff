// Parsing one file's bytes with its plugin's grammar, and the two cheap guards the per-file
// job applies around parsing: the longest line (before) and the tree depth (after).
//
// Every worker thread keeps one tree-sitter parser slot per grammar, filled on the
// thread's first parse with that grammar and emptied when the thread ends; the parser in it
// is renewed for every source, so that a parse's work does not depend on the parses
// before it. Nothing is shared between threads except the registry and the source bytes,
// both read-only, so nothing is locked.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// The parse work budget. The work of a parse counts the parse operations the runtime
// reports through its progress callback (once every `kParseWorkPerReport`; one operation is
// one lexed token or one action step of one stack version), the bytes its lexer reads (the
// source is served in chunks of at most `kParseChunkBytes`, so a scanner that reads far
// ahead over and over is counted) and one unit per `kParseAllocatedBytesPerUnit` bytes the
// runtime allocates (error recovery that rebuilds ever larger error nodes makes few
// operations but allocates without end). All three depend only on the grammar and the
// bytes (the parser is new for every source), never on the machine or its load, so a file
// is abandoned on every machine or on none. The progress callback alone would miss two of
// the three: a random 128 KiB Julia file took 31 s in 43,000 operations.
//
// The budget grows with the file, `kParseWorkPerByte` per byte, with a floor of
// `kParseWorkFloor` for small files. Measured with bench/parse_work_survey.cpp on 29,322
// real files (the Python standard library, Go's source tree, Node's npm, the JDK's
// sources, Ruby's and Perl's libraries, /usr/include, the grammars' own sources), the most
// a file above the floor needs is 24 per byte (Python's scanner rereads a block of comment
// lines at every line of it); Perl's generated tables reach 47 per byte but are small (at
// most 0.45 million in all); every other language stays at 8 or less. A budget of 200 per
// byte and 10 million at least leaves 8 times the worst. Random bytes that send a scanner
// or error recovery into a search (a 128 KiB Julia file ran 31 s) are given up within
// about a second.
inline constexpr std::uint64_t kParseWorkPerReport = 100;
// Small, because every chunk served counts whole: the runtime fetches a fresh chunk each
// time a scanner asks for its column (it rereads the line from its start), which layout
// grammars (F#, Scala, Python) do at nearly every token. With 4 KiB chunks each such
// question counted 4 KiB, so work grew with the square of a small file's size and a plain
// F# file of 500 one-line functions (10 KB, 1,600 per byte) was abandoned; with 64-byte
// chunks it needs 38 per byte, C headers 7 at most, Python 22.
inline constexpr std::uint32_t kParseChunkBytes = 64;
inline constexpr std::uint64_t kParseAllocatedBytesPerUnit = 64;
inline constexpr std::uint64_t kParseWorkPerByte = 200;
inline constexpr std::uint64_t kParseWorkFloor = 10'000'000;

// The most memory one parse may hold at once: the runtime's live allocations made on the
// parsing thread, by the allocator's usable size of each block, counted from the parse's
// start (the finished tree included). The work budget bounds what a parse does, not what it
// keeps: a long expression on one line makes the runtime keep gigabytes of stack versions
// in few operations. Like the work, the figure depends on the grammar and the bytes alone.
// The generated parser tables of the grammars linked here (20 to 24 MB of C, the largest
// real files below the size limit at hand) are analysed within it, the whole process
// peaking at 580 to 830 MB; a file that needs more (25 MB of one-line JavaScript
// functions) is given up, so that one file costs less than a gigabyte.
inline constexpr std::uint64_t kParseMemoryLimit = std::uint64_t{640} << 20;

// The memory limit that parses use, and a way to lower it for the whole process (for
// tests and measurements); the setter returns the previous limit.
std::uint64_t parse_memory_limit();
std::uint64_t set_parse_memory_limit(std::uint64_t bytes);


// While one lives on a thread, the parses of that thread are abandoned at their next
// progress report once `*stop` is true (a run asked to stop; the outcome is then thrown
// away). Scopes do not nest; a null `stop` changes nothing.
class ParseStopScope {
 public:
  explicit ParseStopScope(const std::atomic<bool>* stop);
  ~ParseStopScope();
  ParseStopScope(const ParseStopScope&) = delete;
  ParseStopScope& operator=(const ParseStopScope&) = delete;
};

// The budget, in units of work, of a source of `source_bytes` bytes.
std::uint64_t parse_work_budget(std::size_t source_bytes);

// A budget that no parse reaches, for measuring.
inline constexpr std::uint64_t kUnlimitedParseWork = std::numeric_limits<std::uint64_t>::max();

// The parts of a parse's work: parse operations, bytes the lexer read, and bytes the
// runtime allocated (error recovery that rebuilds ever larger error nodes shows here).
struct ParseWork {
  std::uint64_t operations = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_allocated = 0;
  std::uint64_t total() const { return operations + bytes_read + bytes_allocated / kParseAllocatedBytesPerUnit; }
};

// Why a parse was abandoned.
enum class ParseCut : std::uint8_t {
  None,
  WorkBudget,   // its work passed the budget
  MemoryLimit,  // the memory it held passed the limit
  OutOfMemory,  // the allocator had no more memory to give it
};

struct ParsedTree {
  TreePtr tree;            // null exactly when the parse was abandoned (`cut` says why)
  double parse_ms = 0.0;   // cache lookup, parser creation and parsing, in milliseconds
  ParseWork parts;
  std::uint64_t work = 0;  // parts.total()
  std::uint64_t peak_bytes = 0;  // the most memory the parse held at once
  ParseCut cut = ParseCut::None;
  bool abandoned() const { return tree == nullptr; }
};

// Parses `source` with the grammar of the plugin whose id is `plugin_id` (with a `path`,
// the plugin's grammar for that file: `LanguagePlugin::language_for`; the text the plugin
// hands the parser instead, if any: `LanguagePlugin::text_to_parse`), on this thread's
// parser slot for that grammar, within `max_work` units of work (by default the budget of
// the source's size) and the memory limit. A source with syntax errors still gives a tree
// (its root reports the error); a parse that passes the budget or the limit is abandoned
// and gives no tree. Fails with
// "unknown plugin id: {}", "set_language failed: ..." (a grammar ABI outside 13..15) or
// "tree-sitter returned no tree for {}". The caller owns the tree. Safe to call from any
// number of threads; `source` is not copied and must stay alive while the tree is used for
// node texts.
Result<ParsedTree> parse_with_plugin(const PluginRegistry& registry, std::string_view plugin_id,
                                     std::string_view source, std::string_view path = {});
Result<ParsedTree> parse_with_plugin(const PluginRegistry& registry, std::string_view plugin_id,
                                     std::string_view source, std::uint64_t max_work, std::string_view path = {});

// Parses `source` with `parser` (its language already set) within `max_work` units of
// work and `max_memory` bytes (by default the process's memory limit): the parse step of `parse_with_plugin`, for callers that hold their own
// parser (the fuzz driver); its work depends on the source alone when the parser is new.
// An abandoned parse leaves the parser reset for the next one.
// `parse_ms` stays 0. Fails only with "tree-sitter returned no tree" when the runtime
// gives up for another reason (its external scanner failed to start).
Result<ParsedTree> parse_within_budget(TSParser* parser, std::string_view source, std::uint64_t max_work);
Result<ParsedTree> parse_within_budget(TSParser* parser, std::string_view source, std::uint64_t max_work,
                                       std::uint64_t max_memory);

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
