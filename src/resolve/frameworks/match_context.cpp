#include "resolve/frameworks/match_context.hpp"

#include <algorithm>
#include <atomic>


#include "core/error.hpp"
#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "resolve/frameworks/builtin_rules.hpp"
#include "resolve/frameworks/rule_text.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

bool named_in_index(const CallableNode& c, std::string_view language) {
  return c.language == language && !c.qualified_name.starts_with('<');
}

// What each callable is filed under (owner head, file stem) is worked out on the pool, in
// chunks of positions: each chunk counts its callables of the language, then writes them
// into its own slots of the list, so no list of optional entries is made and copied after.
// Callables come in runs of one file: each chunk keeps its last file's stem.
void build_name_index(const Graph& graph, std::string_view language, CallableNameIndex& index) {
  const std::size_t n = graph.callables.size();
  constexpr std::size_t kChunk = 4096;
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  std::vector<std::size_t> slot(chunks + 1, 0);  // slot[c + 1]: chunk c's entries, then where they end
  parallel_for_indexed(chunks, [&](std::size_t c) {
    for (std::size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
      slot[c + 1] += named_in_index(graph.callables.at_position(i).second, language) ? 1 : 0;
    }
  });
  for (std::size_t c = 0; c < chunks; ++c) slot[c + 1] += slot[c];
  std::vector<NamedCallable> entries(slot[chunks]);
  parallel_for_indexed(chunks, [&](std::size_t c) {
    std::optional<FileId> last_file;
    std::optional<std::string_view> stem;
    std::size_t out = slot[c];
    for (std::size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
      const CallableNode& node = graph.callables.at_position(i).second;
      if (!named_in_index(node, language)) continue;
      if (last_file != node.file) {
        last_file = node.file;
        const FileRecord* file = graph.files.find(node.file);
        stem = file != nullptr ? file_stem_of(file->path) : std::nullopt;
      }
      entries[out++] = NamedCallable{node.file, node.id, node.simple_name, owner_head_of(node.qualified_name), stem};
    }
  });
  index.build(std::move(entries));
}

// Each file's declarations are gathered on the pool; the index takes them in file order.
void build_base_type_index(std::span<const FileExtraction> extractions, std::string_view language,
                           BaseTypeIndex& index) {
  std::vector<std::vector<BaseTypeIndex::Declared>> per_file(extractions.size());
  parallel_for_indexed(extractions.size(), [&](std::size_t i) {
    const FileExtraction& x = extractions[i];
    if (x.language != language) return;
    for (const ExtractedCallable& c : x.callables) {
      if (c.implemented_traits.empty()) continue;
      per_file[i].push_back({SourcePosition{x.file, c.start_byte}, owner_head_of(c.qualified_name),
                             &c.implemented_traits});
    }
  });
  std::size_t total = 0;
  for (const auto& list : per_file) total += list.size();
  std::vector<BaseTypeIndex::Declared> declared;
  declared.reserve(total);
  for (const auto& list : per_file) declared.insert(declared.end(), list.begin(), list.end());
  index.build(std::move(declared));
}

// The keys one captured reference is filed under, in order: the last piece after ".",
// ":", "-" or ">"; every tail after a ":" or "." that is longer than that piece and does not
// begin with ":"; and the whole text when it is longer than the piece. The keys of one text
// all differ in length, so none is filed twice. Only keys in `wanted` (the lower-cased
// registrars of the language's detected rules, the only texts the matchers ask for) are
// kept: the others could never be read. The kept keys view the texts of `wanted`.
//
// Every key is the last piece or a longer tail that holds the separator before the piece,
// so the key's own last piece is that piece: a reference can be filed only when its piece
// is the last piece of some wanted key. Most references fail that test, and are not
// lower-cased whole.
using FiledReference = std::pair<std::string_view, RegistrarReference>;
// The wanted keys' last segments are few (those of the detected rules' registrars), so a
// reference's last segment is compared with each of them, ignoring ASCII case (they are
// lower-cased already), rather than lower-cased and hashed.
struct WantedKeys {
  std::unordered_set<std::string_view> keys;
  std::vector<std::string_view> last_segments;  // distinct

  bool has_last_segment(std::string_view last) const {
    return std::any_of(last_segments.begin(), last_segments.end(),
                       [&](std::string_view wanted) { return equal_ignoring_ascii_case(wanted, last); });
  }
};
constexpr std::string_view kPieceSeparators = ".:->";
void file_reference(std::vector<FiledReference>& filed, const WantedKeys& wanted, const RegistrarReference& ref,
                    std::string& lowered) {
  const std::string_view raw = ref.site->consumer;
  if (!wanted.has_last_segment(last_segment(raw, kPieceSeparators))) return;
  lowered.assign(raw);
  for (char& c : lowered) c = ascii_lower(c);
  const std::string_view text = lowered;
  auto file_under = [&](std::string_view key) {
    const auto want = wanted.keys.find(key);
    if (want != wanted.keys.end()) filed.emplace_back(*want, ref);
  };
  const std::string_view piece = last_segment(text, kPieceSeparators);
  file_under(piece);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':' && text[i] != '.') continue;
    const std::string_view rest = text.substr(i + 1);
    if (rest.size() > piece.size() && !rest.starts_with(':')) file_under(rest);
  }
  if (text.size() > piece.size()) file_under(text);
}

// Each file's references are filed on the pool; the index takes them in file then site order.
void build_registrar_index(std::span<const FileExtraction> extractions, std::string_view language,
                           std::span<const std::string> wanted_keys, RegistrarSiteIndex& index) {
  if (wanted_keys.empty()) return;
  WantedKeys wanted;
  for (const std::string& key : wanted_keys) {
    wanted.keys.insert(key);
    const std::string_view last = last_segment(key, kPieceSeparators);
    if (std::find(wanted.last_segments.begin(), wanted.last_segments.end(), last) == wanted.last_segments.end()) {
      wanted.last_segments.push_back(last);
    }
  }
  std::vector<std::vector<FiledReference>> per_file(extractions.size());
  parallel_for_indexed(extractions.size(), [&](std::size_t i) {
    const FileExtraction& x = extractions[i];
    if (x.language != language) return;
    std::string lowered;  // one buffer for every reference's lower-cased registrar text
    // The consumer's length, held in the site itself, is tested first: most sites have no
    // consumer, and their receiver texts need not be read.
    for (const CallSite& site : x.calls) {
      if (!site.consumer.empty() && site.is_reference()) file_reference(per_file[i], wanted, {&x, &site}, lowered);
    }
  });
  for (const auto& filed : per_file) {
    for (const auto& [key, ref] : filed) index[std::string(key)].push_back(ref);
  }
}

// The registrar and worker-module stages walk files' callables and records; the other
// stages do not, so a pass without such rules skips building those lookups.
bool walks_files(const FrameworkRule& rule) {
  return !rule.registrars.empty() || is_worker_threads_rule(rule.id, rule.language) != kMatchByLists;
}

}  // namespace

std::string_view owner_head_of(std::string_view qualified_name) {
  const auto qualifier = qualifier_of(qualified_name);
  return qualifier ? type_head(*qualifier) : std::string_view{};
}

std::optional<std::string_view> file_stem_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  if (!is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

void CallableNameIndex::build(std::vector<NamedCallable> entries) {
  static_assert(sizeof(std::size_t) == 8, "the shard of a name is taken from the top bits of a 64-bit hash");
  entries_ = std::move(entries);
  const std::size_t n = entries_.size();
  std::vector<std::size_t> hashes(n);
  parallel_for_indexed(n, [&](std::size_t i) { hashes[i] = std::hash<std::string_view>{}(entries_[i].simple_name); });
  next_.assign(n, kEnd);
  first_.assign(std::size_t{1} << kShardBits, PositionIndex{});
  // The last entry of each name's chain so far, kept at the name's first entry. A name's
  // entries all fall in one shard, so no two jobs touch one slot.
  std::vector<std::uint32_t> last(n, kEnd);
  // Each shard's entries, ascending: a counting sort, so no job scans the others' entries.
  std::vector<std::uint32_t> shard_start(first_.size() + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++shard_start[shard_of(hashes[i]) + 1];
  for (std::size_t s = 0; s < first_.size(); ++s) shard_start[s + 1] += shard_start[s];
  std::vector<std::uint32_t> by_shard(n);
  {
    std::vector<std::uint32_t> fill(shard_start.begin(), shard_start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) by_shard[fill[shard_of(hashes[i])]++] = static_cast<std::uint32_t>(i);
  }
  parallel_for_indexed(first_.size(), [&](std::size_t shard) {
    PositionIndex& index = first_[shard];
    index.reserve(shard_start[shard + 1] - shard_start[shard]);
    for (std::uint32_t k = shard_start[shard]; k < shard_start[shard + 1]; ++k) {
      const std::uint32_t i = by_shard[k];
      const std::string_view name = entries_[i].simple_name;
      const auto [at, fresh] =
          index.insert(hashes[i], i, [&](std::uint32_t p) { return entries_[p].simple_name == name; });
      if (!fresh) next_[last[at]] = static_cast<std::uint32_t>(i);
      last[at] = static_cast<std::uint32_t>(i);
    }
  });
}

std::uint32_t CallableNameIndex::first_of(std::string_view name) const {
  if (first_.empty()) return kEnd;
  const std::size_t hash = std::hash<std::string_view>{}(name);
  const auto at =
      first_[shard_of(hash)].find(hash, [&](std::uint32_t p) { return entries_[p].simple_name == name; });
  return at ? *at : kEnd;
}

std::vector<CallableId> CallableNameIndex::named(std::string_view name) const {
  std::vector<CallableId> out;
  for_each_named(name, [&](const NamedCallable& c) { out.push_back(c.id); });
  return out;
}

std::vector<CallableId> CallableNameIndex::by_owner(std::string_view owner, std::string_view name) const {
  std::vector<CallableId> out;
  for_each_named(name, [&](const NamedCallable& c) {
    if (!c.owner_head.empty() && c.owner_head == owner) out.push_back(c.id);
  });
  return out;
}

std::vector<CallableId> CallableNameIndex::by_module(std::string_view stem, std::string_view name) const {
  std::vector<CallableId> out;
  for_each_named(name, [&](const NamedCallable& c) {
    if (c.stem && *c.stem == stem) out.push_back(c.id);
  });
  return out;
}

namespace {
std::size_t position_hash(SourcePosition p) { return SourcePositionHash{}(p); }
}  // namespace

void BaseTypeIndex::build(std::vector<Declared> declared) {
  declared_ = std::move(declared);
  by_position_value_.assign(declared_.size(), nullptr);
  by_type_value_.assign(declared_.size(), nullptr);
  by_position_ = PositionIndex{};
  by_type_ = PositionIndex{};
  by_position_.reserve(declared_.size());
  by_type_.reserve(declared_.size());
  // The callables of one type follow each other: a run of one owner head finds its slot once.
  std::string_view last_owner;
  std::uint32_t last_type_at = 0;
  for (std::size_t i = 0; i < declared_.size(); ++i) {
    const Declared& d = declared_[i];
    const auto [at, fresh] = by_position_.insert(position_hash(d.position), i, [&](std::uint32_t p) {
      return declared_[p].position == d.position;
    });
    by_position_value_[at] = d.bases;
    if (d.owner.empty()) continue;
    if (last_owner.empty() || d.owner != last_owner) {
      last_type_at = by_type_.insert(std::hash<std::string_view>{}(d.owner), i,
                                     [&](std::uint32_t p) { return declared_[p].owner == d.owner; }).first;
      last_owner = d.owner;
    }
    by_type_value_[last_type_at] = d.bases;
  }
}

const std::vector<std::string>* BaseTypeIndex::at_position(SourcePosition position) const {
  const auto at = by_position_.find(position_hash(position),
                                    [&](std::uint32_t p) { return declared_[p].position == position; });
  return at ? by_position_value_[*at] : nullptr;
}

const std::vector<std::string>* BaseTypeIndex::of_type(std::string_view owner) const {
  const auto at = by_type_.find(std::hash<std::string_view>{}(owner),
                                [&](std::uint32_t p) { return declared_[p].owner == owner; });
  return at ? by_type_value_[*at] : nullptr;
}

void free_on_pool(FrameworkMatchContext&& ctx) {
  std::vector<LanguageIndexes*> languages;
  for (auto& [language, idx] : ctx.languages) languages.push_back(&idx);
  run_side_by_side(
      [&] { ctx.same_file_callees = {}; }, [&] { ctx.callables_by_file = {}; },
      [&] { ctx.extraction_by_file = {}; },
      [&] {
        parallel_for_indexed(languages.size(), [&](std::size_t i) {
          LanguageIndexes& idx = *languages[i];
          run_side_by_side(
              [&] { idx.names = {}; }, [&] { idx.bases = {}; }, [&] { idx.registrars = {}; },
              [&] { idx.eligible = {}; });
        });
      });
  ctx.languages.clear();
}

// The look-ups per edge run on the pool in chunks, each marking its callees' positions; a
// mark is only ever set to one, so the order of the stores does not matter. Edges come in
// runs of one caller: each chunk keeps its last caller's file.
SameFileCallees::SameFileCallees(const Graph& graph) : graph_(&graph) {
  std::vector<std::atomic<std::uint8_t>> marks(graph.callables.size());
  constexpr std::size_t kChunk = 2048;
  const std::size_t edges = graph.edges.size();
  parallel_for_indexed((edges + kChunk - 1) / kChunk, [&](std::size_t c) {
    std::optional<CallableId> last_src;
    const CallableNode* src = nullptr;
    for (std::size_t i = c * kChunk; i < std::min(edges, (c + 1) * kChunk); ++i) {
      const CallEdge& e = graph.edges[i];
      if (e.src == e.dst) continue;
      if (last_src != e.src) {
        last_src = e.src;
        const auto at = graph.callables.position(e.src);
        src = at ? &graph.callables.at_position(*at).second : nullptr;
      }
      if (src == nullptr) continue;
      const auto dst = graph.callables.position(e.dst);
      if (!dst) continue;
      if (src->file != graph.callables.at_position(*dst).second.file) continue;
      marks[*dst].store(1, std::memory_order_relaxed);
    }
  });
  marked_.resize(marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    marked_[i] = marks[i].load(std::memory_order_relaxed);
    count_ += marked_[i];
  }
}

bool SameFileCallees::contains(CallableId id) const {
  if (count_ == 0) return false;
  const auto at = graph_->callables.position(id);
  return at && marked_[*at] != 0;
}

const LanguageIndexes& FrameworkMatchContext::indexes_for(std::string_view language) const {
  const auto it = languages.find(language);
  if (it == languages.end()) {
    invariant_failed("a framework rule of language '" + std::string(language) +
                     "' was matched without its indexes; every detected rule's language gets them before matching");
  }
  return it->second;
}

FrameworkMatchContext new_framework_match_context(const Graph& graph, std::span<const FileExtraction> extractions,
                                                  std::span<const FrameworkRule* const> detected) {
  FrameworkMatchContext ctx;
  ctx.graph = &graph;
  ctx.extractions = extractions;

  // Step 1: callables that another callable of their own file calls.
  ctx.same_file_callees = SameFileCallees(graph);

  // Step 2: each language's indexes, built by its first detected rule. The registrar texts
  // that the language's rules will ask for are gathered first.
  std::unordered_map<std::string_view, std::vector<std::string>> registrar_keys;
  for (const FrameworkRule* rule : detected) {
    auto& keys = registrar_keys[rule->language];
    for (const std::string& r : rule->registrars) keys.push_back(ascii_lowered(r));
  }
  bool lookups_needed = false;
  for (const FrameworkRule* rule : detected) {
    lookups_needed = lookups_needed || walks_files(*rule);
    auto [it, fresh] = ctx.languages.try_emplace(rule->language);
    if (!fresh) continue;
    LanguageIndexes& idx = it->second;
    const std::string_view language = rule->language;
    const auto& keys = registrar_keys[language];
    // Names are looked up only for captured references. They are built beside the other
    // indexes when a rule of the language names registrars, and dropped again when no
    // reference was captured.
    const bool may_capture = !keys.empty();
    run_side_by_side(
        [&] {
          for (std::size_t i = 0; i < graph.callables.size(); ++i) {
            const CallableNode& c = graph.callables.at_position(i).second;
            if (c.language == language && !c.synthetic) idx.eligible.push_back(i);
          }
        },
        [&] { build_base_type_index(extractions, language, idx.bases); },
        [&] { build_registrar_index(extractions, language, keys, idx.registrars); },
        [&] {
          if (may_capture) build_name_index(graph, language, idx.names);
        });
    if (idx.registrars.empty()) idx.names = CallableNameIndex{};
  }
  if (lookups_needed) {
    for (std::size_t i = 0; i < graph.callables.size(); ++i) {
      ctx.callables_by_file[graph.callables.at_position(i).second.file].push_back(i);
    }
    for (const FileExtraction& x : extractions) ctx.extraction_by_file.try_emplace(x.file, &x);
  }
  return ctx;
}

}  // namespace qov
