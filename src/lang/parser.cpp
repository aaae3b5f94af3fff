#include "lang/parser.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if QOV_RUNTIME_MIMALLOC
#include <mimalloc.h>
#else
#include <malloc.h>
#endif

#include "core/stopwatch.hpp"
#include "lang/tree_depth.hpp"

namespace qov {
namespace {

// One thread's parsers, one slot per grammar: a few dozen at most, so a short vector
// searched linearly beats a hash map here.
//
// The parser in a slot is renewed for every source: a parser keeps pools of freed nodes
// and the capacity of its work arrays from one parse to the next, so what a parse
// allocates (part of its work, which the budget bounds) would depend on what the thread
// parsed before, and a file near the budget could be abandoned on one schedule and not on
// another. A new parser costs a few allocations; measured on the standard library and
// Go's net/http, parsing was no slower.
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

  // The slot's parser for `language`, new for this parse and set to it; null when the
  // runtime refuses the grammar.
  TSParser* fresh_parser_for(const TSLanguage* language) {
    TSParser* parser = ts_parser_new();
    if (!ts_parser_set_language(parser, language)) {
      ts_parser_delete(parser);
      return nullptr;
    }
    for (auto& [key, slot] : parsers_) {
      if (key == language) {
        ts_parser_delete(slot);
        slot = parser;
        return parser;
      }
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

// Bytes the runtime has asked its allocator for on this thread, ever. Error recovery can
// rebuild one error node over all the subtrees skipped so far at every step (quadratic
// while the operation count stays small); the arrays it grows for that are counted here.
thread_local std::uint64_t t_runtime_allocated = 0;

// Bytes the runtime holds from allocations made on this thread, by the allocator's usable
// size of each block: what it frees here is taken off again. A block freed on another
// thread (a tree deleted elsewhere) lowers that thread's figure instead, so the figure is
// only ever read as a difference over one parse, which runs on one thread.
thread_local std::int64_t t_runtime_live = 0;

// The memory bound of the parse running on this thread, null between parses.
struct MemoryWatch {
  std::int64_t live_at_start = 0;
  std::int64_t max_live = 0;
  std::int64_t peak = 0;  // the most the parse held, over its start
  bool over = false;      // past max_live
  bool exhausted = false; // the allocator had no memory left
};
thread_local MemoryWatch* t_memory_watch = nullptr;

std::atomic<std::uint64_t> g_parse_memory_limit{kParseMemoryLimit};

void note_live() {
  MemoryWatch* watch = t_memory_watch;
  if (watch == nullptr) return;
  const std::int64_t held = t_runtime_live - watch->live_at_start;
  if (held > watch->peak) {
    watch->peak = held;
    if (held > watch->max_live) watch->over = true;
  }
}

// Address space kept in reserve for the runtime's allocation failures. The runtime cannot
// go on without the memory it asks for (it has no failure path), so the first failure
// gives the reserve back to the system and tries again, and the parse that failed is
// abandoned at its next progress report; the reserve is taken again once that parse has
// let go of its memory. Mapped without access, it costs no memory, only address space.
constexpr std::size_t kAllocationReserveBytes = std::size_t{128} << 20;
std::mutex g_reserve_mu;
void* g_reserve = nullptr;
std::atomic<bool> g_reserve_held{false};  // g_reserve != nullptr, read without the lock

// Takes the reserve when it is not held (given back, or not to be had when last tried).
void take_reserve() {
  if (g_reserve_held.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(g_reserve_mu);
  if (g_reserve != nullptr) return;
  void* p = mmap(nullptr, kAllocationReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  g_reserve = p;
  g_reserve_held.store(true, std::memory_order_relaxed);
}

bool give_back_reserve() {
  std::lock_guard lock(g_reserve_mu);
  if (g_reserve == nullptr) return false;
  munmap(g_reserve, kAllocationReserveBytes);
  g_reserve = nullptr;
  g_reserve_held.store(false, std::memory_order_relaxed);
  return true;
}

[[noreturn]] void allocation_failed(std::size_t bytes) {
  // No reserve left to give back: what the runtime's own allocator does, as it cannot go
  // on without the memory.
  std::fprintf(stderr, "tree-sitter failed to allocate %zu bytes\n", bytes);
  std::abort();
}

// The parsing runtime allocates and frees many small nodes on every worker at once; the C
// heap serialises those threads on its arenas, mimalloc keeps a heap per thread. Everything
// the runtime allocates it also frees itself, so its memory never meets another allocator.
// Builds with the sanitizers keep the C heap, which they instrument.
//
// On each thread the runtime draws from a mimalloc heap of its own, apart from the rest of
// the program's memory: what one file's extraction keeps for the rest of the run would
// otherwise share pages with the next parse's short-lived nodes, and parsing measured
// several percent slower on that scattered memory. The heap is never destroyed whole
// (mimalloc hands its live blocks to the thread's main heap when the thread ends):
// destroying a heap also frees pages it took over from threads that had ended, with other
// owners' blocks still in them; freeing each file's tree that way crashed multi-threaded
// runs.
#if QOV_RUNTIME_MIMALLOC
thread_local mi_heap_t* t_runtime_heap = nullptr;

// Null when mimalloc could not make the heap: then its default heap serves.
mi_heap_t* runtime_heap() {
  if (t_runtime_heap == nullptr) t_runtime_heap = mi_heap_new();
  return t_runtime_heap;
}

void* runtime_malloc(std::size_t bytes) {
  mi_heap_t* heap = runtime_heap();
  return heap != nullptr ? mi_heap_malloc(heap, bytes) : mi_malloc(bytes);
}
void* runtime_calloc(std::size_t count, std::size_t size) {
  mi_heap_t* heap = runtime_heap();
  return heap != nullptr ? mi_heap_calloc(heap, count, size) : mi_calloc(count, size);
}
void* runtime_realloc(void* old, std::size_t bytes) {
  mi_heap_t* heap = runtime_heap();
  return heap != nullptr ? mi_heap_realloc(heap, old, bytes) : mi_realloc(old, bytes);
}
void runtime_release(void* p) { mi_free(p); }
std::int64_t block_size(void* p) { return p == nullptr ? 0 : static_cast<std::int64_t>(mi_usable_size(p)); }
#else
void* runtime_malloc(std::size_t bytes) { return std::malloc(bytes); }
void* runtime_calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void* runtime_realloc(void* old, std::size_t bytes) { return std::realloc(old, bytes); }
void runtime_release(void* p) { std::free(p); }
std::int64_t block_size(void* p) { return p == nullptr ? 0 : static_cast<std::int64_t>(malloc_usable_size(p)); }
#endif

// Calls `attempt` again after a failure, with the reserve given back; the parse running on
// this thread is then abandoned as out of memory.
template <class Attempt>
void* allocate_or_recover(std::size_t bytes, Attempt&& attempt) {
  void* p = attempt();
  if (p != nullptr || bytes == 0) return p;
  if (t_memory_watch != nullptr) t_memory_watch->exhausted = true;
  while (p == nullptr && give_back_reserve()) p = attempt();
  if (p == nullptr) allocation_failed(bytes);
  return p;
}

void* counting_malloc(std::size_t bytes) {
  t_runtime_allocated += bytes;
  void* p = allocate_or_recover(bytes, [&] { return runtime_malloc(bytes); });
  t_runtime_live += block_size(p);
  note_live();
  return p;
}

void* counting_calloc(std::size_t count, std::size_t size) {
  const std::size_t bytes = count * size;
  t_runtime_allocated += bytes;
  void* p = allocate_or_recover(bytes, [&] { return runtime_calloc(count, size); });
  t_runtime_live += block_size(p);
  note_live();
  return p;
}

void* counting_realloc(void* old, std::size_t bytes) {
  t_runtime_allocated += bytes;
  const std::int64_t before = block_size(old);
  void* p = allocate_or_recover(bytes, [&] { return runtime_realloc(old, bytes); });
  t_runtime_live += block_size(p) - before;
  note_live();
  return p;
}

void counting_free(void* p) {
  t_runtime_live -= block_size(p);
  runtime_release(p);
}

void install_counting_allocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    ts_set_allocator(counting_malloc, counting_calloc, counting_realloc, counting_free);
    take_reserve();
  });
}

// Installed when the module loads, before the runtime allocates anything (a parser, a
// cursor): memory must be freed by the allocator that gave it.
[[maybe_unused]] const bool kCountingAllocatorInstalled = (install_counting_allocator(), true);

// The work of one parse, counted from three sides of the runtime: the parse operations its
// progress callback reports, the bytes its lexer reads through the read callback, and the
// bytes it allocates. The lexer gets the source in chunks of at most kParseChunkBytes, so
// a scanner that reads far ahead again and again (quadratic on some crafted inputs, while
// the parser itself makes few operations) is counted too. Past the budget, or past the
// memory limit (the memory the parse holds at once, which the work does not bound: a long
// expression on one line builds gigabytes of stack versions in few operations), the next
// progress report cancels the parse. (The reader keeps serving the real bytes until then:
// an empty chunk before the end of the input makes the runtime's lexer read through a null
// chunk.)
struct WorkMeter {
  std::string_view source;
  std::uint64_t operations = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t allocated_at_start = 0;
  std::uint64_t max_work = 0;
  MemoryWatch memory;
  bool over = false;

  ParseWork parts() const {
    return ParseWork{operations, bytes_read, t_runtime_allocated - allocated_at_start};
  }
  void check() {
    if (parts().total() > max_work || memory.over || memory.exhausted) over = true;
  }
  ParseCut cut() const {
    if (!over) return ParseCut::None;
    if (memory.exhausted) return ParseCut::OutOfMemory;
    if (memory.over) return ParseCut::MemoryLimit;
    return ParseCut::WorkBudget;
  }
};

// Watches the memory of the parse running on this thread for as long as it lives.
class MemoryWatchScope {
 public:
  explicit MemoryWatchScope(MemoryWatch& watch) {
    watch.live_at_start = t_runtime_live;
    t_memory_watch = &watch;
  }
  MemoryWatchScope(const MemoryWatchScope&) = delete;
  MemoryWatchScope& operator=(const MemoryWatchScope&) = delete;
  ~MemoryWatchScope() { t_memory_watch = nullptr; }
};

thread_local const std::atomic<bool>* t_parse_stop = nullptr;

bool over_budget(TSParseState* state) {
  auto* meter = static_cast<WorkMeter*>(state->payload);
  meter->operations += kParseWorkPerReport;
  meter->check();
  if (t_parse_stop != nullptr && t_parse_stop->load(std::memory_order_relaxed)) meter->over = true;
  return meter->over;
}

const char* read_metered_chunk(void* payload, std::uint32_t byte, TSPoint position, std::uint32_t* bytes_read) {
  auto* meter = static_cast<WorkMeter*>(payload);
  const char* chunk = read_source_chunk(&meter->source, byte, position, bytes_read);
  *bytes_read = std::min<std::uint32_t>(*bytes_read, kParseChunkBytes);
  meter->bytes_read += *bytes_read;
  meter->check();
  return chunk;
}

Error abi_error(std::uint32_t version) {
  return Error("Incompatible language version " + std::to_string(version) + ". Expected minimum " +
               std::to_string(kMinGrammarAbi) + ", maximum " + std::to_string(kMaxGrammarAbi))
      .wrap("set_language failed");
}

}  // namespace

ParseStopScope::ParseStopScope(const std::atomic<bool>* stop) { t_parse_stop = stop; }
ParseStopScope::~ParseStopScope() { t_parse_stop = nullptr; }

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

std::uint64_t parse_work_budget(std::size_t source_bytes) {
  const std::uint64_t bytes = source_bytes;
  if (bytes > (kUnlimitedParseWork - kParseWorkFloor) / kParseWorkPerByte) return kUnlimitedParseWork;
  return std::max(kParseWorkFloor, bytes * kParseWorkPerByte);
}

std::uint64_t parse_memory_limit() { return g_parse_memory_limit.load(std::memory_order_relaxed); }

std::uint64_t set_parse_memory_limit(std::uint64_t bytes) {
  return g_parse_memory_limit.exchange(bytes, std::memory_order_relaxed);
}

Result<ParsedTree> parse_within_budget(TSParser* parser, std::string_view source, std::uint64_t max_work) {
  return parse_within_budget(parser, source, max_work, parse_memory_limit());
}

Result<ParsedTree> parse_within_budget(TSParser* parser, std::string_view source, std::uint64_t max_work,
                                       std::uint64_t max_memory) {
  install_counting_allocator();
  WorkMeter meter;
  meter.source = source;
  meter.max_work = max_work;
  meter.allocated_at_start = t_runtime_allocated;
  meter.memory.max_live = static_cast<std::int64_t>(
      std::min<std::uint64_t>(max_memory, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  TSInput input{};
  input.payload = &meter;
  input.read = read_metered_chunk;
  input.encoding = TSInputEncodingUTF8;
  input.decode = nullptr;
  TSParseOptions options{};
  options.payload = &meter;
  options.progress_callback = over_budget;
  TreePtr tree;
  {
    const MemoryWatchScope watching(meter.memory);
    tree.reset(ts_parser_parse_with_options(parser, nullptr, input, options));
    meter.check();
  }
  ParsedTree out;
  out.parts = meter.parts();
  out.work = out.parts.total();
  out.peak_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, meter.memory.peak));
  out.cut = meter.cut();
  if (meter.over) {
    // Over a limit, even when the parse ended before the next progress report. The
    // runtime keeps a cancelled parse to resume it; this parser's next source is another
    // file, so start afresh.
    tree.reset();
    ts_parser_reset(parser);
    take_reserve();  // given back when the allocator failed; the parse's memory is free again
    return out;
  }
  if (tree == nullptr) {
    ts_parser_reset(parser);
    return Error("tree-sitter returned no tree");
  }
  out.tree = std::move(tree);
  return out;
}

Result<ParsedTree> parse_with_plugin(const PluginRegistry& registry, std::string_view plugin_id,
                                     std::string_view source, std::string_view path) {
  return parse_with_plugin(registry, plugin_id, source, parse_work_budget(source.size()), path);
}

Result<ParsedTree> parse_with_plugin(const PluginRegistry& registry, std::string_view plugin_id,
                                     std::string_view source, std::uint64_t max_work, std::string_view path) {
  const LanguagePlugin* plugin = find_plugin(registry, plugin_id);
  if (plugin == nullptr) return Error("unknown plugin id: " + std::string(plugin_id));
  const TSLanguage* language = path.empty() ? plugin->language() : plugin->language_for(path);

  const Stopwatch clock;
  CacheLease lease;
  if (Status abi = check_grammar_abi(ts_language_abi_version(language)); !abi.ok()) return std::move(abi.error());
  TSParser* parser = t_parser_cache.fresh_parser_for(language);
  if (parser == nullptr) return abi_error(ts_language_abi_version(language));

  // The tree keeps positions only, so it may come from a same-length copy of the source.
  const std::optional<std::string> substitute = plugin->text_to_parse(source, path);
  auto parsed = parse_within_budget(parser, substitute ? std::string_view(*substitute) : source, max_work);
  if (!parsed) return Error("tree-sitter returned no tree for " + std::string(plugin->id()));
  parsed.value().parse_ms = clock.elapsed_ms();
  return parsed;
}

// A subtree cannot reach deeper than its own depth plus its count of descendants, which the
// runtime keeps in every node: a subtree within that bound is not looked into. Real files
// are shallow beside the limit, so the check stops near the top of the tree, and a file is
// not walked a second time after its parse just for it. The root is at depth 1: the tree
// exceeds the limit when a node lies deeper than one past it.
bool tree_depth_exceeds(const TSTree* tree, unsigned limit) {
  if (tree == nullptr) return false;
  return visible_depth_exceeds(ts_tree_root_node(tree), std::uint64_t{limit} + 1);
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
