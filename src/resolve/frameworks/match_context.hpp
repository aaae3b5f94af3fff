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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/graph.hpp"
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

// One callable under its simple name, with the owner head it is filed under by owner (empty
// when it has none).
struct NamedCallable {
  FileId file;
  CallableId id;
  std::string_view owner_head;
};

// Over one language's graph callables whose qualified name does not begin with "<"; every
// list in graph order.
struct CallableNameIndex {
  std::unordered_map<std::string_view, std::vector<NamedCallable>> callables_by_name;
  // (owner head, simple name); callables without an owner head are left out.
  std::unordered_map<TextPairView, std::vector<CallableId>, TextPairViewHash> callables_by_owner;
  // (file stem, simple name); callables whose file has no usable stem are left out.
  std::unordered_map<TextPairView, std::vector<CallableId>, TextPairViewHash> callables_by_module;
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
// order).
struct BaseTypeIndex {
  std::unordered_map<SourcePosition, const std::vector<std::string>*, SourcePositionHash> bases_by_position;
  // owner head of the callable's qualified name -> that type's own bases
  std::unordered_map<std::string_view, const std::vector<std::string>*> bases_by_type;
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

struct FrameworkMatchContext {
  std::unordered_map<std::string, LanguageIndexes, TextHash, std::equal_to<>> languages;
  const Graph* graph = nullptr;
  std::span<const FileExtraction> extractions;
  // Callables called by another callable of their own file, through the edges so far.
  std::unordered_set<CallableId> same_file_callees;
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
