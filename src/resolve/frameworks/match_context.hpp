// The read-only lookups that every framework rule matcher shares: callables by name, owner
// and module, base types by position and by type, the handler references captured at
// registration calls, and the callables their own file calls. Built once per framework pass
// for the languages of the detected rules, before any matcher runs; the matchers then read
// it from many threads without locks.
//
// Every key and list borrows from the graph and the extraction records, which must outlive
// the context and stay unchanged while it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/position_index.hpp"
#include "core/text_hash.hpp"
#include "core/extraction.hpp"
#include "resolve/frameworks/framework_rule.hpp"

namespace qov {

using TextPairView = std::pair<std::string_view, std::string_view>;
struct TextPairViewHash {
  std::size_t operator()(const TextPairView& k) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(k.first);
    return a ^ (std::hash<std::string_view>{}(k.second) + 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2));
  }
};

// One callable under its simple name, with the owner head and the file stem it is filed
// under by owner and by module (empty owner head: it has none; no stem: its file has no
// usable stem).
struct NamedCallable {
  FileId file;
  CallableId id;
  std::string_view simple_name;
  std::string_view owner_head;
  std::optional<std::string_view> stem;
};

// Over one language's graph callables whose qualified name does not begin with "<". Flat
// tables keyed by simple name: each name's callables are chained in graph order, and the
// look-ups by owner and by module walk the chain of the name, so no list is allocated per
// key. The names are split by hash into shards, each filled by its own job on the pool.
class CallableNameIndex {
 public:
  // Files the callables, which must come in graph order.
  void build(std::vector<NamedCallable> entries);
  bool empty() const { return entries_.empty(); }

  // The callables with the simple name, in graph order.
  template <class F>
  void for_each_named(std::string_view name, F&& fn) const {
    for (std::uint32_t at = first_of(name); at != kEnd; at = next_[at]) fn(entries_[at]);
  }
  std::vector<CallableId> named(std::string_view name) const;
  // Those of them whose owner head is `owner` (callables without an owner head are left out).
  std::vector<CallableId> by_owner(std::string_view owner, std::string_view name) const;
  // Those of them whose file stem is `stem` (callables without a usable stem are left out).
  std::vector<CallableId> by_module(std::string_view stem, std::string_view name) const;

 private:
  static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
  std::uint32_t first_of(std::string_view name) const;

  static constexpr unsigned kShardBits = 5;
  static std::size_t shard_of(std::size_t hash) { return hash >> (64 - kShardBits); }

  std::vector<NamedCallable> entries_;  // graph order
  std::vector<std::uint32_t> next_;     // the following entry of the same name, or kEnd
  std::vector<PositionIndex> first_;    // per shard: simple name -> its first entry
};

struct SourcePosition {
  FileId file;
  std::uint32_t start_byte = 0;
  friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
};
struct SourcePositionHash {
  std::size_t operator()(const SourcePosition& p) const noexcept {
    return std::hash<std::uint64_t>{}(p.file.value * 0x9E3779B97F4A7C15ULL ^ p.start_byte);
  }
};

// The base-type lists that the plugins copy onto each callable declared inside a class.
// A later callable with an equal key replaces the earlier one (file order, then callable
// order). Flat tables over the declaring callables, filled in that order.
class BaseTypeIndex {
 public:
  struct Declared {
    SourcePosition position;
    std::string_view owner;  // owner head of the callable's qualified name; may be empty
    const std::vector<std::string>* bases = nullptr;
  };
  // Files the declarations, which must come in file then callable order.
  void build(std::vector<Declared> declared);
  bool empty() const { return declared_.empty(); }

  // The list of the callable that starts at the position; null when none is filed there.
  const std::vector<std::string>* at_position(SourcePosition position) const;
  // The list filed for the owner head of a type; null when none.
  const std::vector<std::string>* of_type(std::string_view owner) const;

 private:
  std::vector<Declared> declared_;
  // Per key, at its first declaration's place: the list of its last declaration.
  std::vector<const std::vector<std::string>*> by_position_value_;
  std::vector<const std::vector<std::string>*> by_type_value_;
  PositionIndex by_position_;
  PositionIndex by_type_;
};

// A handler reference captured at a registration call, with its file's record.
struct RegistrarReference {
  const FileExtraction* file = nullptr;
  const CallSite* site = nullptr;
};

// ASCII-lower-cased registrar texts (the last piece, the longer tails and the whole text)
// -> the references captured at calls of that registrar, in file then site order.
using RegistrarSiteIndex = std::unordered_map<std::string, std::vector<RegistrarReference>, TextHash, std::equal_to<>>;

// The three indexes of one language, and the graph positions of its callables that a rule
// of the language may match (not synthetic), in graph order.
struct LanguageIndexes {
  CallableNameIndex names;
  BaseTypeIndex bases;
  RegistrarSiteIndex registrars;
  std::vector<std::size_t> eligible;
};

// The callables that another callable of their own file calls, through the edges so far:
// one mark per graph position.
class SameFileCallees {
 public:
  SameFileCallees() = default;
  explicit SameFileCallees(const Graph& graph);
  bool empty() const { return count_ == 0; }
  bool contains(CallableId id) const;

 private:
  const Graph* graph_ = nullptr;
  std::vector<std::uint8_t> marked_;
  std::size_t count_ = 0;
};

struct FrameworkMatchContext {
  std::unordered_map<std::string, LanguageIndexes, TextHash, std::equal_to<>> languages;
  const Graph* graph = nullptr;
  std::span<const FileExtraction> extractions;
  // Callables called by another callable of their own file, through the edges so far.
  SameFileCallees same_file_callees;
  // Graph positions of each file's callables, in graph order.
  std::unordered_map<FileId, std::vector<std::size_t>> callables_by_file;
  // The first extraction record of each file.
  std::unordered_map<FileId, const FileExtraction*> extraction_by_file;

  // The indexes of a language for which a rule was detected. Asking for another language
  // is a broken invariant: every detected rule's language gets its indexes up front.
  const LanguageIndexes& indexes_for(std::string_view language) const;
};

// Builds the context for the detected rules, in rule-list order: each language's indexes
// are built once, by its first detected rule. Never fails.
FrameworkMatchContext new_framework_match_context(const Graph& graph, std::span<const FileExtraction> extractions,
                                                  std::span<const FrameworkRule* const> detected);

// Frees the context's tables on the pool, each by its own job: they are many small nodes,
// slow to free one by one on one thread. Leaves `ctx` empty.
void free_on_pool(FrameworkMatchContext&& ctx);

// The text before the last "." of a file name; the whole name when it has no ".", or when
// its only "." is its first character. None for a path without a last component ("", "/",
// "..") or whose stem is not valid UTF-8. A view into `path`.
std::optional<std::string_view> file_stem_of(std::string_view path);

// The owner head of a qualified name: type_head of its qualifier; empty without one.
std::string_view owner_head_of(std::string_view qualified_name);

}  // namespace qov
