/*
 * Works out what a Go file can name and where each Go callable is declared, so that calls can be
 * matched with candidates by directory, package or import. go_file_scope reads one file's import
 * facts, while index_go_callables walks the whole graph, places each callable through go_place and
 * files its id under several keys. The path helpers below connect the two sides: they cut version
 * parts from import paths and directories so that both can be compared segment by segment. The
 * results hold views, so the extraction record or the graph must outlive them.
 */
#include "resolve/go_scope.hpp"

#include <algorithm>

#include "core/unicode.hpp"

namespace qov {
namespace {

// A major-version suffix segment: "v" and digits, from v2 on.
bool is_major_version(std::string_view segment) {
  if (segment.size() < 2 || segment.front() != 'v') return false;
  for (std::size_t i = 1; i < segment.size(); ++i) {
    if (segment[i] < '0' || segment[i] > '9') return false;
  }
  return true;
}

std::string_view last_segment(std::string_view path) {
  const std::size_t at = path.rfind('/');
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string_view without_last_segment(std::string_view path) {
  const std::size_t at = path.rfind('/');
  return at == std::string_view::npos ? std::string_view{} : path.substr(0, at);
}

// The name a package is known by when its import gives none: the path's last segment
// without a major-version segment, a ".vN" suffix, a "go-" prefix or a "-go" suffix.
std::string_view default_import_name(std::string_view path) {
  // "example.com/go-foo/v2" gives "v2", then "go-foo", then "foo". The dot is cut before the
  // affixes, so "foo-go.v2" also ends as "foo". A lone "v2" has no segment before it and gives an
  // empty name, which import_named never finds.
  std::string_view last = last_segment(path);
  if (is_major_version(last)) last = last_segment(without_last_segment(path));
  if (const std::size_t dot = last.find('.'); dot != std::string_view::npos) last = last.substr(0, dot);
  if (last.starts_with("go-")) last.remove_prefix(3);
  if (last.ends_with("-go")) last.remove_suffix(3);
  return last;
}

}  // namespace

const GoImport* GoFileScope::import_named(std::string_view name) const {
  if (name.empty() || name == "_" || name == ".") return nullptr;
  for (const GoImport& i : imports) {
    if (i.name == name) return &i;
  }
  return nullptr;
}

std::string_view go_package_of(const FileExtraction& file) {
  for (const ImportFact& f : file.imports) {
    if (f.kind == "package-root") return f.target;
  }
  return {};
}

GoFileScope go_file_scope(const FileExtraction& file) {
  GoFileScope scope;
  scope.dir = go_dir_of(file.path);
  for (const ImportFact& f : file.imports) {
    if (f.kind == "package-root") {
      if (scope.package.empty()) scope.package = f.target;
      continue;
    }
    if (f.kind != "import" || f.target.empty()) continue;
    const std::string_view alias = trim_white_space(f.alias);
    // A blank import binds no name that a call could use. A dot import stays in the list under
    // ".", which import_named refuses, so its users must walk `imports` themselves.
    if (alias == "_") continue;
    scope.imports.push_back({alias.empty() ? default_import_name(f.target) : alias, f.target});
  }
  return scope;
}

std::string_view go_dir_of(std::string_view path) {
  const std::size_t at = path.rfind('/');
  return at == std::string_view::npos ? std::string_view{} : path.substr(0, at);
}

std::optional<GoPlace> go_place(const Graph& graph, CallableId id) {
  const CallableNode* node = graph.callables.find(id);
  if (node == nullptr) return std::nullopt;
  const FileRecord* file = graph.files.find(node->file);
  if (file == nullptr) return std::nullopt;
  GoPlace p;
  const std::string_view name = node->qualified_name;
  // "pkg.Type.Run" gives package "pkg" and, for a method, owner "Type", the text between the first
  // and last dot. With one dot there is nothing between them and the owner stays empty; with none
  // the whole name is the package.
  const std::size_t first = name.find('.');
  p.package = name.substr(0, first);
  p.dir = go_dir_of(file->path);
  p.method = node->kind == CallableKind::Method;
  p.closure = node->kind == CallableKind::Closure;
  if (p.method && first != std::string_view::npos) {
    const std::size_t last = name.rfind('.');
    if (last > first) p.owner = name.substr(first + 1, last - first - 1);
  }
  return p;
}

GoCallables index_go_callables(const Graph& graph) {
  GoCallables out;
  // Callables of one file come in source order, an outer one before those inside it.
  std::vector<std::uint32_t> open_ends;
  FileId file{};
  for (const auto& [id, node] : graph.callables) {
    if (node.language != "go") continue;
    std::optional<GoPlace> p = go_place(graph, id);
    if (!p) continue;
    // Byte offsets of different files cannot be compared, so the stack of enclosing ends starts
    // afresh with each file.
    if (open_ends.empty() || node.file != file) {
      open_ends.clear();
      file = node.file;
    }
    while (!open_ends.empty() && open_ends.back() <= node.start_byte) open_ends.pop_back();
    // After the pop above, the top is the innermost callable still open. With an outer one at
    // 0-100 and an inner one at 20-40, a callable at 50-60 pops the 40 and is nested in the 100;
    // one starting at 100 pops that too and is not nested.
    p->nested = !open_ends.empty() && node.end_byte <= open_ends.back();
    open_ends.push_back(node.end_byte);
    // An interface's method is recorded with its own text as signature, a method with a body
    // with its declaration's, which starts with `func`.
    p->interface_method = p->method && !trim_white_space(node.signature_hint).starts_with("func");
    if (p->interface_method) out.interfaces.insert(TextPairView{p->dir, p->owner});
    out.places.insert_or_assign(id, *p);
    // Skipped only after its end was pushed and its place stored, so a callable inside a closure
    // still counts as nested.
    if (p->closure || p->nested) continue;
    const std::string_view name = node.simple_name;
    out.by_dir[TextPairView{name, p->dir}].push_back(id);
    out.by_dir_name[TextPairView{name, go_dir_import_name(p->dir)}].push_back(id);
    out.by_package[TextPairView{name, p->package}].push_back(id);
    if (p->method) out.methods[name].push_back(id);
  }
  return out;
}

std::string_view go_dir_import_name(std::string_view dir) {
  const std::string_view last = last_segment(dir);
  return last.substr(0, last.find('@'));
}

std::string_view go_import_dir_name(std::string_view import_path) {
  // The slash is required so that an import path which is only "v2" keeps its single segment
  // instead of becoming empty.
  if (is_major_version(last_segment(import_path)) && import_path.find('/') != std::string_view::npos) {
    return last_segment(without_last_segment(import_path));
  }
  return last_segment(import_path);
}

std::string_view go_testdata_root(std::string_view dir) {
  // Compares whole components, so "a/testdata/b" gives "a/testdata" while "a/mytestdata" gives
  // nothing. The last component ends at the size of the text, and the step past it ends the loop.
  for (std::size_t at = 0; at <= dir.size();) {
    const std::size_t end = std::min(dir.find('/', at), dir.size());
    if (dir.substr(at, end - at) == "testdata") return dir.substr(0, end);
    at = end + 1;
  }
  return {};
}

bool go_is_module_path(std::string_view import_path) {
  return import_path.substr(0, import_path.find('/')).find('.') != std::string_view::npos;
}

std::size_t go_import_match(std::string_view dir, std::string_view import_path) {
  std::string_view path = import_path;
  if (is_major_version(last_segment(path)) && path.find('/') != std::string_view::npos) {
    path = without_last_segment(path);
  }
  // A path such as "net/http" has no domain to tell it from a project's own "http" directory, so a
  // partial match would prove nothing.
  const bool whole = !go_is_module_path(path);
  std::size_t matched = 0;
  while (!path.empty()) {
    const std::string_view want = last_segment(path);
    const std::string_view have = last_segment(dir);
    // Walks both texts from the end. For "example.com/m/util" and "src/m/util", "util" and "m"
    // agree, then "example.com" differs from "src", which leaves 2. The "@" must follow the wanted
    // name directly, so "m2@v1" does not answer "m".
    if (dir.empty() || !(have == want || (have.size() > want.size() && have.starts_with(want) &&
                                          have[want.size()] == '@'))) {
      break;
    }
    ++matched;
    if (have != want) break;  // a module-cache directory: its module's root
    path = without_last_segment(path);
    dir = without_last_segment(dir);
  }
  if (whole) {
    // "net/http" has two segments: "go/src/net/http" matches both and gives 2, while "app/http"
    // matches one and gives 0.
    std::size_t total = 0;
    for (std::string_view p = import_path; !p.empty(); p = without_last_segment(p)) ++total;
    return matched == total ? matched : 0;
  }
  return matched;
}

}  // namespace qov
