#include "resolve/frameworks/match_context.hpp"

#include <oneapi/tbb/parallel_invoke.h>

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

// The three maps are independent, so each is filled by its own task over the graph. What
// they key on (owner head, file stem) is worked out per callable on the pool first.
void build_name_index(const Graph& graph, std::string_view language, CallableNameIndex& index) {
  struct Named {
    const CallableNode* callable = nullptr;  // null: not in the index
    std::string_view owner;
    std::optional<std::string_view> stem;
  };
  const std::size_t n = graph.callables.size();
  std::vector<Named> named(n);
  parallel_for_indexed(n, [&](std::size_t i) {
    const CallableNode& c = graph.callables.at_position(i).second;
    if (!named_in_index(c, language)) return;
    named[i].callable = &c;
    named[i].owner = owner_head_of(c.qualified_name);
  });
  // A file's callables stand together in graph order: its stem is found once a run.
  {
    std::optional<FileId> stem_file;
    std::optional<std::string_view> stem;
    for (Named& x : named) {
      if (x.callable == nullptr) continue;
      if (stem_file != x.callable->file) {
        stem_file = x.callable->file;
        const FileRecord* file = graph.files.find(x.callable->file);
        stem = file != nullptr ? file_stem_of(file->path) : std::nullopt;
      }
      x.stem = stem;
    }
  }
  oneapi::tbb::parallel_invoke(
      [&] {
        index.callables_by_name.reserve(n);
        for (const Named& x : named) {
          if (x.callable == nullptr) continue;
          const CallableNode& c = *x.callable;
          index.callables_by_name[c.simple_name].push_back({c.file, c.id, x.owner});
        }
      },
      [&] {
        index.callables_by_owner.reserve(n);
        for (const Named& x : named) {
          if (x.callable == nullptr || x.owner.empty()) continue;
          index.callables_by_owner[{x.owner, x.callable->simple_name}].push_back(x.callable->id);
        }
      },
      [&] {
        index.callables_by_module.reserve(n);
        for (const Named& x : named) {
          if (x.callable == nullptr || !x.stem) continue;
          index.callables_by_module[{*x.stem, x.callable->simple_name}].push_back(x.callable->id);
        }
      });
}

void build_base_type_index(std::span<const FileExtraction> extractions, std::string_view language,
                           BaseTypeIndex& index) {
  for (const FileExtraction& x : extractions) {
    if (x.language != language) continue;
    for (const ExtractedCallable& c : x.callables) {
      if (c.implemented_traits.empty()) continue;
      index.bases_by_position.insert_or_assign(SourcePosition{x.file, c.start_byte}, &c.implemented_traits);
      const std::string_view owner = owner_head_of(c.qualified_name);
      if (!owner.empty()) index.bases_by_type.insert_or_assign(owner, &c.implemented_traits);
    }
  }
}

// The keys one captured reference is filed under, in order: the last piece after ".",
// ":", "-" or ">"; every tail after a ":" or "." that is longer than that piece and does not
// begin with ":"; and the whole text when it is longer than the piece. The keys of one text
// all differ in length, so none is filed twice. Only keys in `wanted` (the lower-cased
// registrars of the language's detected rules, the only texts the matchers ask for) are
// kept: the others could never be read. The kept keys view the texts of `wanted`.
using FiledReference = std::pair<std::string_view, RegistrarReference>;
void file_reference(std::vector<FiledReference>& filed, const std::unordered_set<std::string_view>& wanted,
                    const RegistrarReference& ref, std::string& lowered) {
  lowered.assign(ref.site->consumer);
  for (char& c : lowered) c = ascii_lower(c);
  const std::string_view text = lowered;
  auto file_under = [&](std::string_view key) {
    const auto want = wanted.find(key);
    if (want != wanted.end()) filed.emplace_back(*want, ref);
  };
  const std::string_view piece = last_segment(text, ".:->");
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
                           const std::unordered_set<std::string_view>& wanted, RegistrarSiteIndex& index) {
  if (wanted.empty()) return;
  std::vector<std::vector<FiledReference>> per_file(extractions.size());
  parallel_for_indexed(extractions.size(), [&](std::size_t i) {
    const FileExtraction& x = extractions[i];
    if (x.language != language) return;
    std::string lowered;  // one buffer for every reference's lower-cased registrar text
    for (const CallSite& site : x.calls) {
      if (site.is_reference() && !site.consumer.empty()) file_reference(per_file[i], wanted, {&x, &site}, lowered);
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

void free_on_pool(FrameworkMatchContext&& ctx) {
  std::vector<LanguageIndexes*> languages;
  for (auto& [language, idx] : ctx.languages) languages.push_back(&idx);
  oneapi::tbb::parallel_invoke(
      [&] { ctx.same_file_callees = {}; }, [&] { ctx.callables_by_file = {}; },
      [&] { ctx.extraction_by_file = {}; },
      [&] {
        parallel_for_indexed(languages.size(), [&](std::size_t i) {
          LanguageIndexes& idx = *languages[i];
          oneapi::tbb::parallel_invoke(
              [&] { idx.names.callables_by_name = {}; }, [&] { idx.names.callables_by_owner = {}; },
              [&] { idx.names.callables_by_module = {}; }, [&] { idx.bases = {}; }, [&] { idx.registrars = {}; },
              [&] { idx.eligible = {}; });
        });
      });
  ctx.languages.clear();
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

  // Step 1: callables that another callable of their own file calls. The look-ups per edge
  // run on the pool; the set takes the callees after.
  std::vector<std::uint8_t> same_file(graph.edges.size(), 0);
  parallel_for_indexed(graph.edges.size(), [&](std::size_t i) {
    const CallEdge& e = graph.edges[i];
    const CallableNode* src = graph.callables.find(e.src);
    const CallableNode* dst = graph.callables.find(e.dst);
    same_file[i] = src != nullptr && dst != nullptr && src->file == dst->file && src->id != dst->id ? 1 : 0;
  });
  for (std::size_t i = 0; i < same_file.size(); ++i) {
    if (same_file[i] != 0) ctx.same_file_callees.insert(graph.edges[i].dst);
  }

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
    oneapi::tbb::parallel_invoke(
        [&] {
          for (std::size_t i = 0; i < graph.callables.size(); ++i) {
            const CallableNode& c = graph.callables.at_position(i).second;
            if (c.language == language && !c.synthetic) idx.eligible.push_back(i);
          }
        },
        [&] { build_base_type_index(extractions, language, idx.bases); },
        [&] { build_registrar_index(extractions, language, {keys.begin(), keys.end()}, idx.registrars); },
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
