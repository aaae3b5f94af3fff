#include "lang/parser.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/stopwatch.hpp"
#include "lang/tree_walk.hpp"

namespace qov {
namespace {

// One thread's parsers, one per grammar: a few dozen at most, so a short vector searched
// linearly beats a hash map here.
class ParserCache {
 public:
  ParserCache() = default;
  ParserCache(const ParserCache&) = delete;
  ParserCache& operator=(const ParserCache&) = delete;
  ~ParserCache() { clear(); }

  // Takes the cache for exclusive use; parsing never re-enters itself, so a second taker
  // on the same thread is a bug.
  void take() {
    if (taken_) invariant_failed("the parser cache of this thread is already in use");
    taken_ = true;
  }
  void release() { taken_ = false; }

  // The thread's parser for `language`, created and set to it on first use; null when
  // the runtime refuses the grammar.
  TSParser* parser_for(const TSLanguage* language) {
    for (auto& [key, parser] : parsers_) {
      if (key == language) return parser;
    }
    TSParser* parser = ts_parser_new();
    if (!ts_parser_set_language(parser, language)) {
      ts_parser_delete(parser);
      return nullptr;
    }
    parsers_.emplace_back(language, parser);
    return parser;
  }

  void clear() {
    if (taken_) invariant_failed("the parser cache of this thread is dropped while in use");
    for (auto& entry : parsers_) ts_parser_delete(entry.second);
    parsers_.clear();
  }

  std::size_t size() const { return parsers_.size(); }

 private:
  std::vector<std::pair<const TSLanguage*, TSParser*>> parsers_;
  bool taken_ = false;
};

thread_local ParserCache t_parser_cache;

class CacheLease {
 public:
  CacheLease() { t_parser_cache.take(); }
  CacheLease(const CacheLease&) = delete;
  CacheLease& operator=(const CacheLease&) = delete;
  ~CacheLease() { t_parser_cache.release(); }
};

Error abi_error(std::uint32_t version) {
  return Error("Incompatible language version " + std::to_string(version) + ". Expected minimum " +
               std::to_string(kMinGrammarAbi) + ", maximum " + std::to_string(kMaxGrammarAbi))
      .wrap("set_language failed");
}

}  // namespace

Status check_grammar_abi(std::uint32_t version) {
  if (version >= kMinGrammarAbi && version <= kMaxGrammarAbi) return ok_status();
  return abi_error(version);
}

const char* read_source_chunk(void* payload, std::uint32_t byte, TSPoint /*position*/, std::uint32_t* bytes_read) {
  const auto* source = static_cast<const std::string_view*>(payload);
  if (byte >= source->size()) {
    *bytes_read = 0;
    return "";
  }
  const std::size_t rest = source->size() - byte;
  *bytes_read = static_cast<std::uint32_t>(std::min<std::size_t>(rest, std::numeric_limits<std::uint32_t>::max()));
  return source->data() + byte;
}

Result<ParsedTree> parse_with_plugin(const PluginRegistry& registry, std::string_view plugin_id,
                                     std::string_view source, std::string_view path) {
  const LanguagePlugin* plugin = find_plugin(registry, plugin_id);
  if (plugin == nullptr) return Error("unknown plugin id: " + std::string(plugin_id));
  const TSLanguage* language = path.empty() ? plugin->language() : plugin->language_for(path);

  const Stopwatch clock;
  CacheLease lease;
  if (Status abi = check_grammar_abi(ts_language_abi_version(language)); !abi.ok()) return std::move(abi.error());
  TSParser* parser = t_parser_cache.parser_for(language);
  if (parser == nullptr) return abi_error(ts_language_abi_version(language));

  std::string_view view = source;
  TSInput input{};
  input.payload = &view;
  input.read = read_source_chunk;
  input.encoding = TSInputEncodingUTF8;
  input.decode = nullptr;
  TSTree* tree = ts_parser_parse(parser, nullptr, input);
  if (tree == nullptr) return Error("tree-sitter returned no tree for " + std::string(plugin->id()));

  return ParsedTree{TreePtr(tree), clock.elapsed_ms()};
}

bool tree_depth_exceeds(const TSTree* tree, unsigned limit) {
  if (tree == nullptr) return false;
  struct DepthProbe {
    std::uint64_t limit;
    std::uint64_t depth = 0;  // of the node being entered, plus one
    bool exceeds = false;
    Descend enter(TSNode) {
      if (++depth > limit + 1) {
        exceeds = true;
        return Descend::Stop;
      }
      return Descend::Children;
    }
    void leave(TSNode) { --depth; }
  } probe{limit};
  walk_tree(ts_tree_root_node(tree), probe);
  return probe.exceeds;
}

std::size_t longest_line_len(std::string_view source) {
  std::size_t longest = 0;
  const char* p = source.data();
  const char* end = p + source.size();
  while (p != end) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* line_end = nl == nullptr ? end : static_cast<const char*>(nl);
    longest = std::max(longest, static_cast<std::size_t>(line_end - p));
    if (nl == nullptr) break;
    p = line_end + 1;
  }
  return longest;
}

void drop_parser_cache() { t_parser_cache.clear(); }

std::size_t parser_cache_size() { return t_parser_cache.size(); }

}  // namespace qov
