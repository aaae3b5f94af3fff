#include "resolve/cross_file_index.hpp"

#include "resolve/type_hints.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>


#include "core/byte_scan.hpp"
#include "core/parallel.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"
#include "resolve/keyword_parameters.hpp"
#include "resolve/names.hpp"
#include "resolve/python_scope.hpp"
#include "resolve/scopes.hpp"

namespace qov {
namespace {


bool is_rust_std_type(std::string_view name) {
  return std::find(std::begin(kRustStdTypeNames), std::end(kRustStdTypeNames), name) != std::end(kRustStdTypeNames);
}

std::string_view first_double_colon_segment(std::string_view name) {
  const std::size_t at = name.find("::");
  return at == std::string_view::npos ? name : name.substr(0, at);
}

// Cut at the first "[" or "<", trimmed.
std::string_view base_stem(std::string_view text) {
  return trim_white_space(text.substr(0, first_byte_of(text, "[<")));
}

// The Rust trait-impl rule: a trait method the program implements for a standard type is
// indexed by its self type only, unless the program also has inherent methods on a type
// of that name.
bool enters_methods_by_owner(const CallableNode& c, std::string_view owner, const FlatTextPairSet& inherent) {
  if (c.language != "rust") return true;
  const auto split = split_qualified_name(c.qualified_name);
  if (!split) return true;
  const auto inner = split_qualified_name(split->first);
  if (!inner) return true;
  const std::string_view segment = trim_white_space(inner->second);
  if (!segment.starts_with('<') || segment.find(" as ") == std::string_view::npos) return true;
  if (!is_rust_std_type(type_head(segment))) return true;
  return inherent.contains(TextPairView{c.language, owner});
}

// The edges grouped by source: the ends looked up on the pool, one slot per edge, then a
// counting sort by source position, which keeps graph order within a group, and a sort by
// site byte of each group that is out of that order.
void index_edges_by_source(const Graph& graph, CrossFileIndex& x) {
  constexpr std::uint32_t kNoSource = 0xFFFFFFFFu;
  const std::size_t n = graph.edges.size();
  std::vector<std::uint32_t> source(n, kNoSource);
  std::vector<OutgoingEdge> edge(n);
  // Edges come in runs of one caller, often of one callee too: each chunk keeps its last
  // look-ups.
  constexpr std::size_t kChunk = 4096;
  parallel_for_indexed((n + kChunk - 1) / kChunk, [&](std::size_t c) {
    std::optional<CallableId> last_src;
    std::uint32_t src_at = kNoSource;
    std::optional<CallableId> last_dst;
    const CallableNode* dst = nullptr;
    for (std::size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
      const CallEdge& e = graph.edges[i];
      if (last_src != e.src) {
        last_src = e.src;
        const auto at = graph.callables.position(e.src);
        src_at = at ? static_cast<std::uint32_t>(*at) : kNoSource;
      }
      if (last_dst != e.dst) {
        last_dst = e.dst;
        dst = graph.callables.find(e.dst);
      }
      source[i] = src_at;
      OutgoingEdge& out = edge[i];
      out.site_byte = e.site_byte;
      out.dst = e.dst;
      if (dst != nullptr) {
        out.dst_in_graph = true;
        out.dst_name = dst->simple_name;
      }
    }
  });
  x.edges_from_at.assign(graph.callables.size() + 1, 0);
  for (std::uint32_t s : source) {
    if (s != kNoSource) ++x.edges_from_at[s + 1];
  }
  for (std::size_t p = 0; p + 1 < x.edges_from_at.size(); ++p) x.edges_from_at[p + 1] += x.edges_from_at[p];
  x.edges_from.resize(x.edges_from_at.back());
  std::vector<std::uint32_t> next(x.edges_from_at.begin(), x.edges_from_at.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (source[i] != kNoSource) x.edges_from[next[source[i]]++] = edge[i];
  }
  const auto by_byte = [](const OutgoingEdge& a, const OutgoingEdge& b) { return a.site_byte < b.site_byte; };
  for (std::size_t p = 0; p + 1 < x.edges_from_at.size(); ++p) {
    const auto first = x.edges_from.begin() + x.edges_from_at[p];
    const auto last = x.edges_from.begin() + x.edges_from_at[p + 1];
    if (!std::is_sorted(first, last, by_byte)) std::stable_sort(first, last, by_byte);
  }
}

// A graph callable's owner type, whether its qualifier is an inherent one (not a trait
// impl), and its self type, worked out once on the pool for the steps that read them.
struct CallableOwner {
  std::optional<std::string_view> owner;
  bool inherent = false;
  std::optional<std::string_view> self_type;
};

std::vector<CallableOwner> callable_owners(const Graph& graph) {
  std::vector<CallableOwner> out(graph.callables.size());
  parallel_for_indexed(out.size(), [&](std::size_t i) {
    const QualifiedNameParts parts = qualified_name_parts(graph.callables.at_position(i).second.qualified_name);
    out[i].owner = parts.owner_type;
    out[i].inherent = parts.split && parts.split->first.find(" as ") == std::string_view::npos;
    out[i].self_type = parts.self_type;
  });
  return out;
}

void index_methods_by_owner(const Graph& graph, std::span<const CallableOwner> owners, CrossFileIndex& x) {
  // Only the Rust trait-impl rule reads the inherent owner types, so only Rust's are kept.
  FlatTextPairSet inherent_owner_types;
  std::size_t i = 0;
  for (const auto& [id, c] : graph.callables) {
    const CallableOwner& o = owners[i++];
    if (o.inherent && o.owner && c.language == "rust") inherent_owner_types.insert({c.language, *o.owner});
  }
  x.methods_by_owner.reserve(graph.callables.size());
  i = 0;
  for (const auto& [id, c] : graph.callables) {
    if (const auto& owner = owners[i++].owner) {
      if (enters_methods_by_owner(c, *owner, inherent_owner_types)) {
        x.methods_by_owner[TextTripleView{c.language, *owner, c.simple_name}].push_back(id);
      }
    }
    // A Kotlin extension function is a method of its receiver type as calls see it.
    if (c.language == "kotlin") {
      if (const auto receiver = kotlin_extension_receiver(c.signature_hint, c.simple_name); receiver && receiver != owners[i - 1].owner) {
        x.methods_by_owner[TextTripleView{c.language, *receiver, c.simple_name}].push_back(id);
      }
    }
  }
  for (const auto& entry : x.methods_by_owner) {
    const TextTripleView& key = entry.first;
    if (key[0] == "rust") x.rust_method_types.insert(key[1]);
    x.method_owner_types.insert({key[0], key[1]});
  }
}

// Whether `c` is declared in a Python stub (".pyi") while `named` bears its name in a source
// file: the definition that runs is the source's.
bool python_stub_behind_source(const Graph& graph, const CallableNode& c, CallableId named) {
  if (c.language != "python") return false;
  const auto in_stub = [&](FileId file) {
    const FileRecord* f = graph.files.find(file);
    return f != nullptr && std::string_view(f->path).ends_with(".pyi");
  };
  const CallableNode* other = graph.callables.find(named);
  return other != nullptr && in_stub(c.file) && !in_stub(other->file);
}

struct EntryFileHash {
  std::uint64_t operator()(const std::pair<std::uint32_t, FileId>& k) const noexcept {
    return (static_cast<std::uint64_t>(k.first) * 0x9E3779B97F4A7C15ULL) ^ QuickIdHash{}(k.second);
  }
};

// The tables by name, owner and self type: each filled in the callables' order.
// `entry_of` gets, for each callable of the graph by position, the position of its entry in
// the table, so later steps find a callable's entry without hashing its name again.
void index_qualified_names(const Graph& graph, CrossFileIndex& x, std::vector<std::uint32_t>& entry_of) {
  x.callable_by_qualified_name.reserve(graph.callables.size());
  entry_of.resize(graph.callables.size());
  std::size_t p = 0;
  for (const auto& [id, c] : graph.callables) {
    const auto [it, added] = x.callable_by_qualified_name.try_emplace(TextPairView{c.language, c.qualified_name}, id);
    if (!added && !python_stub_behind_source(graph, c, it->second)) it->second = id;
    entry_of[p++] = static_cast<std::uint32_t>(it - x.callable_by_qualified_name.begin());
  }
  // Python names defined again in their own file: the entries met more than once, then
  // their callables by file.
  std::vector<std::uint32_t> seen(x.callable_by_qualified_name.size(), 0);
  p = 0;
  for (const auto& [id, c] : graph.callables) {
    if (c.language == "python") ++seen[entry_of[p]];
    ++p;
  }
  FlatMap<std::pair<std::uint32_t, FileId>, std::uint32_t, EntryFileHash, FlatEqual> group_of;
  p = 0;
  for (const auto& [id, c] : graph.callables) {
    const std::uint32_t entry = entry_of[p++];
    if (c.language != "python" || seen[entry] < 2) continue;
    const auto [it, added] =
        group_of.try_emplace({entry, c.file}, static_cast<std::uint32_t>(x.python_redefinitions.size()));
    if (added) x.python_redefinitions.emplace_back();
    x.python_redefinitions[it->second].push_back(id);
  }
  for (std::uint32_t g = 0; g < x.python_redefinitions.size(); ++g) {
    if (x.python_redefinitions[g].size() < 2) continue;
    for (CallableId id : x.python_redefinitions[g]) x.python_redefinition_of.try_emplace(id, g);
  }
  for (const auto& [key, id] : x.callable_by_qualified_name) {
    if (key[0] == "rust") x.rust_crates.insert(first_double_colon_segment(key[1]));
    if (!x.languages_with_double_colons.contains(key[0]) && key[1].find("::") != std::string_view::npos) {
      x.languages_with_double_colons.insert(key[0]);
    }
  }
}

void index_simple_names(const Graph& graph, CrossFileIndex& x) {
  x.callables_by_simple_name.reserve(graph.callables.size());
  for (const auto& [id, c] : graph.callables) x.callables_by_simple_name[TextPairView{c.language, c.simple_name}].push_back(id);
}

void index_self_types(const Graph& graph, std::span<const CallableOwner> owners, CrossFileIndex& x) {
  x.methods_by_self_type.reserve(graph.callables.size());
  std::size_t i = 0;
  for (const auto& [id, c] : graph.callables) {
    if (const auto& self_type = owners[i++].self_type) {
      x.methods_by_self_type[TextTripleView{c.language, *self_type, c.simple_name}].push_back(id);
    }
  }
}

// What one file's facts say about base types: each type's base names (types in the order
// first met, names each once, as `push_base_name` keeps them), and the owner types of
// methods whose class derives from ABC, ABCMeta or Protocol. Files are read on the pool;
// the index then merges them in file order.
struct FileBaseFacts {
  FlatTextPairMap<std::vector<std::string_view>> bases;
  std::vector<TextPairView> abstract_types;
};

// Whether a base named ABC, ABCMeta or Protocol is the standard library's: in Python, one
// that the file imports from typing, typing_extensions or abc or names through those modules
// (abc.ABC), or a bare name no import binds; asyncio's protocols.Protocol is no abstract class.
bool names_abstract_base(const FileExtraction& f, std::string_view base,
                         std::optional<std::unordered_map<std::string_view, std::string>>& bindings) {
  if (f.language != "python") return true;
  if (!bindings) bindings = python_import_bindings(f);
  const auto standard = [](std::string_view module) {
    module = module.substr(0, module.find('.'));
    return module == "typing" || module == "typing_extensions" || module == "abc";
  };
  const std::size_t dot = base.find('.');
  const auto bound = bindings->find(base.substr(0, dot));
  if (bound == bindings->end()) return dot == std::string_view::npos || standard(base);
  return standard(bound->second);
}

std::vector<FileBaseFacts> file_base_facts(std::span<const FileExtraction> files) {
  std::vector<FileBaseFacts> out(files.size());
  parallel_for_indexed(files.size(), [&](std::size_t i) {
    const FileExtraction& f = files[i];
    FileBaseFacts& facts = out[i];
    for (const BaseTypeList& list : f.class_bases) {
      std::vector<std::string_view>& names = facts.bases[TextPairView{f.language, after_last_byte_of(list.class_name, ".")}];
      for (const std::string& base : list.bases) push_base_name(names, base);
    }
    // The methods of a class follow one another and carry its bases alike: one that has
    // the qualifier and the bases of the method read just before adds nothing, and is
    // passed over without working out its owner again.
    std::string_view last_qualifier;
    const std::vector<std::string>* last_bases = nullptr;
    std::optional<std::unordered_map<std::string_view, std::string>> bindings;  // read on first need
    for (const ExtractedCallable& c : f.callables) {
      if (c.implemented_traits.empty()) continue;
      const auto split = split_qualified_name(c.qualified_name);
      if (last_bases != nullptr && split && split->first == last_qualifier && c.implemented_traits == *last_bases) continue;
      const auto owner = owner_type_of(c.qualified_name);
      if (!owner) continue;
      last_qualifier = split->first;
      last_bases = &c.implemented_traits;
      std::vector<std::string_view>& names = facts.bases[TextPairView{f.language, *owner}];
      for (const std::string& base : c.implemented_traits) push_base_name(names, base);
      for (const std::string& base : c.implemented_traits) {
        const std::string_view name = after_last_byte_of(base_stem(base), ".:");
        if ((name == "ABC" || name == "ABCMeta" || name == "Protocol") && names_abstract_base(f, base_stem(base), bindings)) {
          const TextPairView type{f.language, *owner};
          if (facts.abstract_types.empty() || facts.abstract_types.back() != type) facts.abstract_types.push_back(type);
          break;
        }
      }
    }
  });
  return out;
}

// Every method of a class deriving from ABC, ABCMeta or Protocol counts as abstract, as does
// every callable decorated abstractmethod.
void index_abstract_methods(const Graph& graph, std::span<const FileBaseFacts> file_bases,
                            std::span<const CallableOwner> owners, CrossFileIndex& x) {
  FlatTextPairSet abstract_types;
  for (const FileBaseFacts& facts : file_bases) {
    for (const TextPairView& type : facts.abstract_types) abstract_types.insert(type);
  }
  std::size_t i = 0;
  for (const auto& [id, c] : graph.callables) {
    const std::optional<std::string_view>& owner = owners[i++].owner;
    const bool decorated = std::any_of(c.attributes.begin(), c.attributes.end(), [](const std::string& a) {
      return a.find("abstractmethod") != std::string::npos;
    });
    if (decorated) {
      x.abstract_methods.insert(id);
      continue;
    }
    if (owner && !abstract_types.empty() && abstract_types.contains(TextPairView{c.language, *owner})) {
      x.abstract_methods.insert(id);
    }
  }
}

void index_signatures(const Graph& graph, CrossFileIndex& x) {
  x.signature_by_callable.reserve(graph.callables.size());
  for (const auto& [id, c] : graph.callables) {
    if (c.signature_hint.find('(') != std::string::npos) x.signature_by_callable.try_emplace(id, c.signature_hint);
  }
}

// The facts of each JavaScript and TypeScript callable of the graph, from the first record of
// its file with its span and name.
void index_js_callable_facts(const Graph& graph, CrossFileIndex& x) {
  struct FileFacts {
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> by_span;  // positions, list order
    std::vector<bool> nested;
  };
  const auto span_key = [](std::uint32_t start, std::uint32_t end) {
    return (static_cast<std::uint64_t>(start) << 32) | end;
  };
  std::unordered_map<FileId, FileFacts, QuickIdHash> by_file;
  for (const auto& [id, c] : graph.callables) {
    if (c.language != "javascript" && c.language != "typescript") continue;
    const auto file = x.file_by_id.find(c.file);
    if (file == x.file_by_id.end()) continue;
    const std::vector<ExtractedCallable>& callables = file->second->callables;
    auto [facts, fresh] = by_file.try_emplace(c.file);
    if (fresh) {
      const CallableNesting nesting(callables);
      facts->second.nested.resize(callables.size());
      for (std::uint32_t i = 0; i < callables.size(); ++i) {
        facts->second.by_span[span_key(callables[i].start_byte, callables[i].end_byte)].push_back(i);
        facts->second.nested[i] = nesting.scope_of(i).has_value();
      }
    }
    CrossFileIndex::JsCallableFacts f;
    if (const auto at = facts->second.by_span.find(span_key(c.start_byte, c.end_byte)); at != facts->second.by_span.end()) {
      f.nested = facts->second.nested[at->second.front()];
      for (std::uint32_t i : at->second) {
        if (callables[i].name != c.simple_name) continue;
        f.naming = callables[i].js_naming;
        f.known = true;
        break;
      }
    }
    x.js_callable_facts.try_emplace(id, f);
  }
}

// Scala's types by their keys, from the class facts and the methods of the Scala files.
void index_scala_types(std::span<const FileExtraction> files, CrossFileIndex& x) {
  for (const FileExtraction& f : files) {
    if (f.language != "scala") continue;
    std::string_view package;
    for (const ImportFact& fact : f.imports) {
      if (fact.kind == "package") package = fact.target;
    }
    const auto in_file = [&](std::string_view key) {
      x.scala.add_key(key);
      std::vector<std::string_view>& packages = x.scala.packages[key];
      if (std::find(packages.begin(), packages.end(), package) == packages.end()) packages.push_back(package);
    };
    for (const BaseTypeList& b : f.class_bases) {
      in_file(b.class_name);
      std::vector<std::string_view>& bases = x.scala.bases[b.class_name];
      for (const std::string& base : b.bases) bases.emplace_back(base);
    }
    for (const FieldType& field : f.field_types) {
      in_file(field.owner);
      x.scala.declared.insert(TextPairViewKey{field.owner, field.field});
    }
    for (const ExtractedCallable& c : f.callables) {
      const std::size_t entry = x.callable_by_span.index_of(SpanKey{f.file, c.start_byte, c.end_byte});
      if (entry == decltype(x.callable_by_span)::kNone) continue;
      const CallableId id = x.callable_by_span.entry_at(entry).second;
      const std::string_view key = scala_owner_key(x.scala, c, c.qualified_name);
      if (key.empty()) continue;
      in_file(key);
      x.scala.owner_of.try_emplace(id, key);
      x.scala.methods[TextPairViewKey{key, c.name}].push_back(id);
    }
  }
}

void index_bases(std::span<const FileBaseFacts> file_bases, CrossFileIndex& x) {
  for (const FileBaseFacts& facts : file_bases) {
    for (const auto& [type, names] : facts.bases) {
      std::vector<std::string_view>& all = x.bases_by_type[type];
      for (std::string_view name : names) {
        if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(name);
      }
    }
  }
}

void index_rust_reexports(std::span<const FileExtraction> files, CrossFileIndex& x) {
  for (const FileExtraction& f : files) {
    if (f.language != "rust") continue;
    const std::string_view crate = rust_file_crate_name(f);
    const std::string module = common_module_path(f.callables, crate);
    for (const ImportFact& fact : f.imports) {
      if (fact.kind != "pub-use") continue;
      std::string full = resolve_rust_use_path(trim_white_space(fact.target), crate, module);
      std::string_view exported = fact.alias;
      if (exported.empty()) {
        const std::size_t at = full.rfind("::");
        exported = at == std::string::npos ? std::string_view(full) : std::string_view(full).substr(at + 2);
      }
      std::string key = std::string(crate) + "::" + std::string(exported);
      x.rust_reexports[TextPair{"rust", std::move(key)}] = std::move(full);
    }
  }
}

// Needs the tables by qualified and simple name, the abstract methods and the file
// positions; each entry fills its own slots, so the entries run in parallel.
void index_simple_name_candidates(const Graph& graph, std::span<const std::uint32_t> qualified_entry_of,
                                  CrossFileIndex& x) {
  const std::size_t entries = x.callables_by_simple_name.size();
  x.glob_candidates_at.assign(entries + 1, 0);
  for (std::size_t i = 0; i < entries; ++i) {
    x.glob_candidates_at[i + 1] = x.glob_candidates_at[i] + x.callables_by_simple_name.entry_at(i).second.size();
  }
  x.glob_candidates.resize(x.glob_candidates_at.back());
  x.fanout_candidates.resize(x.callables_by_simple_name.size());
  x.fanout_keyword_names.resize(x.callables_by_simple_name.size());
  parallel_for_indexed(x.callables_by_simple_name.size(), [&](std::size_t i) {
    const std::vector<CallableId>& ids = x.callables_by_simple_name.entry_at(i).second;
    std::vector<FanoutCandidate>& concrete = x.fanout_candidates[i];
    for (CallableId id : ids) {
      if (!x.abstract_methods.contains(id)) concrete.push_back({id, {}});
    }
    if (concrete.empty()) {
      concrete.reserve(ids.size());
      for (CallableId id : ids) concrete.push_back({id, {}});
    }
    // The keyword names matter only where they may narrow several candidates.
    std::vector<std::string_view>& names = x.fanout_keyword_names[i];
    for (FanoutCandidate& c : concrete) {
      const auto it = x.signature_by_callable.find(c.id);
      if (it == x.signature_by_callable.end()) continue;
      c.signature = it->second;
      if (concrete.size() < 2) continue;
      c.keywords_at = static_cast<std::uint32_t>(names.size());
      c.any_keyword = takes_any_keyword(c.signature, names);
      c.keyword_count = static_cast<std::uint32_t>(names.size()) - c.keywords_at;
    }
    GlobCandidate* out = x.glob_candidates.data() + x.glob_candidates_at[i];
    // The entry's callables are of its language, so each one's qualified-name entry is the
    // one under (language, its qualified name).
    for (CallableId id : ids) {
      GlobCandidate c;
      c.by_qualified_name = id;
      c.id = id;
      if (const auto at = graph.callables.position(id)) {
        c.by_qualified_name = x.callable_by_qualified_name.entry_at(qualified_entry_of[*at]).second;
        if (const auto it = x.file_position.find(graph.callables.at_position(*at).second.file); it != x.file_position.end()) {
          c.file_position = static_cast<std::uint32_t>(it->second);
        }
      }
      *out++ = c;
    }
  });
}

void index_spans(const Graph& graph, CrossFileIndex& x) {
  x.callable_by_span.reserve(graph.callables.size());
  x.span_positions.reserve(graph.callables.size());
  std::uint32_t p = 0;
  for (const auto& [id, c] : graph.callables) {
    if (x.callable_by_span.try_emplace({c.file, c.start_byte, c.end_byte}, id).second) x.span_positions.push_back(p);
    ++p;
  }
}

void index_files(std::span<const FileExtraction> files, CrossFileIndex& x) {
  x.lower_paths.reserve(files.size());
  for (const FileExtraction& f : files) {
    std::string lower = to_lossy_text(f.path);
    for (char& ch : lower) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    x.lower_paths.push_back(std::move(lower));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileExtraction& f = files[i];
    x.file_by_id[f.file] = &f;
    x.file_position.try_emplace(f.file, i);
    x.files_by_language[f.language].push_back({f.file, x.lower_paths[i]});
    x.file_by_path.try_emplace(path_key(f.path), &f);
    if (const auto name = path_file_name(f.path)) x.files_by_name[*name].push_back(&f);
  }
}

}  // namespace

std::uint64_t SpanKeyHash::operator()(const SpanKey& k) const noexcept {
  return quick_word_hash((static_cast<std::uint64_t>(k.start_byte) << 32) | k.end_byte, quick_word_hash(k.file.value));
}

std::span<const OutgoingEdge> edges_out_of(const CrossFileIndex& index, std::size_t source) {
  if (source + 1 >= index.edges_from_at.size()) return {};
  return std::span<const OutgoingEdge>(index.edges_from).subspan(
      index.edges_from_at[source], index.edges_from_at[source + 1] - index.edges_from_at[source]);
}

namespace {
// The edges of a group that leave from `site_byte`.
std::span<const OutgoingEdge> edges_at(std::span<const OutgoingEdge> edges, std::uint32_t site_byte) {
  const auto first = std::lower_bound(edges.begin(), edges.end(), site_byte,
                                      [](const OutgoingEdge& e, std::uint32_t b) { return e.site_byte < b; });
  auto last = first;
  while (last != edges.end() && last->site_byte == site_byte) ++last;
  return {first, last};
}
}  // namespace

bool resolves_site(std::span<const OutgoingEdge> edges, std::uint32_t site_byte, std::string_view name) {
  for (const OutgoingEdge& e : edges_at(edges, site_byte)) {
    if (e.dst_in_graph && e.dst_name == name) return true;
  }
  return false;
}

bool has_edge_to(std::span<const OutgoingEdge> edges, CallableId dst, std::uint32_t site_byte) {
  for (const OutgoingEdge& e : edges_at(edges, site_byte)) {
    if (e.dst == dst) return true;
  }
  return false;
}

std::string path_key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (const PathComponent& c : path_components(path)) {
    switch (c.kind) {
      case ComponentKind::Root: key += '/'; continue;
      case ComponentKind::CurDir: key += '.'; break;
      case ComponentKind::ParentDir: key += ".."; break;
      case ComponentKind::Normal: key += c.text; break;
    }
    key += '/';
  }
  return key;
}

void push_base_name(std::vector<std::string_view>& names, std::string_view base) {
  const std::string_view name = after_last_byte_of(base_stem(base), ".:\\");
  if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return;
  names.push_back(name);
}

std::string common_module_path(std::span<const ExtractedCallable> callables, std::string_view crate_name) {
  std::vector<std::string_view> common;
  bool first = true;
  for (const ExtractedCallable& c : callables) {
    std::vector<std::string_view> segments;
    std::string_view rest = c.qualified_name;
    while (true) {
      const std::size_t at = rest.find("::");
      if (at == std::string_view::npos) break;  // the last segment is dropped
      segments.push_back(rest.substr(0, at));
      rest.remove_prefix(at + 2);
    }
    if (first) {
      common = std::move(segments);
      first = false;
      continue;
    }
    std::size_t n = 0;
    while (n < common.size() && n < segments.size() && common[n] == segments[n]) ++n;
    common.resize(n);
  }
  if (common.empty()) return std::string(crate_name);
  std::string out;
  for (std::size_t i = 0; i < common.size(); ++i) {
    if (i != 0) out += "::";
    out += common[i];
  }
  return out;
}

std::string resolve_rust_use_path(std::string_view path, std::string_view crate_name, std::string_view module_path) {
  if (path.empty()) return {};
  if (path == "self") return std::string(module_path);
  if (path == "crate") return std::string(crate_name);
  if (path.starts_with("crate::")) return std::string(crate_name) + std::string(path.substr(5));
  if (path.starts_with("self::")) {
    const std::string_view rest = path.substr(6);
    if (module_path.empty()) return std::string(rest);
    return std::string(module_path) + "::" + std::string(rest);
  }
  if (path == "super" || path.starts_with("super::")) {
    std::vector<std::string_view> segments;
    std::string_view m = module_path;
    while (true) {
      const std::size_t at = m.find("::");
      const std::string_view piece = m.substr(0, at);
      if (!piece.empty()) segments.push_back(piece);
      if (at == std::string_view::npos) break;
      m.remove_prefix(at + 2);
    }
    std::string_view rest = path;
    while (rest.starts_with("super::")) {
      if (!segments.empty()) segments.pop_back();
      rest.remove_prefix(7);
    }
    if (rest == "super") {
      if (!segments.empty()) segments.pop_back();
      rest = {};
    }
    std::string prefix;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (i != 0) prefix += "::";
      prefix += segments[i];
    }
    if (rest.empty()) return prefix;
    if (prefix.empty()) return std::string(rest);
    return prefix + "::" + std::string(rest);
  }
  return std::string(path);
}

std::string_view rust_file_crate_name(const FileExtraction& file) {
  for (const ImportFact& fact : file.imports) {
    if (fact.kind == "crate-root") return fact.target;
  }
  if (!file.callables.empty()) return first_double_colon_segment(file.callables.front().qualified_name);
  return "crate";
}

CrossFileIndex index_callables_and_files(const Graph& graph, std::span<const FileExtraction> files,
                                         std::uint32_t fanout_cap, bool dynamic_dispatch) {
  CrossFileIndex x;
  x.graph = &graph;
  x.files = files;
  x.fanout_cap = fanout_cap;
  x.dynamic_dispatch = dynamic_dispatch;
  // Each step fills its own tables of the index from the frozen callables and facts, so
  // they run side by side, one job per table or two (the longest chain of jobs bounds the
  // wall time); each fills its tables in the order a single thread would. The first round
  // holds every step that reads only the callables and the facts; the second, those that
  // read what the first worked out (the owners, the base facts, the tables by name and the
  // abstract methods), the candidates in one chain after the abstract methods they read.
  std::vector<CallableOwner> owners;
  std::vector<FileBaseFacts> file_bases;
  std::vector<std::uint32_t> qualified_entry_of;
  run_side_by_side(
      [&] { owners = callable_owners(graph); }, [&] { file_bases = file_base_facts(files); },
      [&] { index_qualified_names(graph, x, qualified_entry_of); }, [&] { index_simple_names(graph, x); },
      [&] { index_signatures(graph, x); }, [&] { index_rust_reexports(files, x); }, [&] { index_spans(graph, x); },
      [&] { index_files(files, x); }, [&] { x.go = index_go_callables(graph); });
  run_side_by_side(
      [&] { index_methods_by_owner(graph, owners, x); }, [&] { index_self_types(graph, owners, x); },
      [&] {
        index_bases(file_bases, x);
        for (const FileExtraction& f : files) {
          if (f.language != "typescript") continue;
          for (const TypeAlias& a : f.type_aliases) x.js_methodless_types.insert({f.language, a.alias});
        }
      },
      [&] {
        index_abstract_methods(graph, file_bases, owners, x);
        index_simple_name_candidates(graph, qualified_entry_of, x);
      },
      [&] { index_js_callable_facts(graph, x); }, [&] { index_scala_types(files, x); });
  return x;
}

void index_graph_edges(const Graph& graph, CrossFileIndex& x) { index_edges_by_source(graph, x); }

CrossFileIndex new_cross_file_index(const Graph& graph, std::span<const FileExtraction> files,
                                    std::uint32_t fanout_cap, bool dynamic_dispatch) {
  CrossFileIndex x = index_callables_and_files(graph, files, fanout_cap, dynamic_dispatch);
  index_graph_edges(graph, x);
  return x;
}

}  // namespace qov
