/*
 * Checks the driver's closing steps on small hand-built records. Import facts become per-file
 * alias tables, and a file's imports help decide whether an unresolved call counts as stdlib,
 * external or unresolved. close_accounting works on the merged state: it appends audit records,
 * skips and summaries to the event log in a fixed order and fills the run metrics. assemble_result
 * reads such a log and its metrics back and turns them into notices for the user.
 */
#include <gtest/gtest.h>

#include "driver/accounting.hpp"
#include "driver/assemble.hpp"
#include "driver/import_tables.hpp"
#include "driver/resolve_sequence.hpp"

namespace qov {
namespace {

ImportFact fact(std::string kind, std::string target, std::string alias) {
  return ImportFact{std::move(kind), std::move(target), std::move(alias), 1, 0};
}

TEST(ImportTables, PlainAndFromImports) {
  // A plain import without an alias binds the first segment of its trimmed target, so os.path is
  // reached through os. x.y and x.z both bind x, and the later one wins. In a from-import, "b as
  // c" binds c and the star binds nothing. A blank target or a use fact adds no entry.
  FileExtraction rec;
  rec.imports = {fact("import", " os.path ", ""), fact("import", "numpy", "np"), fact("from-import", ".", "a, b as c, *"),
                 fact("import", "x.y", ""), fact("import", "x.z", ""), fact("import", "  ", "ignored"),
                 fact("use", "std::fmt", "")};
  const auto t = import_facts_per_file(rec);
  EXPECT_EQ(t.module_aliases, (TextMap{{"os", "os.path"}, {"np", "numpy"}, {"x", "x.z"}}));
  EXPECT_EQ(t.imported_names, (TextMap{{"a", "."}, {"c", "."}}));
}

// The resolve step sorts a file's unresolved calls through that file's own imports.
TEST(ResolveStep, ClassifiesUnresolvedCallsThroughTheFilesImports) {
  FileExtraction rec;
  rec.file = FileId{5};
  rec.language = "python";
  rec.imports = {fact("import", "os.path", "p"), fact("from-import", "json", "loads as parse")};
  auto call = [](std::string name) {
    AuditUnresolvedCall c;
    c.file = FileId{5};
    c.name = std::move(name);
    return c;
  };
  // parse is both defined in the program and imported, and the import wins: it comes from json, so
  // the call is stdlib. p.join goes through the alias p to os.path. helper has no import but is a
  // defined name and stays unresolved; q.join matches neither and is external.
  const StringSet defined = {"parse", "helper"};
  FileResolveResult out;
  classify_unresolved_calls(rec, {call("p.join"), call("parse"), call("helper"), call("q.join")}, defined, out);
  ASSERT_EQ(out.stdlib.size(), 2u);
  EXPECT_EQ(out.stdlib[0].name, "p.join");
  EXPECT_EQ(out.stdlib[1].name, "parse");
  ASSERT_EQ(out.unresolved.size(), 1u);
  EXPECT_EQ(out.unresolved[0].name, "helper");
  ASSERT_EQ(out.external.size(), 1u);
  EXPECT_EQ(out.external[0].name, "q.join");
}

CallableNode node(std::uint64_t id, std::uint64_t file) {
  CallableNode n;
  n.id = CallableId{id};
  n.file = FileId{file};
  return n;
}

TEST(Accounting, CrossFileEdges) {
  Graph g = graph_new();
  insert_callable(g, node(1, 10));
  insert_callable(g, node(2, 10));
  insert_callable(g, node(3, 11));
  auto edge = [](std::uint64_t s, std::uint64_t d) {
    CallEdge e;
    e.src = CallableId{s};
    e.dst = CallableId{d};
    return e;
  };
  // An end that is not in the graph has no file. 99->1 therefore differs and counts, while 98->97
  // has no file on either side and does not.
  g.edges = {edge(1, 2), edge(2, 1), edge(2, 3), edge(99, 1), edge(98, 97)};
  EXPECT_EQ(count_cross_file_edges(g), 2u);  // 2->3, and an absent end against a present one
}

// The stretch in its order: totals taken before de-duplication, the summary read from the
// audit records before they move into the log, its event and notice after the skips, the
// metrics snapshot last.
TEST(Accounting, SummaryEventAndNoticeInTheirPlace) {
  MergeState state;
  insert_callable(state.graph, node(1, 10));
  insert_callable(state.graph, node(2, 11));
  CallEdge e;
  e.src = CallableId{1};
  e.dst = CallableId{2};
  state.graph.edges = {e, e};
  AuditFileRecord audit;
  audit.file = FileId{10};
  AuditUnresolvedCall np;
  np.file = FileId{10};
  np.name = "np.array";
  np.receiver_hint = "np";
  // Only the external calls feed the module summary: two np.array records give a count of 2 with
  // the name listed once, and the stdlib record does not make it 3. The import of numpy as np
  // below turns the receiver np into the module name.
  audit.external_calls = {np, np};
  audit.stdlib_calls = {np};
  state.file_audits = {audit};
  FileExtraction x = new_file_extraction("a.py", "python", FileId{10});
  x.imports = {fact("import", "numpy", "np")};
  state.extractions.push_back(std::move(x));
  SkipReason binary;
  binary.kind = SkipKind::Binary;
  const std::vector<SkippedFile> skips{{binary, "b.bin"}};

  RunMetrics m;
  std::vector<AuditEvent> events;
  std::vector<Notice> notices;
  std::uint64_t cross = 0;
  FrameworkCoverageReport report;
  report.banner = "banner";
  report.root_marked_only = 3;
  close_accounting(state, skips, &report, RunTimes{}, m, events, notices, cross);

  EXPECT_EQ(m.edges, 2u);
  EXPECT_EQ(m.callables, 2u);
  EXPECT_EQ(cross, 2u);
  EXPECT_TRUE(state.file_audits.empty());
  std::vector<int> kinds;
  for (const auto& ev : events) kinds.push_back(audit_event_kind(ev));
  // 16 is the file audit, 15 the skip, 18 the framework report, 19 the module summary and 13 the
  // metrics snapshot.
  EXPECT_EQ(kinds, (std::vector<int>{16, 15, 18, 19, 13}));
  EXPECT_EQ(std::get<FrameworkReportEvent>(events[2]).report, report);
  EXPECT_EQ(std::get<UnresolvedModulesEvent>(events[3]).rows,
            (std::vector<UnresolvedModuleSummary>{{"numpy", {"np.array"}, 2}}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text,
            "qov: 2 unresolved call(s) across 1 module(s) \u2014 largest: numpy (2) [full list in the audit log]\n");
  EXPECT_TRUE(notices[0].flag);
  EXPECT_EQ(state.graph.metrics.edges, 2u);

  // Nothing recorded and entry nodes off: neither a summary nor a framework report, no notice.
  state.file_audits = {AuditFileRecord{}};
  // close_accounting appends to the event log it is given, so the first run's events must be
  // cleared before the second is checked.
  events.clear();
  notices.clear();
  close_accounting(state, {}, nullptr, RunTimes{}, m, events, notices, cross);
  EXPECT_TRUE(notices.empty());
  kinds.clear();
  for (const auto& ev : events) kinds.push_back(audit_event_kind(ev));
  EXPECT_EQ(kinds, (std::vector<int>{16, 13}));
}

// The walker's skips go to the log after the audit records and the events already there,
// each with its own reason and path in walk order; their per-kind rows follow the rows
// already counted, in the order each kind is first met, and a kind counted before keeps
// its place.
TEST(Accounting, WalkerSkipsInWalkOrderCountedPerKind) {
  MergeState state;
  AuditFileRecord first;
  first.file = FileId{1};
  AuditFileRecord second;
  second.file = FileId{2};
  state.file_audits = {first, second};
  auto skip = [](SkipKind kind, std::string path) {
    SkipReason reason;
    reason.kind = kind;
    // Built before path is moved away in the return. A different text per file lets the loop below
    // notice a reason paired with the wrong path.
    reason.text = path + "-why";
    return SkippedFile{reason, std::move(path)};
  };
  const std::vector<SkippedFile> skips{skip(SkipKind::TooLarge, "a"), skip(SkipKind::Binary, "b"),
                                       skip(SkipKind::TooLarge, "c"), skip(SkipKind::Gitignore, "d"),
                                       skip(SkipKind::Binary, "e")};
  RunMetrics m;
  m.by_language.get_or_insert("python").files = 4;
  m.by_language.get_or_insert("skip:gitignore").files = 2;
  // The total is kept apart from the per-kind rows: the five skips are added to this 1 to give 6,
  // whatever the rows hold.
  m.files_skipped = 1;
  std::vector<AuditEvent> events{FileSeenEvent{"seen.py"}};
  std::vector<Notice> notices;
  std::uint64_t cross = 0;
  close_accounting(state, skips, nullptr, RunTimes{}, m, events, notices, cross);

  // One event already there, two audits, five skips and the snapshot make nine, so the skips begin
  // at index 3.
  ASSERT_EQ(events.size(), 1u + 2u + skips.size() + 1u);
  EXPECT_EQ(std::get<FileSeenEvent>(events[0]).path, "seen.py");
  EXPECT_EQ(std::get<FileAuditEvent>(events[1]).record.file, FileId{1});
  EXPECT_EQ(std::get<FileAuditEvent>(events[2]).record.file, FileId{2});
  for (std::size_t i = 0; i < skips.size(); ++i) {
    const auto& skipped = std::get<FileSkippedEvent>(events[3 + i]);
    EXPECT_EQ(skipped.path, skips[i].path);
    EXPECT_EQ(skipped.reason, skips[i].reason);
  }
  std::vector<std::pair<std::string, std::uint64_t>> rows;
  for (const auto& [key, lang] : m.by_language) rows.emplace_back(key, lang.files);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::uint64_t>>{
                      {"python", 4}, {"skip:gitignore", 3}, {"skip:too-large", 2}, {"skip:binary", 2}}));
  EXPECT_EQ(m.files_skipped, 6u);
  // The snapshot holds the raised total, so it has to be taken after the skips are counted.
  EXPECT_EQ(std::get<MetricsSnapshotEvent>(events.back()).metrics.files_skipped, 6u);
}

// The metrics are fixed and do not follow the skips passed in. The first case below gives three
// skips yet prints "2 skipped": that total comes from the metrics, and the kinds in brackets are
// counted from the events.
AnalysisResult result_with_skips(std::vector<SkipReason> skips) {
  AnalysisResult r;
  for (auto& s : skips) r.audit_events.emplace_back(FileSkippedEvent{std::move(s), "p"});
  r.metrics.files_discovered = 5;
  r.metrics.files_analyzed = 2;
  r.metrics.files_skipped = 2;
  r.metrics.wall_ms = 12.0;
  return r;
}

TEST(Assemble, RunSummaryAndLangHints) {
  AnalysisOptions opt;
  auto r = result_with_skips({SkipReason{SkipKind::Binary, ""}, SkipReason{SkipKind::UnknownExtension, ""},
                              SkipReason{SkipKind::ParseError, "ipynb: malformed notebook JSON"}});
  assemble_result(opt, r);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].text,
            "qov: 5 files, 2 analyzed, 2 skipped (1 binary, 1 parse-error, 1 unknown-extension); 0 callables, 0 edges "
            "(0 cross-file), 0 unresolved, 0 stdlib, 0 external (12.0 ms)\n");
  EXPECT_TRUE(r.notices[0].flag);

  // Without skip events the bracketed breakdown is left out, though the metrics still say 2
  // skipped.
  AnalysisResult none = result_with_skips({});
  assemble_result(opt, none);
  EXPECT_NE(none.notices[0].text.find("2 skipped; 0 callables"), std::string::npos);

  opt.lang = {"python"};
  // The text of a language-filter skip is the detected language. The hints follow the run summary,
  // one per language with the larger count first: rust with 3 precedes go with 1 although go was
  // met first. Each suggests the current filter with that language added.
  auto filtered = result_with_skips({SkipReason{SkipKind::LanguageFilter, "go"}, SkipReason{SkipKind::LanguageFilter, "rust"},
                                     SkipReason{SkipKind::LanguageFilter, "rust"}, SkipReason{SkipKind::LanguageFilter, "rust"}});
  assemble_result(opt, filtered);
  ASSERT_EQ(filtered.notices.size(), 3u);
  EXPECT_EQ(filtered.notices[1].text,
            "note: 3 file(s) detected as 'rust' were excluded by --lang; pass `--lang python,rust` to include them\n");
  EXPECT_EQ(filtered.notices[2].text,
            "note: 1 file(s) detected as 'go' were excluded by --lang; pass `--lang python,go` to include them\n");
  EXPECT_FALSE(filtered.notices[1].flag);
}

}  // namespace
}  // namespace qov
