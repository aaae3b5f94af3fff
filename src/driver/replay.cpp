#include "driver/replay.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "core/json_reader.hpp"
#include "core/unicode.hpp"
#include "driver/input_roots.hpp"
#include "driver/replay_read.hpp"
#include "driver/rollup.hpp"
#include "driver/views_step.hpp"
#include "format/json.hpp"
#include "core/os_error.hpp"

namespace qov {
namespace {

// One refused option: when it applies, its command-line name and why a replay cannot honour it.
struct RefusedOption {
  bool (*applies)(const AnalysisOptions&);
  std::string_view name;
  std::string_view reason;
};

constexpr RefusedOption kRefusedOptions[] = {
    {[](const AnalysisOptions& o) { return o.dead_code; }, "--dead-code / --why-live / --write-roots",
     "needs per-callable visibility, attributes and framework roots, which are analysis facts and are not in a "
     "saved graph"},
    {[](const AnalysisOptions& o) { return o.report_unreferenced; }, "--report-unreferenced",
     "needs the root rules a saved graph does not carry"},
    {[](const AnalysisOptions& o) { return o.since.has_value(); }, "--since",
     "resolves a git diff against callable spans in a working tree"},
    {[](const AnalysisOptions& o) { return !o.lang.empty(); }, "--lang",
     "selects which files to parse; use --exclude-regex on the saved graph instead"},
    {[](const AnalysisOptions& o) { return o.include_external || o.include_stdlib; },
     "--include-external / --include-stdlib",
     "mints exit nodes from per-file unresolved-call buckets that are not part of the graph document; re-run the "
     "analysis with them on"},
    {[](const AnalysisOptions& o) { return o.dynamic_dispatch || o.reference_edges; },
     "--dynamic-dispatch / --reference-edges", "adds edges during resolution; re-run the analysis with them on"},
    {[](const AnalysisOptions& o) { return o.skip_minified; }, "--skip-minified",
     "decides which files are walked; the saved graph already holds whatever the original run analyzed"},
    {[](const AnalysisOptions& o) { return o.no_entry_nodes; }, "--no-entry-nodes",
     "suppresses nodes at synthesis time; the saved graph already has whatever the original run decided"},
};

Status check_refused_options(const AnalysisOptions& options) {
  std::string rows;
  for (const RefusedOption& row : kRefusedOptions) {
    if (!row.applies(options)) continue;
    if (!rows.empty()) rows += "\n";
    rows += "  ";
    rows += row.name;
    rows += "\n    ";
    rows += row.reason;
  }
  if (rows.empty()) return ok_status();
  return Error("these options cannot be honoured on a replayed graph:\n" + rows);
}

// Reads the whole document. Only a regular file is read (opened without blocking, so a path
// that names a FIFO or a device cannot hang the run), and no more bytes than its size said.
Result<std::string> read_document(const std::string& path, const std::string& shown) {
  const std::string context = "reading saved graph " + shown;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Error(os_error_text(errno)).wrap(context);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Error(os_error_text(err)).wrap(context);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error(S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : std::string("not a regular file")).wrap(context);
  }
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return Error("the file (" + std::to_string(st.st_size) + " bytes) does not fit in memory").wrap(context);
  } catch (const std::length_error&) {
    ::close(fd);
    return Error("the file (" + std::to_string(st.st_size) + " bytes) does not fit in memory").wrap(context);
  }
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Error(os_error_text(err)).wrap(context);
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

// What the checking pass keeps of the document: its `schema` and `qov_version` members when
// the document is an object (a repeated key keeps its last value).
struct DocumentHeader {
  bool object_with_keys = false;
  bool schema_is_text = false;
  std::string schema;
  bool version_is_text = false;
  std::string version;
};

// The first parse: the whole document must be one well-formed JSON value under the nesting
// limit, followed by white space only. Nothing but the two header members is kept, so the
// check costs no memory beyond the document's bytes.
bool check_document(JsonReader& r, DocumentHeader& header) {
  if (r.peek() != '{') return r.skip_value() && r.finish();
  if (!r.enter_object()) return false;
  for (;;) {
    std::string_view key;
    const int step = r.next_key(key);
    if (step < 0) return false;
    if (step == 0) break;
    header.object_with_keys = true;
    bool* is_text = nullptr;
    std::string* text = nullptr;
    if (key == "schema") {
      is_text = &header.schema_is_text;
      text = &header.schema;
    } else if (key == "qov_version") {
      is_text = &header.version_is_text;
      text = &header.version;
    }
    if (is_text != nullptr && r.peek() == '"') {
      if (!r.read_text(*text)) return false;
      *is_text = true;
      continue;
    }
    if (is_text != nullptr) *is_text = false;
    if (!r.skip_value()) return false;
  }
  return r.finish();
}

// One input root for the rollup: the saved files' shared directory, shown without a prefix.
std::vector<InputRoot> replay_input_roots(const Graph& graph) {
  std::vector<InputRoot> roots;
  if (auto base = saved_graph_base_dir(graph)) roots.push_back(InputRoot{std::move(*base), ""});
  return roots;
}

// The components of a path, without resolving anything: the root, ".." and names count;
// "." only at the very start; separators and empty components do not.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') out.push_back("/");
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view name = path.substr(i, j - i);
    if (!name.empty() && (name != "." || (i == 0 && out.empty()))) out.push_back(name);
    i = j + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> saved_graph_base_dir(const Graph& graph) {
  std::optional<std::vector<std::string_view>> common;
  for (const auto& [id, file] : graph.files) {
    const std::string_view path = file.path;
    if (!path.empty() && path[0] == '<') continue;
    std::vector<std::string_view> parts = path_components(path);
    if (parts.empty() || (parts.size() == 1 && parts[0] == "/")) continue;  // no parent
    parts.pop_back();
    if (!common) {
      common = std::move(parts);
    } else {
      std::size_t keep = 0;
      while (keep < common->size() && keep < parts.size() && (*common)[keep] == parts[keep]) ++keep;
      common->resize(keep);
    }
    if (common->empty()) return std::nullopt;
  }
  if (!common) return std::nullopt;
  std::string joined;
  for (std::string_view part : *common) {
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined += part;
  }
  return joined;
}

Result<AnalysisResult> replay_saved_graph(const AnalysisOptions& options) {
  if (!options.from_graph) invariant_failed("caller checked from_graph is set");
  const std::string& path = *options.from_graph;
  const std::string shown = to_lossy_text(path);

  // 1. A replay takes no paths; 2. nor the options that need analysis facts.
  if (!options.paths.empty()) {
    return Error(
        "--from-graph replays a saved graph and takes no paths; drop the path argument, or drop --from-graph to "
        "analyze source");
  }
  if (Status refused = check_refused_options(options); !refused) return std::move(refused).error();

  AnalysisResult result;
  std::vector<Notice>& notices = result.notices;
  std::vector<AuditEvent>& events = result.audit_events;
  Graph graph;
  {
    // 3. The whole document in memory, released with this scope before the views run.
    auto bytes = read_document(path, shown);
    if (!bytes) return std::move(bytes).error();
    const std::string_view text = bytes.value();

    // 4. First parse: one well-formed JSON value; 5-6. its header.
    DocumentHeader header;
    {
      JsonReader checker(text);
      if (!check_document(checker, header)) {
        return checker.error().wrap(shown + " is not valid JSON. --from-graph reads a document written by `qov ... -t json`");
      }
    }
    if (header.object_with_keys && header.schema_is_text) {
      if (header.schema != kSchemaV2 && header.schema != kSchemaV1) {
        return Error(shown + " declares schema " + header.schema + ", but this qov reads [\"" + std::string(kSchemaV2) +
                     "\", \"" + std::string(kSchemaV1) + "\"]");
      }
    } else {
      notices.push_back(Notice::plain("warning: " + shown + " carries no `schema` key — it predates qov " +
                                      std::string(kQovVersion) +
                                      " or was not written by qov. Reading it anyway; node ids are not comparable "
                                      "across versions.\n"));
    }
    if (header.object_with_keys && header.version_is_text && header.version != kQovVersion) {
      notices.push_back(Notice::plain("warning: " + shown + " was written by qov " + header.version +
                                      ", this is qov " + std::string(kQovVersion) +
                                      ". Node ids are not comparable across versions.\n"));
    }

    // 7. Second parse, straight into the graph's records.
    JsonReader reader(text);
    if (!read_graph_document(reader, graph)) {
      return reader.error().wrap(shown + " is JSON but not a qov graph document");
    }
  }

  // 8-9. Did an earlier run already narrow this graph?
  const std::uint64_t held = graph.callables.size();
  const std::uint64_t analysed = graph.metrics.callables;
  const bool already_filtered = analysed > held;
  if (already_filtered) {
    notices.push_back(Notice::plain("warning: " + shown + " holds " + std::to_string(held) + " of the " +
                                    std::to_string(analysed) +
                                    " callable(s) its run analyzed — it was already filtered. Anything pruned then "
                                    "cannot come back now; re-run the analysis to widen it.\n"));
  }
  events.emplace_back(SavedGraphLoadedEvent{path, held, graph.edges.size(), already_filtered});

  // 10. The run metrics of the result are the document's, as read.
  result.metrics = graph.metrics;

  // 11-12. The filter view (a stop at the path limit adds its event and notice), then the
  // exclusion view. With no patterns the graph passes whole, its audit lists included.
  auto viewed = views_step(std::move(graph), options.filter, options, notices, events);
  if (!viewed) return std::move(viewed).error();
  graph = std::move(viewed).value();

  // 13-14. The rollup (nothing without `rollup` or `rollup_by`), with the saved files'
  // shared directory as its input root.
  const std::vector<InputRoot> roots = replay_input_roots(graph);
  graph = rollup_step(std::move(graph), options, roots, notices, events);

  // 15. Markers and the summary line.
  notices.push_back(Notice::mark(NoticeKind::Graph));
  notices.push_back(Notice::mark(NoticeKind::OutputEnd));
  notices.push_back(Notice::info("qov: replayed " + shown + " — " + std::to_string(graph.callables.size()) +
                                 " callables, " + std::to_string(graph.edges.size()) + " edges\n"));

  // 16. Shaped like an analysis's result: no pool ran and nothing crossed files.
  result.graph = std::move(graph);
  result.cross_file_edges = 0;
  result.jobs = 0;
  result.dead_code_confidence = options.dead_code_confidence;
  return result;
}

}  // namespace qov
