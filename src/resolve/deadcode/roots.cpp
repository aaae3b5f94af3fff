#include "resolve/deadcode/roots.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "core/byte_scan.hpp"
#include "core/error.hpp"
#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "resolve/deadcode/attributes.hpp"
#include "resolve/deadcode/lang_name_key.hpp"
#include "resolve/deadcode/language_table.hpp"
#include "resolve/ffi_marker.hpp"
#include "resolve/names.hpp"
#include "resolve/python_scope.hpp"

namespace qov {
namespace {

constexpr std::string_view kFfiExportNames[] = {"no_mangle",    "export_name", "pyfunction",
                                                "pymethods",    "pyclass",     "wasm_bindgen",
                                                "napi",         "uniffi::export"};
// Compared with the attribute before its argument list is cut away, unlike the names above.
constexpr std::string_view kUnsafeNoMangle = "unsafe(no_mangle)";

constexpr std::string_view kTestAttributeNames[] = {"test",       "tokio::test", "async_std::test", "bench",
                                                    "rstest",     "proptest",    "quickcheck",      "test_case",
                                                    "pytest.mark", "Test",       "Fact",            "Theory",
                                                    "TestMethod"};

constexpr std::string_view kFrameworkAttributeNames[] = {
    "app.route", "route",          "get",         "post",  "put",  "delete",          "patch",   "pytest.fixture",
    "fixture",   "click.command",  "click.group", "celery.task",    "task", "tokio::main", "actix_web::main",
    "command",   "event_handler"};

constexpr std::string_view kImplicitRustTraits[] = {
    "Drop",       "Display",    "Debug",      "Default",     "From",        "Into",      "TryFrom",  "TryInto",
    "Deref",      "DerefMut",   "Iterator",   "IntoIterator", "DoubleEndedIterator", "ExactSizeIterator",
    "PartialEq",  "Eq",         "PartialOrd", "Ord",         "Hash",        "Clone",     "Copy",     "Serialize",
    "Deserialize", "Error",     "FromStr",    "Add",         "Sub",         "Mul",       "Div",      "Rem",
    "Neg",        "Not",        "AddAssign",  "SubAssign",   "Index",       "IndexMut",  "Fn",       "FnMut",
    "FnOnce",     "Future",     "Send",       "Sync",        "Write",       "Read",      "AsRef",    "AsMut",
    "Borrow",     "BorrowMut",  "ToString",   "Visitor",     "Serializer",  "Deserializer", "SeqAccess",
    "MapAccess"};

// Lifecycle names that count in every language.
constexpr std::string_view kUniversalLifecycle[] = {"to_s",     "equals",   "Dispose",   "toString",
                                                    "hashCode", "describe", "initialize"};

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Steps 1 to 5 of `attribute_head`: the text without its attribute punctuation, before the
// cuts at "(" and "=".
std::string_view strip_attribute_marks(std::string_view text) {
  text = trim_white_space(text);
  if (text.starts_with("#[")) text.remove_prefix(2);
  if (text.starts_with('[')) text.remove_prefix(1);
  if (text.starts_with('@')) text.remove_prefix(1);
  if (text.ends_with(']')) text.remove_suffix(1);
  return text;
}

bool has_prefix_and_more(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && name.starts_with(prefix);
}

bool matches_test_name(TestNameRule rule, std::string_view name) {
  switch (rule) {
    case TestNameRule::Go:
      return has_prefix_and_more(name, "Test") || has_prefix_and_more(name, "Fuzz") || name.starts_with("Benchmark") ||
             name.starts_with("Example");
    case TestNameRule::Python:
      return name.starts_with("test_") || name == "setUp" || name == "tearDown";
    case TestNameRule::Ruby:
      return name.starts_with("test_");
    case TestNameRule::None:
      return false;
    case TestNameRule::TestPrefix:
      return name.starts_with("test_") || name.starts_with("Test");
  }
  return false;
}

// The last "::" piece of a text (the whole text when it has none).
std::string_view last_path_segment(std::string_view text) {
  const std::size_t at = text.rfind("::");
  return at == std::string_view::npos ? text : text.substr(at + 2);
}

// What one rule names, in the order it finds them. The rules run side by side, each into its
// own list; the lists are then taken in the rules' fixed order, and the first that names a
// callable decides its kind and reason.
struct RootProposals {
  struct Proposal {
    CallableId id;
    std::string_view kind;  // a literal
    std::string reason;
    bool test = false;
  };
  std::vector<Proposal> proposals;

  void add(CallableId id, std::string_view kind, std::string reason, bool test) {
    proposals.push_back(Proposal{id, kind, std::move(reason), test});
  }
  void add(const CallableNode& c, std::string_view kind, std::string reason, bool test = false) {
    add(c.id, kind, std::move(reason), test);
  }
};

struct RootBuilder {
  const Graph& graph;
  RootSet set;
  std::vector<std::uint32_t> record_nodes;  // node number of each record, for the final sort
  std::unordered_set<CallableId> seen;

  void add(CallableId id, std::string_view kind, std::string reason, bool test) {
    if (!seen.insert(id).second) return;
    const auto position = graph.callables.position(id);
    if (!position) return;
    const auto node = static_cast<std::uint32_t>(*position);
    (test ? set.test_roots : set.live_roots).push_back(node);
    const CallableNode& c = graph.callables.at_position(*position).second;
    std::vector<std::string>& kinds = set.kinds_by_language[c.language];
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.emplace_back(kind);
    set.roots.push_back(RootRecord{c.qualified_name, c.language, std::string(kind), std::move(reason), id});
    record_nodes.push_back(node);
  }

  RootSet finish() && {
    std::vector<std::size_t> order(set.roots.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return record_nodes[a] < record_nodes[b]; });
    std::vector<RootRecord> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(std::move(set.roots[i]));
    set.roots = std::move(sorted);
    std::sort(set.live_roots.begin(), set.live_roots.end());
    std::sort(set.test_roots.begin(), set.test_roots.end());
    for (auto& [language, kinds] : set.kinds_by_language) std::sort(kinds.begin(), kinds.end());
    return std::move(set);
  }
};

std::string_view file_language(const Graph& graph, FileId file) {
  const FileRecord* record = graph.files.find(file);
  return record == nullptr ? std::string_view{} : std::string_view(record->language);
}

using LastCalls = std::unordered_map<LangNameKey, const AuditUnresolvedCall*, LangNameKeyHash>;

// The root a call made outside every callable makes of `c`, if one names it.
void add_toplevel_invocation(const Graph& graph, const LastCalls& last_call, const CallableNode& c, RootProposals& b) {
  if (c.synthetic) return;
  auto hit = last_call.find(LangNameKey{c.language, c.simple_name});
  // `new Immer()` at a JavaScript module's top level runs the class's constructor.
  if (hit == last_call.end() && c.kind == CallableKind::Constructor &&
      (c.language == "javascript" || c.language == "typescript")) {
    if (const std::optional<std::string_view> owner = owner_type_of(c.qualified_name)) {
      hit = last_call.find(LangNameKey{c.language, *owner});
    }
  }
  if (hit == last_call.end()) return;
  const AuditUnresolvedCall& call = *hit->second;
  const FileRecord* file = graph.files.find(call.file);
  const std::string path = file == nullptr ? std::string() : to_lossy_text(file->path);
  b.add(c, "toplevel:invocation", "called from module top level at " + path + ":" + std::to_string(call.site_line));
}

constexpr std::size_t kStretch = 1 << 15;

// Runs `add(callable, proposals)` for every callable of the graph, by stretches on the pool,
// and appends what it names to `b` in graph order.
template <class F>
void for_each_callable_on_pool(const Graph& graph, RootProposals& b, F add) {
  using Proposal = RootProposals::Proposal;
  std::vector<Proposal> named = parallel_collect<Proposal>(
      graph.callables.size(), kStretch, [&](std::size_t from, std::size_t to, std::vector<Proposal>& out) {
        RootProposals stretch;
        for (std::size_t at = from; at < to; ++at) add(graph.callables.at_position(at).second, stretch);
        out = std::move(stretch.proposals);
      });
  std::move(named.begin(), named.end(), std::back_inserter(b.proposals));
}

void add_toplevel_invocations(const Graph& graph, RootProposals& b) {
  // The calls made outside every callable, found on the pool, in list order.
  const std::vector<AuditUnresolvedCall>& unresolved = graph.unresolved;
  const std::vector<const AuditUnresolvedCall*> found = parallel_collect<const AuditUnresolvedCall*>(
      unresolved.size(), kStretch, [&](std::size_t from, std::size_t to, std::vector<const AuditUnresolvedCall*>& out) {
        for (std::size_t i = from; i < to; ++i) {
          const UnresolvedReasonKind reason = unresolved[i].reason.kind;
          if (reason == UnresolvedReasonKind::NoEnclosingCallable || reason == UnresolvedReasonKind::ValueRefNoEnclosing) {
            out.push_back(&unresolved[i]);
          }
        }
      });
  LastCalls last_call;
  for (const AuditUnresolvedCall* call : found) last_call[LangNameKey{file_language(graph, call->file), call->name}] = call;
  if (last_call.empty()) return;
  for_each_callable_on_pool(graph, b, [&](const CallableNode& c, RootProposals& out) {
    add_toplevel_invocation(graph, last_call, c, out);
  });
}

// Go methods satisfy interfaces without naming them, and are called through them: a method
// named like a method of an interface the program declares may be what a call through that
// interface runs. (The standard library's interfaces are the Go row's lifecycle names.)
void add_go_interface_methods(const Graph& graph, RootProposals& b) {
  std::unordered_map<std::string_view, std::string_view> declared;  // method name -> an interface's
  for (const auto& [id, c] : graph.callables) {
    // An interface's method is recorded with its bare method text, a declaration with "func".
    if (c.language == "go" && c.kind == CallableKind::Method && !c.signature_hint.starts_with("func")) {
      declared.try_emplace(c.simple_name, c.qualified_name);
    }
  }
  if (declared.empty()) return;
  std::unordered_set<std::string_view> implemented;
  for (const auto& [id, c] : graph.callables) {
    if (c.language != "go" || c.kind != CallableKind::Method || !c.signature_hint.starts_with("func")) continue;
    const auto hit = declared.find(c.simple_name);
    if (hit == declared.end()) continue;
    implemented.insert(c.simple_name);
    b.add(c, "go:interface-method", "may implement `" + std::string(hit->second) + "`, called through the interface");
  }
  // An interface's method is alive with the methods that implement it.
  for (const auto& [id, c] : graph.callables) {
    if (c.language == "go" && c.kind == CallableKind::Method && !c.signature_hint.starts_with("func") &&
        implemented.contains(c.simple_name)) {
      b.add(c, "go:interface-method", "implemented by a method of the program");
    }
  }
}

// A Go text/template calls the methods its actions name (`{{.Name}}`) by reflection: the Go
// plugin records each such name as a dynamic use by "template".
void add_go_template_names(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  std::unordered_map<std::string_view, const DynamicUse*> named;
  std::unordered_map<const DynamicUse*, const FileExtraction*> file_of;
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "go") continue;
    for (const DynamicUse& use : ex.dynamic_uses) {
      if (use.callee != "template" || !named.try_emplace(use.name, &use).second) continue;
      file_of.emplace(&use, &ex);
    }
  }
  if (named.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (c.language != "go" || c.kind != CallableKind::Method) continue;
    const auto hit = named.find(c.simple_name);
    if (hit == named.end()) continue;
    b.add(c, "go:template", "named by a template action at " + to_lossy_text(file_of[hit->second]->path) + ":" +
                                std::to_string(hit->second->line));
  }
}

// Python's `getattr(self, "visit_" + type(node).__name__)` calls the methods whose names start
// with the literal: a visitor's `visit_*`, a command loop's `do_*`.
void add_python_name_prefixes(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  std::unordered_map<std::string_view, std::pair<const DynamicUse*, const FileExtraction*>> prefixes;
  std::vector<std::size_t> lengths;  // the prefixes' lengths, each once: few
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "python") continue;
    for (const DynamicUse& use : ex.dynamic_uses) {
      if (use.callee != kNamePrefix || !prefixes.try_emplace(use.name, &use, &ex).second) continue;
      if (std::find(lengths.begin(), lengths.end(), use.name.size()) == lengths.end()) lengths.push_back(use.name.size());
    }
  }
  if (prefixes.empty()) return;
  std::sort(lengths.begin(), lengths.end());
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || c.language != "python" || c.kind != CallableKind::Method) continue;
    const std::string_view name = c.simple_name;
    for (const std::size_t n : lengths) {
      if (n >= name.size()) break;
      const auto hit = prefixes.find(name.substr(0, n));
      if (hit == prefixes.end()) continue;
      const auto [use, ex] = hit->second;
      b.add(c, "python:name-prefix",
            "looked up as `" + std::string(hit->first) + "...` at " + to_lossy_text(ex->path) + ":" + std::to_string(use->line));
      break;
    }
  }
}

// Makes roots of the Python callables of `kind` named by a dynamic use of `use_kind` anywhere in
// the tree, the first such use giving the reason.
void add_python_named_by_use(const Graph& graph, std::span<const FileExtraction> extractions,
                             std::string_view use_kind, CallableKind kind, std::string_view root_kind,
                             std::string_view why, RootProposals& b) {
  std::unordered_map<std::string_view, std::pair<const DynamicUse*, const FileExtraction*>> names;
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "python") continue;
    for (const DynamicUse& use : ex.dynamic_uses) {
      if (use.callee == use_kind) names.try_emplace(use.name, &use, &ex);
    }
  }
  if (names.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || c.language != "python" || c.kind != kind) continue;
    const auto hit = names.find(c.simple_name);
    if (hit == names.end()) continue;
    const auto [use, ex] = hit->second;
    b.add(c, root_kind,
          std::string(why) + " at " + to_lossy_text(ex->path) + ":" + std::to_string(use->line));
  }
}

// `getattr(finder, 'find_distributions', None)` calls the methods of that name on whatever
// object it is handed (importlib.metadata asking each finder on sys.meta_path); a module
// imported at run time by a name built then (`__import__("encodings." + modname)`,
// `importlib.import_module(ext_name)`) has its functions called by the attribute names read off
// it (`mod.getregentry`, `module.makeExtension(**configs)`): a plug-in's entry point.
void add_python_names_looked_up(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  add_python_named_by_use(graph, extractions, "getattr", CallableKind::Method, "python:getattr", "looked up by name",
                          b);
  add_python_named_by_use(graph, extractions, kModuleAttribute, CallableKind::Function, "python:module-attribute",
                          "read off a module imported at run time", b);
}

// A method named by a string in a class body of its own file is looked up by that name: a
// state machine's transitions (`initial_transitions = ('bullet', 'enumerator')` in docutils'
// `Body`), a dispatch table.
void add_python_class_body_names(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  struct FileName {
    std::uint64_t file;
    std::string_view name;
    bool operator==(const FileName&) const = default;
  };
  struct FileNameHash {
    std::size_t operator()(const FileName& k) const noexcept {
      return std::hash<std::string_view>{}(k.name) ^ (std::hash<std::uint64_t>{}(k.file) * 0x9E3779B97F4A7C15ULL);
    }
  };
  std::unordered_map<FileName, const DynamicUse*, FileNameHash> names;
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "python") continue;
    for (const DynamicUse& use : ex.dynamic_uses) {
      if (use.callee == kClassBodyName) names.try_emplace(FileName{ex.file.value, use.name}, &use);
    }
  }
  if (names.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || c.language != "python" || c.kind != CallableKind::Method) continue;
    const auto hit = names.find(FileName{c.file.value, c.simple_name});
    if (hit == names.end()) continue;
    b.add(c, "python:class-body-name", "named in a class body at line " + std::to_string(hit->second->line));
  }
}

// A JavaScript getter or setter runs where a member of its name is read or written
// (`a.size`, `this.isRunning = true`), as a Python property does where an attribute of its name
// is (`response.status`), and a method is called by whatever it is handed to as a value: in
// JavaScript `actions.sort(VirtualAction.sortActions)`, in Python any attribute of its name read
// without a call (`self._call(self._protocol.pipe_data_received, fd, data)`, a bound method of
// whatever the protocol is); those plugins record each member name a file so uses once.
void add_js_member_uses(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  using Use = std::pair<const DynamicUse*, const FileExtraction*>;
  std::unordered_map<LangNameKey, Use, LangNameKeyHash> read;
  std::unordered_map<LangNameKey, Use, LangNameKeyHash> handed_on;
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "javascript" && ex.language != "typescript" && ex.language != "python") continue;
    for (const DynamicUse& use : ex.dynamic_uses) {
      if (use.callee == kPropertyAccess) read.try_emplace(LangNameKey{ex.language, use.name}, &use, &ex);
      if (use.callee == kMemberValue) handed_on.try_emplace(LangNameKey{ex.language, use.name}, &use, &ex);
    }
  }
  if (read.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || (c.kind != CallableKind::Property && c.kind != CallableKind::Method)) continue;
    const auto& uses = c.kind == CallableKind::Property || c.language == "python" ? read : handed_on;
    const auto hit = uses.find(LangNameKey{c.language, c.simple_name});
    if (hit == uses.end()) continue;
    const auto [use, ex] = hit->second;
    b.add(c, c.language == "python" ? "python:attribute-use" : "js:member-use",
          "member `" + c.simple_name + "` used at " + to_lossy_text(ex->path) + ":" + std::to_string(use->line));
  }
}

// A Ruby accessor (`attr_reader :name`, a Struct's member) runs wherever a member of its name
// is called on some object (`x.name`, `x.name = v`, whatever the resolver made of the
// receiver) or read bare in a method (`name[:key]`): the plugin records each such name a file
// uses once.
void add_ruby_accessor_uses(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  struct Use {
    std::uint32_t line;
    const FileExtraction* file;
  };
  std::unordered_map<std::string_view, Use> used;
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "ruby") continue;
    for (const DynamicUse& use : ex.dynamic_uses) {
      if (use.callee == kPropertyAccess) used.try_emplace(use.name, Use{use.line, &ex});
    }
  }
  if (used.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || c.language != "ruby" || c.kind != CallableKind::Property) continue;
    const auto hit = used.find(c.simple_name);
    if (hit == used.end()) continue;
    b.add(c, "ruby:attribute-use",
          "member `" + c.simple_name + "` used at " + to_lossy_text(hit->second.file->path) + ":" +
              std::to_string(hit->second.line));
  }
}

// The FFI export rule: a recognised export marker, else an attribute named like one.
std::optional<std::string> ffi_export_reason(const CallableNode& c) {
  if (const auto marker = ffi_export_marker(c.attributes); marker && !marker->is_import) {
    return "exported over " + std::string(marker->family);
  }
  for (const std::string& attribute : c.attributes) {
    const std::string_view head = attribute_head(attribute);
    if (contains(kFfiExportNames, head) || trim_white_space(strip_attribute_marks(attribute)) == kUnsafeNoMangle) {
      return std::string(trim_white_space(attribute));
    }
  }
  return std::nullopt;
}

std::optional<std::string> implicit_trait(const CallableNode& c) {
  if (!c.trait_impl_target) return std::nullopt;
  std::string_view trait = *c.trait_impl_target;
  trait = trim_white_space(trait.substr(0, trait.find('<')));
  if (!contains(kImplicitRustTraits, trait)) return std::nullopt;
  return std::string(trait);
}

bool is_lifecycle(const CallableNode& c, const DeadCodeLanguageRow& row) {
  const std::string_view name = c.simple_name;
  const std::string_view callback = runtime_callback_name(c.language, name);
  if (contains(row.lifecycle_names, callback) || contains(kUniversalLifecycle, callback)) return true;
  return row.dunder_hooks && name.size() >= 5 && name.starts_with("__") && name.ends_with("__");
}

// The built-in rules of one callable, in order; the first that fires decides.
void add_builtin_root(const CallableNode& c, RootProposals& b) {
  const DeadCodeLanguageRow& row = deadcode_language_row(c.language);
  if (row.runtime_bound) {
    b.add(c, "kivy:kv-binding", "KV event binding invoked by the Kivy runtime");
    return;
  }
  if (c.simple_name == "main" || contains(row.main_names, c.simple_name)) {
    b.add(c, "builtin:main", "entry point `" + c.simple_name + "`");
    return;
  }
  if (auto reason = ffi_export_reason(c)) {
    b.add(c, "ffi:export", std::move(*reason));
    return;
  }
  if (auto attribute = find_attribute_by_head(c.attributes, kTestAttributeNames)) {
    b.add(c, "builtin:test-attr", std::move(*attribute), true);
    return;
  }
  if (matches_test_name(row.test_names, c.simple_name)) {
    b.add(c, "builtin:test-name", "name `" + c.simple_name + "` matches a test convention", true);
    return;
  }
  if (auto attribute = find_attribute_by_head(c.attributes, kFrameworkAttributeNames)) {
    b.add(c, "builtin:framework-attr", std::move(*attribute));
    return;
  }
  if (row.rust_items) {
    if (auto trait = implicit_trait(c)) {
      b.add(c, "rust:implicit-trait", "implements `" + *trait + "`, invoked implicitly");
      return;
    }
  }
  if (is_lifecycle(c, row)) b.add(c, "builtin:lifecycle", "`" + c.simple_name + "` is invoked by the runtime");
}

// A Python stub (".pyi") declares what runs elsewhere, in the module beside it or in compiled
// code: its declarations are never the dead code themselves.
void add_python_stubs(const Graph& graph, RootProposals& b) {
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || c.language != "python") continue;
    const FileRecord* file = graph.files.find(c.file);
    if (file != nullptr && std::string_view(file->path).ends_with(".pyi")) {
      b.add(c, "python:stub", "declared in a stub file");
    }
  }
}

// Bases that call no method of a class deriving from them.
constexpr std::string_view kPythonInertBases[] = {"object", "ABC", "Generic", "Protocol", "NamedTuple", "TypedDict"};

std::string_view first_dot_piece(std::string_view text) { return text.substr(0, text.find('.')); }

// A base class as written, without its type arguments; empty for a keyword (metaclass=...).
std::string_view python_base_text(std::string_view base) {
  base = trim_white_space(base.substr(0, base.find('[')));
  return base.find('=') == std::string_view::npos ? base : std::string_view{};
}

// A Python class whose base comes from a module outside the analysed tree (an import the
// tree does not hold) may override the methods that the outside code calls on it (a web
// framework's request class, a queue's feeder hook, a handler's setup): its methods are
// called from outside, as are those of the tree's classes deriving from it.
// The tree's top-level Python packages and modules.
std::unordered_set<std::string_view> python_tops(std::span<const FileExtraction> extractions) {
  std::unordered_set<std::string_view> tops;
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "python") continue;
    for (const BaseTypeList& cls : ex.class_bases) tops.insert(first_dot_piece(cls.class_name));
    for (const ExtractedCallable& c : ex.callables) tops.insert(first_dot_piece(c.qualified_name));
  }
  return tops;
}

// Whether an import binding names a module the tree does not hold.
bool outside_module(const std::unordered_set<std::string_view>& tops, const std::string& module) {
  return !module.empty() && module.front() != '.' && !tops.contains(first_dot_piece(module));
}

// A Python object handed to outside code (`socket.SocketIO(self, rawmode)` in urllib3's
// SSLTransport: the socket module calls `_decref_socketios` on it) may have any of its methods
// called there, as a class with an outside base may: its class's methods are roots.
void add_python_self_handed_on(const Graph& graph, std::span<const FileExtraction> extractions,
                               const std::unordered_set<std::string_view>& tops, RootProposals& b) {
  std::unordered_map<std::string, std::pair<const DynamicUse*, const FileExtraction*>> classes;
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "python") continue;
    std::vector<const DynamicUse*> handed;
    for (const DynamicUse& use : ex.dynamic_uses) {
      if (use.callee == kSelfHandedOn) handed.push_back(&use);
    }
    if (handed.empty()) continue;
    const auto bindings = python_import_bindings(ex);
    std::erase_if(handed, [&](const DynamicUse* use) {
      const auto bound = bindings.find(use->name);
      return bound == bindings.end() || !outside_module(tops, bound->second);
    });
    // The method that hands itself on is the innermost callable around the call: one sweep
    // over the calls and the callables, both by start, with the callables open at each call.
    std::vector<const ExtractedCallable*> order;
    for (const ExtractedCallable& c : ex.callables) order.push_back(&c);
    std::sort(order.begin(), order.end(), [](const ExtractedCallable* a, const ExtractedCallable* b) {
      return a->start_byte != b->start_byte ? a->start_byte < b->start_byte : a->end_byte > b->end_byte;
    });
    std::vector<const ExtractedCallable*> open;
    std::size_t next = 0;
    for (const DynamicUse* use : handed) {  // in byte order: the plugin sorts its uses
      while (next < order.size() && order[next]->start_byte <= use->byte) {
        while (!open.empty() && open.back()->end_byte <= order[next]->start_byte) open.pop_back();
        open.push_back(order[next++]);
      }
      while (!open.empty() && open.back()->end_byte <= use->byte) open.pop_back();
      if (open.empty()) continue;
      if (const auto owner = qualifier_of(open.back()->qualified_name)) {
        classes.try_emplace(std::string(*owner), use, &ex);
      }
    }
  }
  if (classes.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || c.language != "python" || c.kind == CallableKind::Function) continue;
    const auto owner = qualifier_of(c.qualified_name);
    if (!owner) continue;
    const auto hit = classes.find(std::string(*owner));
    if (hit == classes.end()) continue;
    const auto [use, ex] = hit->second;
    b.add(c, "python:self-handed-on",
          "its object is handed to `" + use->name + "` at " + to_lossy_text(ex->path) + ":" + std::to_string(use->line));
  }
}

void add_python_outside_overrides(const Graph& graph, std::span<const FileExtraction> extractions,
                                  const std::unordered_set<std::string_view>& tops, RootProposals& b) {
  // The classes with a base from outside, by qualified name, with that base's imported name.
  std::unordered_map<std::string_view, std::string> outside;
  std::unordered_map<std::string_view, std::string_view> outside_by_simple;
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "python" || ex.class_bases.empty()) continue;
    const auto bindings = python_import_bindings(ex);
    // A module imported at run time (`htmlparser = importlib.util.module_from_spec(spec)`,
    // markdown's copy of html.parser) is outside the tree whatever it names.
    std::vector<std::string_view> runtime_modules;
    for (const DynamicUse& use : ex.dynamic_uses) {
      if (use.callee == kRuntimeModule) runtime_modules.push_back(use.name);
    }
    if (bindings.empty() && runtime_modules.empty()) continue;
    for (const BaseTypeList& cls : ex.class_bases) {
      for (const std::string& written : cls.bases) {
        const std::string_view base = python_base_text(written);
        if (base.empty() || contains(kPythonInertBases, after_last_byte_of(base, "."))) continue;
        const std::size_t dot = base.find('.');
        if (dot != std::string_view::npos && contains(runtime_modules, base.substr(0, dot))) {
          outside.try_emplace(cls.class_name, std::string(base));
          break;
        }
        const auto bound = bindings.find(base.substr(0, dot));
        if (bound == bindings.end()) continue;
        const std::string& module = bound->second;
        if (!outside_module(tops, module)) continue;
        const std::string named = dot == std::string_view::npos ? module : module + std::string(base.substr(dot));
        outside.try_emplace(cls.class_name, named);
        break;
      }
    }
  }
  if (outside.empty()) return;
  for (const auto& [cls, base] : outside) outside_by_simple.try_emplace(after_last_byte_of(cls, "."), base);
  // The tree's classes deriving from those, whatever the number of steps between.
  for (bool grew = true; grew;) {
    grew = false;
    for (const FileExtraction& ex : extractions) {
      if (ex.language != "python") continue;
      for (const BaseTypeList& cls : ex.class_bases) {
        if (outside.contains(cls.class_name)) continue;
        for (const std::string& written : cls.bases) {
          const std::string_view base = python_base_text(written);
          const auto hit = outside_by_simple.find(after_last_byte_of(base, "."));
          if (base.empty() || hit == outside_by_simple.end()) continue;
          const std::string& named = outside.try_emplace(cls.class_name, std::string(hit->second)).first->second;
          outside_by_simple.try_emplace(after_last_byte_of(cls.class_name, "."), named);
          grew = true;
          break;
        }
      }
    }
  }
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || c.language != "python") continue;
    const std::size_t dot = c.qualified_name.rfind('.');
    if (dot == std::string::npos) continue;
    const auto hit = outside.find(std::string_view(c.qualified_name).substr(0, dot));
    if (hit == outside.end()) continue;
    b.add(c, "python:outside-base", "may override a method of `" + hit->second + "`, called from outside the tree");
  }
}

void add_exported_names(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  std::unordered_set<std::string_view> exported;
  for (const FileExtraction& ex : extractions) {
    for (const Reexport& e : ex.reexports) exported.insert(e.name);
  }
  if (exported.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (!c.synthetic && exported.contains(c.simple_name)) b.add(c, "lang:export", "exported as `" + c.simple_name + "`");
  }
}

// A JavaScript or TypeScript member that code outside its class cannot call: `private`,
// `protected` or `#name`.
bool kept_to_its_class(const CallableNode& c) {
  const std::string_view signature = trim_white_space(c.signature_hint);
  return signature.starts_with("private ") || signature.starts_with("protected ") || c.simple_name.starts_with('#');
}

// A JavaScript or TypeScript class that its module exports hands out its members with it:
// those not kept to the class (`private`, `protected`, `#name`) are called by the module's
// importers, as its exported functions are.
void add_js_exported_class_members(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  std::unordered_set<std::string> exported;  // file id and class name
  const auto key = [](FileId file, std::string_view name) { return std::to_string(file.value) + ":" + std::string(name); };
  for (const FileExtraction& ex : extractions) {
    if (ex.language != "javascript" && ex.language != "typescript") continue;
    for (const Reexport& e : ex.reexports) exported.insert(key(ex.file, e.name));
  }
  if (exported.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || (c.language != "javascript" && c.language != "typescript")) continue;
    if (c.kind != CallableKind::Method && c.kind != CallableKind::Property && c.kind != CallableKind::Constructor) continue;
    if (kept_to_its_class(c)) continue;
    const std::optional<std::string_view> owner = owner_type_of(c.qualified_name);
    if (!owner || !exported.contains(key(c.file, *owner))) continue;
    b.add(c, "js:exported-class", "member of exported class `" + std::string(*owner) + "`");
  }
}

// A JavaScript or TypeScript class that implements an interface, or extends a class from
// outside the analysed code (`class DraftMap extends Map`, `class ConsumerObserver implements
// Observer<T>`), is used through that type by code that does not name the class: its public
// methods may be what a call through the type runs. A type counts as outside when no method
// of the graph belongs to it.
void add_js_outside_type_methods(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  const auto is_js = [](std::string_view language) { return language == "javascript" || language == "typescript"; };
  std::unordered_set<LangNameKey, LangNameKeyHash> owners;
  std::map<std::pair<std::uint64_t, std::uint32_t>, const CallableNode*> at_start;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || !is_js(c.language)) continue;
    if (const std::optional<std::string_view> owner = owner_type_of(c.qualified_name)) owners.insert({c.language, *owner});
    at_start.emplace(std::pair{c.file.value, c.start_byte}, &c);
  }
  for (const FileExtraction& ex : extractions) {
    if (!is_js(ex.language)) continue;
    for (const ExtractedCallable& m : ex.callables) {
      if (m.kind != ExtractedCallableKind::InherentMethod && m.kind != ExtractedCallableKind::Property) continue;
      const auto node = at_start.find(std::pair{ex.file.value, m.start_byte});
      if (node == at_start.end()) continue;
      const CallableNode& c = *node->second;
      if (kept_to_its_class(c)) continue;
      for (const std::string& text : m.implemented_traits) {
        std::string_view base = trim_white_space(std::string_view(text).substr(0, text.find('<')));
        base = base.substr(base.rfind('.') + 1);
        if (base.empty() || owners.contains(LangNameKey{ex.language, base})) continue;
        b.add(c, "js:outside-type", "may implement `" + std::string(base) + "`, called through it");
        break;
      }
    }
  }
}

void add_rust_reexports(const Graph& graph, std::span<const FileExtraction> extractions, RootProposals& b) {
  std::unordered_set<std::string_view> names;
  for (const FileExtraction& ex : extractions) {
    if (!deadcode_language_row(ex.language).rust_items) continue;
    for (const ImportFact& import : ex.imports) {
      if (import.kind != "pub-use") continue;
      const std::string_view name = import.alias.empty() ? last_path_segment(import.target) : import.alias;
      if (name != "*") names.insert(name);
    }
  }
  if (names.empty()) return;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || !deadcode_language_row(c.language).rust_items) continue;
    const std::string_view segment = last_path_segment(c.qualified_name);
    if (names.contains(segment)) b.add(c, "rust:reexport", "re-exported via `pub use` as `" + std::string(segment) + "`");
  }
}

}  // namespace

std::optional<std::string> find_attribute_by_head(std::span<const std::string> attributes,
                                                  std::span<const std::string_view> names) {
  for (const std::string& attribute : attributes) {
    if (contains(names, attribute_head(attribute))) return std::string(trim_white_space(attribute));
  }
  return std::nullopt;
}

RootSet collect_roots(const Graph& graph, std::span<const FileExtraction> extractions,
                      std::span<const UserRootMatch> user_roots, std::span<const FrameworkRuleMatch> framework_roots) {
  const std::unordered_set<std::string_view> tops = python_tops(extractions);
  // The rules in their fixed order.
  std::vector<std::function<void(RootProposals&)>> rules;
  // 1. Synthesized entry nodes.
  rules.emplace_back([&](RootProposals& b) {
    for (const auto& [id, c] : graph.callables) {
      if (c.framework_entry) b.add(c, "framework:entry-node", "synthesized entry node `" + c.qualified_name + "`");
    }
  });
  // 2. Framework rule matches.
  rules.emplace_back([&](RootProposals& b) {
    for (const FrameworkRuleMatch& m : framework_roots) {
      b.add(m.callable, "framework:rule", "invoked by framework rule `" + m.rule + "`", false);
    }
  });
  // 3. Calls made outside every callable name their targets.
  rules.emplace_back([&](RootProposals& b) { add_toplevel_invocations(graph, b); });
  // 4. The built-in rules, per callable.
  rules.emplace_back([&](RootProposals& b) {
    for_each_callable_on_pool(graph, b, [](const CallableNode& c, RootProposals& out) {
      if (!c.synthetic) add_builtin_root(c, out);
    });
  });
  rules.emplace_back([&](RootProposals& b) { add_go_interface_methods(graph, b); });
  rules.emplace_back([&](RootProposals& b) { add_go_template_names(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_js_member_uses(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_ruby_accessor_uses(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_python_stubs(graph, b); });
  rules.emplace_back([&](RootProposals& b) { add_python_name_prefixes(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_python_names_looked_up(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_python_class_body_names(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_python_outside_overrides(graph, extractions, tops, b); });
  rules.emplace_back([&](RootProposals& b) { add_python_self_handed_on(graph, extractions, tops, b); });
  // 5. Exported names; 6. Rust re-exports.
  rules.emplace_back([&](RootProposals& b) { add_exported_names(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_js_exported_class_members(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_js_outside_type_methods(graph, extractions, b); });
  rules.emplace_back([&](RootProposals& b) { add_rust_reexports(graph, extractions, b); });
  // 7. The configuration's roots.
  rules.emplace_back([&](RootProposals& b) {
    for (const UserRootMatch& m : user_roots) b.add(m.callable, "user:roots", "matched `" + m.pattern + "`", false);
  });

  std::vector<RootProposals> named(rules.size());
  parallel_for_indexed(rules.size(), [&](std::size_t i) { rules[i](named[i]); });
  RootBuilder b{graph, {}, {}, {}};
  for (RootProposals& rule : named) {
    for (RootProposals::Proposal& p : rule.proposals) b.add(p.id, p.kind, std::move(p.reason), p.test);
  }
  return std::move(b).finish();
}

}  // namespace qov
