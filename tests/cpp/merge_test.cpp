/*
 * Feeds hand-built file outcomes to merge_outcomes and checks what it leaves behind: graph records
 * with stable ids, audit events, per-file audits and run counters. Two helpers supply the inputs,
 * and each merge test starts from an empty state, so positions and totals can be compared exactly.
 * Expected ids are rebuilt with the key functions themselves, which spells out in the test what
 * goes into a key. The last test needs no merge and covers small text, path and line helpers.
 */
#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "driver/file_measures.hpp"
#include "driver/merge.hpp"

namespace qov {
namespace {

// Path and language are moved into the record first and read back from it for the extraction,
// because the parameters are moved-from by then. The extraction starts with file id 0, which the
// merge must replace.
AnalyzedFile analyzed(std::string path, std::string lang, std::vector<ExtractedCallable> callables) {
  AnalyzedFile f;
  f.path = std::move(path);
  f.language = std::move(lang);
  f.detected_via = "extension:py";
  f.blake3 = std::string(64, 'a');
  f.parse_status = "ok";
  f.size_bytes = 10;
  f.lines = 2;
  f.extraction = new_file_extraction(f.path, f.language, FileId{0});
  f.extraction->callables = std::move(callables);
  return f;
}

// The simple name is what follows the last "." or ":": in "pkg.mod.Cls.run" that point is at index
// 11, so substr(12) gives "run". Without a separator, as in "load", the whole text is the name.
ExtractedCallable callable(std::string qname, std::vector<std::string> attrs = {},
                           std::optional<TestRole> role = std::nullopt) {
  ExtractedCallable c;
  c.qualified_name = qname;
  c.name = qname.substr(qname.find_last_of(".:") == std::string::npos ? 0 : qname.find_last_of(".:") + 1);
  c.attributes = std::move(attrs);
  c.test_role = role;
  c.kind = ExtractedCallableKind::InherentMethod;
  return c;
}

TEST(Merge, BuildsRecordsIdsAndCounters) {
  std::vector<FileOutcome> outcomes;
  outcomes.push_back(SkippedFile{SkipReason{SkipKind::ParseError, "opening x.py"}, "proj/x.py"});
  outcomes.push_back(analyzed("proj/tests/a.py", "python",
                              {callable("pkg.mod.Cls.run", {"derive:Debug"}), callable("pkg.mod.Cls.run"),
                               callable("load", {"synthetic_fn"}, TestRole::Fixture)}));
  outcomes.push_back(SkippedFile{SkipReason{SkipKind::UnknownExtension, ""}, "proj/y.zzz"});
  const auto roots = build_input_roots(std::vector<std::string>{"proj"});
  MergeState state;
  std::vector<AuditEvent> events;
  RunMetrics metrics;
  merge_outcomes(outcomes, roots, state, events, metrics);

  // The two files that were not analyzed are counted apart, one as errored and one as skipped. The
  // 10 bytes come from the analyzed file alone.
  EXPECT_EQ(metrics.files_errored, 1u);
  EXPECT_EQ(metrics.files_skipped, 1u);
  EXPECT_EQ(metrics.files_analyzed, 1u);
  EXPECT_EQ(metrics.callables, 3u);
  EXPECT_EQ(metrics.bytes_processed, 10u);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(audit_event_kind(events[0]), 14);
  EXPECT_EQ(audit_event_kind(events[1]), 15);
  EXPECT_EQ(audit_event_kind(events[2]), 14);

  ASSERT_EQ(state.graph.files.size(), 1u);
  const FileRecord& file = state.graph.files.at_position(0).second;
  // The key holds the path below the input root: "proj/tests/a.py" under "proj" becomes
  // "tests/a.py".
  EXPECT_EQ(file.id.value, stable_id_candidate(file_key("tests/a.py"), 0));
  EXPECT_EQ(file.test_role, TestFileRule::Directory);

  ASSERT_EQ(state.graph.callables.size(), 3u);
  const auto& first = state.graph.callables.at_position(0).second;
  const auto& second = state.graph.callables.at_position(1).second;
  const auto& third = state.graph.callables.at_position(2).second;
  // The first two callables differ in their attributes but share this key, so attributes play no
  // part in it.
  const std::string key = callable_key("python", "tests/a.py", "Cls", "pkg.mod.Cls.run", "");
  EXPECT_EQ(first.id.value, stable_id_candidate(key, 0));
  EXPECT_EQ(second.id.value, stable_id_candidate(key, 1));  // same key: next free value
  // "derive:Debug" marks the first callable as synthetic; the third one's "synthetic_fn" does not,
  // despite its wording.
  EXPECT_TRUE(first.synthetic);
  EXPECT_FALSE(third.synthetic);
  EXPECT_EQ(first.test_role, TestRole::Support);  // from the test file
  EXPECT_EQ(third.test_role, TestRole::Fixture);  // the plugin's own role wins
  EXPECT_EQ(first.kind, CallableKind::Method);
  // The index is keyed by file id and the callable's position in its extraction, so 2 is "load".
  EXPECT_EQ(state.callable_index.at({file.id, 2}), third.id);

  ASSERT_EQ(state.extractions.size(), 1u);
  EXPECT_EQ(state.extractions[0].file, file.id);
  ASSERT_EQ(state.file_audits.size(), 1u);
  // The audit keeps the extracted kind in lower case, while the graph node has the coarser Method.
  EXPECT_EQ(state.file_audits[0].callables[0].kind, "inherentmethod");
  EXPECT_EQ(metrics.by_language.find("python")->files, 1u);
}

TEST(Merge, CopiesEveryCallableFieldAndCountsPerLanguage) {
  ExtractedCallable hidden = callable("m.Cls._hidden", {"@cached"});
  hidden.signature = "def _hidden(self)";
  hidden.visibility = "pub(crate)";
  hidden.start_line = 3;
  hidden.end_line = 9;
  hidden.start_byte = 40;
  hidden.end_byte = 160;
  hidden.vis = Visibility::Private;
  ExtractedCallable odd = callable("m.odd");
  odd.vis = static_cast<Visibility>(200);  // not a visibility: unknown
  std::vector<FileOutcome> outcomes;
  AnalyzedFile m = analyzed("proj/m.py", "python", {hidden, odd});
  m.parse_ms = 2.5;
  AnalyzedFile n = analyzed("proj/n.py", "python", {callable("n.g")});
  n.parse_ms = 1.25;
  outcomes.push_back(std::move(m));
  outcomes.push_back(std::move(n));
  const auto roots = build_input_roots(std::vector<std::string>{"proj"});
  MergeState state;
  std::vector<AuditEvent> events;
  RunMetrics metrics;
  merge_outcomes(outcomes, roots, state, events, metrics);

  const CallableNode& node = state.graph.callables.at_position(0).second;
  EXPECT_EQ(node.simple_name, "_hidden");
  EXPECT_EQ(node.signature_hint, "def _hidden(self)");
  EXPECT_EQ(node.visibility, "pub(crate)");
  EXPECT_EQ(node.attributes, std::vector<std::string>{"@cached"});
  EXPECT_EQ((std::vector<std::uint32_t>{node.start_line, node.end_line, node.start_byte, node.end_byte}),
            (std::vector<std::uint32_t>{3, 9, 40, 160}));
  EXPECT_EQ(node.vis, Visibility::Private);
  EXPECT_EQ(state.graph.callables.at_position(1).second.vis, Visibility::Unknown);
  // 2.5 + 1.25 has an exact binary value, so plain equality holds.
  EXPECT_EQ(metrics.phases.parse_ms, 3.75);
  const LanguageMetrics* python = metrics.by_language.find("python");
  ASSERT_NE(python, nullptr);
  EXPECT_EQ(python->files, 2u);
  EXPECT_EQ(python->callables, 3u);
}

TEST(Merge, DerivedTexts) {
  // Only the last path segment of the trait is kept, along with its type arguments. A name without
  // " as " in its brackets has no trait.
  EXPECT_EQ(trait_impl_target_of("<Foo as std::fmt::Display>::fmt"), "Display");
  EXPECT_EQ(trait_impl_target_of("<Vec<T> as Trait<U>>::m"), "Trait<U>");
  EXPECT_EQ(trait_impl_target_of("Foo::m"), std::nullopt);
  EXPECT_EQ(trait_impl_target_of("<Foo>::m"), std::nullopt);
  const FileRecord r = make_synthetic_file(FileId{7}, "<stdlib>", "python");
  EXPECT_EQ(r.blake3, std::string(64, '0'));
  EXPECT_EQ(r.parse_status, "synthetic");
  EXPECT_EQ(r.detected_via, "synthesized");
  // A final newline ends the last line and does not begin another, so "a\nb" and "a\nb\n" both
  // count 2.
  EXPECT_EQ(count_lines(""), 0u);
  EXPECT_EQ(count_lines("a\nb"), 2u);
  EXPECT_EQ(count_lines("a\nb\n"), 2u);
  // The extension keeps its case, and a leading point alone does not start one.
  EXPECT_EQ(path_extension("a/b.IPYNB"), "IPYNB");
  EXPECT_EQ(path_extension("a/.bashrc"), std::nullopt);
  EXPECT_EQ(path_extension("a/.."), std::nullopt);
  EXPECT_EQ(blake3_hex(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

}  // namespace
}  // namespace qov
