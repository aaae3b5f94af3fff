#include "resolve/frameworks/match_context.hpp"

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "resolve/frameworks/builtin_rules.hpp"
#include "resolve/frameworks/rule_text.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

void build_name_index(const Graph& graph, std::string_view language, CallableNameIndex& index) {
  for (const auto& [id, c] : graph.callables) {
    if (c.language != language || c.qualified_name.starts_with('<')) continue;
    const std::string_view owner = owner_head_of(c.qualified_name);
    index.callables_by_name[c.simple_name].push_back({c.file, c.id, owner});
    if (!owner.empty()) index.callables_by_owner[{owner, c.simple_name}].push_back(c.id);
    const FileRecord* file = graph.files.find(c.file);
    if (file == nullptr) continue;
    if (const auto stem = file_stem_of(file->path)) index.callables_by_module[{*stem, c.simple_name}].push_back(c.id);
  }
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

// Files one captured reference under the keys its registrar text can be asked for: the last
// piece after ".", ":", "-" or ">"; every tail after a ":" or "." that is longer than that
// piece and does not begin with ":"; and the whole text when it is longer than the piece.
// The keys of one text all differ in length, so none is filed twice.
void file_reference(RegistrarSiteIndex& index, const RegistrarReference& ref) {
  const std::string lowered = ascii_lowered(ref.site->consumer);
  const std::string_view text = lowered;
  const std::string_view piece = last_segment(text, ".:->");
  index[std::string(piece)].push_back(ref);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':' && text[i] != '.') continue;
    const std::string_view rest = text.substr(i + 1);
    if (rest.size() > piece.size() && !rest.starts_with(':')) index[std::string(rest)].push_back(ref);
  }
  if (text.size() > piece.size()) index[lowered].push_back(ref);
}

void build_registrar_index(std::span<const FileExtraction> extractions, std::string_view language,
                           RegistrarSiteIndex& index) {
  for (const FileExtraction& x : extractions) {
    if (x.language != language) continue;
    for (const CallSite& site : x.calls) {
      if (site.is_reference() && !site.consumer.empty()) file_reference(index, {&x, &site});
    }
  }
}

// The registrar stage resolves names and walks files' callables; the other stages do not
// need these lookups, so a pass without such rules skips building them.
bool needs_name_lookups(const FrameworkRule& rule) {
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
  for (const CallEdge& e : graph.edges) {
    const CallableNode* src = graph.callables.find(e.src);
    const CallableNode* dst = graph.callables.find(e.dst);
    if (src != nullptr && dst != nullptr && src->file == dst->file && src->id != dst->id) {
      ctx.same_file_callees.insert(dst->id);
    }
  }

  // Step 2: each language's indexes, built by its first detected rule.
  bool lookups_needed = false;
  std::unordered_set<std::string_view> named_languages;
  for (const FrameworkRule* rule : detected) {
    const bool needs = needs_name_lookups(*rule);
    lookups_needed = lookups_needed || needs;
    auto [it, fresh] = ctx.languages.try_emplace(rule->language);
    LanguageIndexes& idx = it->second;
    if (fresh) {
      for (std::size_t i = 0; i < graph.callables.size(); ++i) {
        const CallableNode& c = graph.callables.at_position(i).second;
        if (c.language == rule->language && !c.synthetic) idx.eligible.push_back(i);
      }
      build_base_type_index(extractions, rule->language, idx.bases);
    }
    if (needs && named_languages.insert(it->first).second) {
      build_name_index(graph, rule->language, idx.names);
      build_registrar_index(extractions, rule->language, idx.registrars);
    }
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
