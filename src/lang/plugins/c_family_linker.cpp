// The C-family declaration linker: index the definitions, match the declarations, then
// apply every change at once, removals last, so that no link sees another's effect.
#include "lang/plugins/c_family_linker.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/parallel.hpp"
#include "lang/plugins/cpp_signature.hpp"

namespace qov {
namespace {

bool takes_part(const FileExtraction& r) { return r.language == "c" || r.language == "cpp" || r.language == "objc"; }

bool has_attribute(const ExtractedCallable& c, std::string_view a) {
  return std::find(c.attributes.begin(), c.attributes.end(), a) != c.attributes.end();
}

struct Definition {
  std::string signature;
  std::size_t file;
  std::size_t callable;
};

// The definitions by normalised name, in shards by the name's hash: each shard is filled
// on its own job, so that the index of a large tree is not built on one thread.
class DefinitionIndex {
 public:
  static constexpr std::size_t kShards = 64;
  using Entries = std::vector<std::vector<std::pair<std::string, Definition>>>;

  static std::size_t hash_of(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // Takes the definitions found per file (consumed), each name's in file order.
  explicit DefinitionIndex(Entries& found) {
    // The hash of every name, computed once on its file's job.
    std::vector<std::vector<std::size_t>> hashes(found.size());
    parallel_for_indexed(found.size(), [&](std::size_t f) {
      hashes[f].reserve(found[f].size());
      for (const auto& entry : found[f]) hashes[f].push_back(hash_of(entry.first));
    });
    parallel_for_indexed(kShards, [&](std::size_t shard) {
      auto& map = shards_[shard];
      for (std::size_t f = 0; f < found.size(); ++f) {
        for (std::size_t k = 0; k < found[f].size(); ++k) {
          if (hashes[f][k] % kShards != shard) continue;
          auto& [name, definition] = found[f][k];
          map[std::move(name)].push_back(std::move(definition));
        }
      }
    });
  }

  bool empty() const {
    return std::all_of(shards_.begin(), shards_.end(), [](const auto& map) { return map.empty(); });
  }

  // Frees the shards, each on its own job: freeing the definitions of a large tree on one
  // thread takes as long as filing them did.
  void release() {
    parallel_for_indexed(kShards, [&](std::size_t shard) {
      std::unordered_map<std::string, std::vector<Definition>>().swap(shards_[shard]);
    });
  }

  // The definitions of `name`, null for none.
  const std::vector<Definition>* find(const std::string& name) const {
    const auto& map = shards_[hash_of(name) % kShards];
    const auto it = map.find(name);
    return it != map.end() ? &it->second : nullptr;
  }

 private:
  std::array<std::unordered_map<std::string, std::vector<Definition>>, kShards> shards_;
};

struct Update {
  std::size_t file;
  std::size_t callable;
  bool is_virtual;
  std::vector<std::string> bases;
};

struct NameLink {
  std::string name;
  std::size_t file;
  std::string qualified_name;
};

}  // namespace

void link_c_family_declarations(std::span<FileExtraction* const> records) {
  // Phase 1: the definitions by normalised name. Each file's are found on its own job, then
  // indexed in file order.
  std::vector<std::vector<std::pair<std::string, Definition>>> found(records.size());
  parallel_for_indexed(records.size(), [&](std::size_t f) {
    const FileExtraction& r = *records[f];
    if (!takes_part(r)) return;
    for (std::size_t i = 0; i < r.callables.size(); ++i) {
      const ExtractedCallable& c = r.callables[i];
      if (c.is_definition != 1) continue;
      std::optional<std::string> signature = cpp_signature(c.signature);
      if (!signature) continue;
      found[f].emplace_back(strip_template_args(c.qualified_name), Definition{std::move(*signature), f, i});
    }
  });
  DefinitionIndex index(found);
  found.clear();
  if (index.empty()) return;

  // Phase 2: match the declarations; nothing changes yet. Each file's on its own job, the
  // changes then taken in file order.
  struct FileMatches {
    std::vector<Update> updates;
    std::vector<NameLink> links;
    std::vector<std::size_t> removed;  // positions of the linked declarations, ascending
  };
  std::vector<FileMatches> matches(records.size());
  parallel_for_indexed(records.size(), [&](std::size_t f) {
    const FileExtraction& r = *records[f];
    if (!takes_part(r)) return;
    FileMatches& out = matches[f];
    for (std::size_t i = 0; i < r.callables.size(); ++i) {
      const ExtractedCallable& d = r.callables[i];
      if (d.is_definition != 0 || has_attribute(d, "macro")) continue;
      const std::vector<Definition>* definitions = index.find(strip_template_args(d.qualified_name));
      if (definitions == nullptr) continue;
      const std::optional<std::string> signature = cpp_signature(d.signature);
      if (!signature) continue;
      const bool file_local = d.qualified_name.find("(anonymous)") != std::string::npos;
      std::vector<const Definition*> candidates;
      for (const Definition& def : *definitions) {
        if (def.signature != *signature) continue;
        if (file_local && def.file != f) continue;
        candidates.push_back(&def);
      }
      if (candidates.empty()) continue;
      // A free function defined in several other files and not in its own: which one the
      // prototype stands for is unknown, so it stays a node of its own.
      std::unordered_set<std::size_t> other_files;
      bool own_file = false;
      for (const Definition* def : candidates) {
        if (def->file == f) {
          own_file = true;
        } else {
          other_files.insert(def->file);
        }
      }
      if (other_files.size() >= 2 && !own_file && d.kind == ExtractedCallableKind::FreeFunction) continue;
      const bool is_virtual = has_attribute(d, "virtual");
      for (const Definition* def : candidates) {
        out.updates.push_back({def->file, def->callable, is_virtual, d.implemented_traits});
      }
      if (!other_files.empty()) out.links.push_back({d.name, f, d.qualified_name});
      out.removed.push_back(i);
    }
  });
  index.release();  // the matching was its last use
  std::vector<Update> updates;
  std::vector<NameLink> links;
  bool any_removed = false;
  for (FileMatches& m : matches) {
    std::move(m.updates.begin(), m.updates.end(), std::back_inserter(updates));
    std::move(m.links.begin(), m.links.end(), std::back_inserter(links));
    any_removed = any_removed || !m.removed.empty();
  }

  // Phase 3: tags and base types onto the definitions.
  for (const Update& u : updates) {
    ExtractedCallable& c = records[u.file]->callables[u.callable];
    if (u.is_virtual && !has_attribute(c, "virtual")) c.attributes.emplace_back("virtual");
    for (const std::string& base : u.bases) {
      if (std::find(c.implemented_traits.begin(), c.implemented_traits.end(), base) == c.implemented_traits.end()) {
        c.implemented_traits.push_back(base);
      }
    }
  }
  // Phase 4: the declaring files' name links, each pair once.
  for (NameLink& l : links) {
    std::vector<DeclarationLink>& list = records[l.file]->declaration_links;
    const bool known = std::any_of(list.begin(), list.end(), [&](const DeclarationLink& x) {
      return x.name == l.name && x.qualified_name == l.qualified_name;
    });
    if (!known) list.push_back({std::move(l.name), std::move(l.qualified_name)});
  }
  // Phase 5: the linked declarations leave their records, each file on its own job. The
  // others close up in place: a new list per file would leave the old ones' memory free in
  // pieces among the records that stay for the rest of the run.
  if (!any_removed) return;
  parallel_for_indexed(records.size(), [&](std::size_t f) {
    FileExtraction& r = *records[f];
    const std::vector<std::size_t>& removed = matches[f].removed;
    if (!takes_part(r) || removed.empty()) return;
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < r.callables.size(); ++i) {
      if (next < removed.size() && removed[next] == i) {
        ++next;
        continue;
      }
      if (kept != i) r.callables[kept] = std::move(r.callables[i]);
      ++kept;
    }
    r.callables.erase(r.callables.begin() + static_cast<std::ptrdiff_t>(kept), r.callables.end());
  });
}

}  // namespace qov
