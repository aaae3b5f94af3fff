// The cross-file index: the one read-only structure through which cross-file resolution
// looks up files, callables, owner types, base classes, Rust crates and re-exports.
//
// Built once per pass from the graph as the in-file passes left it and from
// every file's facts; read afterwards, without locks, by the per-file jobs running in
// parallel. Nothing changes it once built.
//
// Ownership: the graph and the fact records must outlive the index and stay unchanged while
// it lives: most keys are views into their texts (a callable's language and names, a file's
// path, a base name cut out of a base text). Texts the index builds (path keys, lower-cased
// paths, re-export paths) it owns.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/external.hpp"
#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/flat_map.hpp"
#include "resolve/go_scope.hpp"
#include "resolve/lookups.hpp"
#include "resolve/scala_scope.hpp"

namespace qov {

inline constexpr std::string_view kCrossFileResolver = "cross-file:imports";

// A callable's span in its file.
struct SpanKey {
  FileId file;
  std::uint32_t start_byte = 0;
  std::uint32_t end_byte = 0;
  friend bool operator==(const SpanKey&, const SpanKey&) = default;
};
struct SpanKeyHash {
  std::uint64_t operator()(const SpanKey& k) const noexcept;
};

// An edge of the graph as read from its source: the site, the target, and the target's
// simple name when the target is in the graph.
struct OutgoingEdge {
  std::uint32_t site_byte = 0;
  CallableId dst;
  bool dst_in_graph = false;
  std::string_view dst_name;  // into the graph's callable
};

// One callable of a simple-name entry as the glob-import step reads it: the callable its
// qualified name stands for in the index, and the position of its file in the analysed files
// (`kNoFilePosition` for a file not among them).
inline constexpr std::uint32_t kNoFilePosition = 0xFFFFFFFFu;
struct GlobCandidate {
  CallableId by_qualified_name;
  CallableId id;  // the callable itself: one overload of a set that shares the qualified name
  std::uint32_t file_position = kNoFilePosition;
};

// One callable of a simple-name entry as the name fan-out reads it: its id, its signature
// when that has a parameter list (else empty), and the keyword names the signature takes
// (`takes_any_keyword`): any, or those at `keywords_at` of the entry's list of names. The
// names are read only for an entry of several candidates: one alone stays whatever the
// call's keywords are, so for it they always read "any".
struct FanoutCandidate {
  CallableId id;
  std::string_view signature;  // into the graph's callable
  bool any_keyword = true;
  std::uint32_t keywords_at = 0;
  std::uint32_t keyword_count = 0;
};

// One analysed file of a language: its id and its path, lossily as text and ASCII-lower-cased.
struct LanguageFile {
  FileId file;
  std::string_view lower_path;  // into CrossFileIndex::lower_paths
};

template <class V>
using TextViewIndex = std::unordered_map<std::string_view, V, TextHash, std::equal_to<>>;

// The Rust standard type names: a trait implemented for one of them is indexed by its self
// type only (see `new_cross_file_index`).
inline constexpr std::string_view kRustStdTypeNames[] = {
    "String",   "str",     "Vec", "Option", "Result", "Box",  "Arc",  "Rc",   "Cow",  "HashMap", "HashSet", "BTreeMap",
    "BTreeSet", "VecDeque", "PathBuf", "Path", "OsString", "i8", "i16", "i32", "i64", "i128", "u8",  "u16",
    "u32",      "u64",     "u128", "isize", "usize", "f32", "f64", "bool", "char", "()"};

struct CrossFileIndex {
  const Graph* graph = nullptr;
  std::span<const FileExtraction> files;

  // Files. Paths compare component by component (`path_key`); for a repeated path the
  // first file keeps the key.
  TextIndex<const FileExtraction*> file_by_path;
  // Final path component (extension included) to the files that end in it, file order.
  TextViewIndex<std::vector<const FileExtraction*>> files_by_name;
  // Language to its files, file order.
  TextViewIndex<std::vector<LanguageFile>> files_by_language;
  FlatMap<FileId, const FileExtraction*, QuickIdHash, FlatEqual> file_by_id;
  // The lower-cased path of each file, by position in `files`, and the position of a file id.
  std::vector<std::string> lower_paths;
  FlatMap<FileId, std::size_t, QuickIdHash, FlatEqual> file_position;

  // Callables, all of the graph.
  FlatTextPairMap<CallableId> callable_by_qualified_name;    // (language, qualified name): the last in graph order
  FlatMap<SpanKey, CallableId, SpanKeyHash, FlatEqual> callable_by_span;  // the first in graph order
  // Beside `callable_by_span`, entry by entry: the callable's position in the graph.
  std::vector<std::uint32_t> span_positions;
  // The graph's edges grouped by their source: those out of the callable at position p of
  // the graph are `edges_from[edges_from_at[p] .. edges_from_at[p + 1])`, in site-byte order
  // (graph order among equal bytes). An edge whose source is not in the graph is left out.
  // A per-file job reads the group of each of its callables once and finds its sites in it.
  std::vector<std::uint32_t> edges_from_at;
  std::vector<OutgoingEdge> edges_from;
  FlatTextPairMap<std::vector<CallableId>> callables_by_simple_name;  // (language, simple name), graph order
  // Beside `callables_by_simple_name`, entry by entry (`index_of`) and id by id, in one list:
  // those of entry e are `glob_candidates[glob_candidates_at[e] .. glob_candidates_at[e + 1])`.
  std::vector<GlobCandidate> glob_candidates;
  std::vector<std::size_t> glob_candidates_at;
  std::span<const GlobCandidate> glob_candidates_of(std::size_t entry) const {
    return std::span<const GlobCandidate>(glob_candidates)
        .subspan(glob_candidates_at[entry], glob_candidates_at[entry + 1] - glob_candidates_at[entry]);
  }
  // Beside `callables_by_simple_name` too: the entry's callables that are not abstract (all
  // of them when every one is), in the entry's order.
  std::vector<std::vector<FanoutCandidate>> fanout_candidates;
  // Beside `fanout_candidates`: the keyword names of each entry's candidates, into their
  // signatures.
  std::vector<std::vector<std::string_view>> fanout_keyword_names;
  std::string_view resolver_tag{kCrossFileResolver};  // a constant: the edges point at it
  FlatTextTripleMap<std::vector<CallableId>> methods_by_owner;      // (language, owner type, simple name)
  FlatTextTripleMap<std::vector<CallableId>> methods_by_self_type;  // (language, self type, simple name)
  TextPairIndex<std::string> rust_reexports;  // ("rust", crate::exported name) to the full target path
  FlatTextPairMap<std::vector<std::string_view>> bases_by_type;  // (language, type) to base names, each once
  FlatTextPairSet method_owner_types;
  // (language, name) of the TypeScript interfaces, type aliases and enums of the tree: no
  // method belongs to them, so a call through one is read as a call on an untyped object.
  FlatTextPairSet js_methodless_types;
  // Python callables defined more than once under one qualified name in one file (in the
  // branches of an if, typing overloads before their implementation): each such callable to
  // its group, which lists the group's callables in graph order.
  FlatIdMap<std::uint32_t> python_redefinition_of;
  std::vector<std::vector<CallableId>> python_redefinitions;
  FlatIdSet abstract_methods;
  FlatIdMap<std::string_view> signature_by_callable;
  // JavaScript and TypeScript callables: how the code names each (`js_naming` of its
  // extraction record) and whether another callable of its file holds it, read once here
  // rather than from the file's callables at every call that finds it.
  struct JsCallableFacts {
    std::uint8_t naming = 0;
    bool known = false;   // a record of the file has the callable's span and name
    bool nested = false;  // another callable of the file holds its span
  };
  FlatIdMap<JsCallableFacts> js_callable_facts;
  // Scala's types by the path of scopes that names them (resolve/scala_scope.hpp).
  ScalaTypes scala;

  std::uint32_t fanout_cap = 5;
  bool dynamic_dispatch = false;

  NameViewSet rust_crates;        // first "::" segment of every Rust qualified name
  // The languages some qualified name of which holds "::": in any other, a name with "::"
  // names no callable.
  NameViewSet languages_with_double_colons;
  NameViewSet rust_method_types;  // owner types of Rust methods
  GoCallables go;                 // the Go callables by package directory, import name and package
};

// The entry of the index's simple-name table under one site's language and callee, looked
// up on first use and then kept: a site asks for it from several steps (the fan-out's, the
// value reference's, the unresolved record's), and the look-up hashes and compares texts.
class SameNamedEntry {
 public:
  SameNamedEntry(const CrossFileIndex& index, std::string_view language, std::string_view callee)
      : index_(index), language_(language), callee_(callee) {}
  // The entry's position in `callables_by_simple_name`, or its `kNone`.
  std::size_t position() {
    if (!known_) {
      at_ = index_.callables_by_simple_name.index_of(TextPairView{language_, callee_});
      known_ = true;
    }
    return at_;
  }
  // The callables of the name in graph order, or null.
  const std::vector<CallableId>* ids() {
    const std::size_t at = position();
    return at == decltype(index_.callables_by_simple_name)::kNone ? nullptr
                                                                   : &index_.callables_by_simple_name.entry_at(at).second;
  }

 private:
  const CrossFileIndex& index_;
  std::string_view language_;
  std::string_view callee_;
  std::size_t at_ = 0;
  bool known_ = false;
};

// Builds the index over `graph` and `files` (the driver's file order, each record with its
// file id). Both must outlive the index unchanged. Cannot fail; a name the name helpers
// cannot split adds nothing.
CrossFileIndex new_cross_file_index(const Graph& graph, std::span<const FileExtraction> files,
                                    std::uint32_t fanout_cap, bool dynamic_dispatch);

// The same in two parts, for a driver that builds the index while the graph's edge list is
// still growing: every table but the edges grouped by source, which reads the graph's
// callables and files only (the edge list may change meanwhile, the callables may not);
// then, once the edge list is final, the edges grouped by source.
CrossFileIndex index_callables_and_files(const Graph& graph, std::span<const FileExtraction> files,
                                         std::uint32_t fanout_cap, bool dynamic_dispatch);
void index_graph_edges(const Graph& graph, CrossFileIndex& index);

// The edges out of the callable at position `source` of the graph (none past its end).
std::span<const OutgoingEdge> edges_out_of(const CrossFileIndex& index, std::size_t source);

// Whether some edge of `edges` (one source's group) leaves from `site_byte` to a callable of
// the graph named `name`: an earlier pass resolved that call site.
bool resolves_site(std::span<const OutgoingEdge> edges, std::uint32_t site_byte, std::string_view name);

// Whether some edge of `edges` (one source's group) leaves from `site_byte` to `dst`.
bool has_edge_to(std::span<const OutgoingEdge> edges, CallableId dst, std::uint32_t site_byte);

// The key under which `file_by_path` holds a path: its components (`path_components`), so
// "a//b" and "a/./b" are one path. Lexical: nothing is looked up on disk.
std::string path_key(std::string_view path);

// Appends the bare name of a base text unless it is empty or already listed: cut at the
// first "[" or "<", trimmed, the part after the last ".", ":" or backslash. The result is a
// view into `base`.
void push_base_name(std::vector<std::string_view>& names, std::string_view base);

// A Rust file's module path: the longest common "::" prefix of its callables' qualifiers,
// or the crate name when there is none.
std::string common_module_path(std::span<const ExtractedCallable> callables, std::string_view crate_name);

// A Rust use path made absolute against the crate and the module it is written in
// ("self", "super", "crate" and their "::" forms); any other path unchanged.
std::string resolve_rust_use_path(std::string_view path, std::string_view crate_name, std::string_view module_path);

// A Rust file's crate name as the index reads it: its first "crate-root" import, else the
// first segment of its first callable, else "crate".
std::string_view rust_file_crate_name(const FileExtraction& file);

}  // namespace qov
