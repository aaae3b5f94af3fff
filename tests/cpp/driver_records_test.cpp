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
  g.edges = {edge(1, 2), edge(2, 1), edge(2, 3), edge(99, 1), edge(98, 97)};
  EXPECT_EQ(count_cross_file_edges(g), 2u);  // 2->3, and an absent end against a present one
}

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

  AnalysisResult none = result_with_skips({});
  assemble_result(opt, none);
  EXPECT_NE(none.notices[0].text.find("2 skipped; 0 callables"), std::string::npos);

  opt.lang = {"python"};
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
