/*
 * Tests how calls that were not resolved inside the project are grouped by the module they seem to
 * come from, and how the groups become a one-line notice. Audit records supply the calls,
 * extraction records the imports, and the two are matched by file id. Each call is looked up by
 * its receiver and then its name among its own file's imports, or else falls to "(unattributed)".
 * Rows come out by falling count, then by module name in byte order, and the notice is built from
 * rows in that order.
 */
#include <gtest/gtest.h>

#include "driver/unresolved_summary.hpp"
#include "post_steps_fixture.hpp"

namespace qov {
namespace {

using namespace post_steps;

// What alias holds depends on the kind: for "import" it is the local name of the module, for
// "from-import" the comma-separated list of imported names, each with an optional "as". The last
// two fields are fixed, as no expectation here depends on them.
ImportFact import(std::string kind, std::string target, std::string alias = "") {
  return ImportFact{std::move(kind), std::move(target), std::move(alias), 1, 0};
}

// Path and language are the same for every record, so only the file id ties a record to its audit.
FileExtraction extraction(std::uint64_t file, std::vector<ImportFact> imports) {
  FileExtraction x = new_file_extraction("f.py", "python", FileId{file});
  x.imports = std::move(imports);
  return x;
}

// The module one call is attributed to, in a file with the given imports.
std::string module_of(const std::vector<ImportFact>& imports, std::string name, std::string hint) {
  std::vector<AuditFileRecord> audits{audit(1)};
  audits[0].unresolved_calls = {call(1, 0, std::move(name), 1, std::move(hint))};
  const std::vector<FileExtraction> records{extraction(1, imports)};
  const auto rows = summarize_unresolved_by_module(audits, records);
  // One call must give exactly one row. Any other number comes back as text such as "<0 rows>",
  // which matches no expected module, so the failure shows the count instead of indexing past the
  // end.
  return rows.size() == 1 ? rows[0].module : "<" + std::to_string(rows.size()) + " rows>";
}

TEST(UnresolvedSummary, AttributesCallsThroughTheFilesImports) {
  struct Case {
    const char* what;
    std::vector<ImportFact> imports;
    // The hint is the receiver text of the call, empty for a bare call.
    std::string name, hint, module;
  };
  // The receiver is tried whole, then by its first segment: "np.linalg" is no key, but its head
  // "np" leads to numpy. Only then does the name count. An import without alias is found by its
  // whole target and by the target's first segment. For ".models" that segment is empty and must
  // not become a key, or every call without a receiver would land there. A list such as "os, sys"
  // is not split, so "os" alone does not find it.
  const Case cases[] = {
      {"alias as receiver", {import("import", "numpy", "np")}, "np.array", "np", "numpy"},
      {"receiver head", {import("import", "numpy", "np")}, "np.linalg.norm", "np.linalg", "numpy"},
      {"head after leading separators", {import("import", "numpy", "np")}, "x", "::np", "numpy"},
      {"whole target", {import("import", "os.path")}, "join", "os.path", "os.path"},
      {"first segment of the target", {import("import", "os.path")}, "getcwd", "os", "os.path"},
      {"slash and colon cut segments", {import("use", "std::fmt"), import("import", "lodash/fp")}, "x", "lodash", "lodash/fp"},
      {"from-import name", {import("from-import", "os.path", "join")}, "join", "", "os.path"},
      {"from-import renamed", {import("from-import", "pkg", "a, b as c")}, "c", "", "pkg"},
      {"from-import original name is not local", {import("from-import", "pkg", "b as c")}, "b", "", "(unattributed)"},
      {"list target is one key", {import("import", "os, sys")}, "getcwd", "os", "(unattributed)"},
      {"list target whole", {import("import", "os, sys")}, "x", "os, sys", "os, sys"},
      {"first fact keeps a key", {import("import", "first", "k"), import("import", "second", "k")}, "f", "k", "first"},
      {"relative target: no empty key", {import("import", ".models")}, "x", "", "(unattributed)"},
      {"relative target through its alias", {import("import", ".models", "m")}, "x", "m", ".models"},
      {"receiver wins over the name", {import("import", "a", "r"), import("from-import", "b", "f")}, "f", "r", "a"},
      {"no import explains it", {import("import", "numpy", "np")}, "foo", "bar", "(unattributed)"},
  };
  for (const auto& c : cases) EXPECT_EQ(module_of(c.imports, c.name, c.hint), c.module) << c.what;
}

// Calls of one file that switch between modules whose names are equally long, and between
// receiver heads and names that look up differently (a head that no import explains, then
// the same text as an imported name): each call counts for its own module.
TEST(UnresolvedSummary, CallsInAlternatingRunsKeepTheirModules) {
  std::vector<AuditFileRecord> audits{audit(1)};
  // No import explains "self", so these calls go by name: x to p1, y to p2. The call with receiver
  // "z" finds p1 through the receiver, because z is an imported name itself.
  audits[0].unresolved_calls = {call(1, 0, "a", 1, "os"),   call(1, 1, "b", 1, "re"),   call(1, 2, "c", 1, "os"),
                                call(1, 3, "x", 1, "self"), call(1, 4, "y", 1, "self"), call(1, 5, "x", 1, "self"),
                                call(1, 6, "z", 1, "z"),    call(1, 7, "d", 1, "re")};
  const std::vector<FileExtraction> records{extraction(
      1, {import("import", "os"), import("import", "re"), import("from-import", "p1", "x, z"),
          import("from-import", "p2", "y")})};

  const auto rows = summarize_unresolved_by_module(audits, records);
  ASSERT_EQ(rows.size(), 4u);
  // Three calls, x twice and z once, but each name is sampled once.
  EXPECT_EQ(rows[0], (UnresolvedModuleSummary{"p1", {"x", "z"}, 3}));
  // os and re both count 2, so byte order puts os first.
  EXPECT_EQ(rows[1], (UnresolvedModuleSummary{"os", {"a", "c"}, 2}));
  EXPECT_EQ(rows[2], (UnresolvedModuleSummary{"re", {"b", "d"}, 2}));
  EXPECT_EQ(rows[3], (UnresolvedModuleSummary{"p2", {"y"}, 1}));
}

TEST(UnresolvedSummary, CountsOrderSamplesAndSkipsStdlib) {
  std::vector<AuditFileRecord> audits{audit(1), audit(2)};
  // File 1 imports; file 2 has no extraction record: all its calls are unattributed.
  for (int i = 0; i < 20; ++i) audits[0].external_calls.push_back(call(1, i, "f" + std::to_string(19 - i), 1, "np"));
  // Both modules get two calls, as does "(unattributed)" from file 2, which makes a three-way tie
  // for the order check below.
  audits[0].unresolved_calls = {call(1, 0, "get", 1, "Requests"), call(1, 1, "get", 1, "Requests"),
                                call(1, 2, "post", 1, "aa"), call(1, 3, "put", 1, "aa")};
  // Its receiver would lead to numpy and raise that count to 21 if stdlib calls were included.
  audits[0].stdlib_calls = {call(1, 4, "join", 1, "np")};
  // The alias np belongs to file 1 only, so the same receiver in file 2 explains nothing.
  audits[1].unresolved_calls = {call(2, 0, "get", 1, "np"), call(2, 1, "z", 1, "")};
  const std::vector<FileExtraction> records{
      extraction(1, {import("import", "numpy", "np"), import("import", "Requests"), import("import", "aa")})};

  const auto rows = summarize_unresolved_by_module(audits, records);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].module, "numpy");
  EXPECT_EQ(rows[0].count, 20u) << "stdlib calls are not counted";
  // The first 8 distinct names met (f19 .. f12), in byte order.
  EXPECT_EQ(rows[0].sample_names,
            (std::vector<std::string>{"f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19"}));
  // Equal counts by module bytes: "(" before upper case before lower case.
  EXPECT_EQ(rows[1], (UnresolvedModuleSummary{"(unattributed)", {"get", "z"}, 2}));
  // The count is of calls, not of distinct names: get was called twice.
  EXPECT_EQ(rows[2], (UnresolvedModuleSummary{"Requests", {"get"}, 2}));
  EXPECT_EQ(rows[3], (UnresolvedModuleSummary{"aa", {"post", "put"}, 2}));
}

TEST(UnresolvedSummary, SamplesAreTheFirstNamesMetInFileOrder) {
  // No extraction records: every call is unattributed, so all fall in one module.
  std::vector<AuditFileRecord> audits{audit(1), audit(2), audit(3)};
  // Eight calls but seven distinct names, since a comes twice; one place in the sample of eight
  // stays free.
  for (const char* name : {"g", "a", "b", "c", "d", "e", "f", "a"}) audits[0].unresolved_calls.push_back(call(1, 0, name));
  // Two names the sample holds already, then the eighth distinct name; "i" comes too late.
  audits[1].external_calls = {call(2, 0, "b"), call(2, 1, "a"), call(2, 2, "h"), call(2, 3, "i")};
  // "0" sorts before every letter, so it would be in the sample if the smallest names were taken
  // instead of the first ones met.
  audits[2].unresolved_calls = {call(3, 0, "0")};
  const auto rows = summarize_unresolved_by_module(audits, {});
  ASSERT_EQ(rows.size(), 1u);
  // 8 + 4 + 1 calls: those whose names missed the sample still count.
  EXPECT_EQ(rows[0], (UnresolvedModuleSummary{"(unattributed)", {"a", "b", "c", "d", "e", "f", "g", "h"}, 13}));
}

TEST(UnresolvedSummary, NoticeNamesTheFirstThree) {
  using Rows = std::vector<UnresolvedModuleSummary>;
  // No rows give an empty text, not a notice with zeros.
  EXPECT_EQ(unresolved_summary_notice(Rows{}), "");
  const Rows three{{"numpy", {}, 20}, {"requests", {}, 9}, {"(unattributed)", {}, 6}};
  // The total is the sum over the rows, 20 + 9 + 6 = 35.
  EXPECT_EQ(unresolved_summary_notice(three),
            "qov: 35 unresolved call(s) across 3 module(s) \u2014 largest: numpy (20) requests (9) (unattributed) (6) "
            "[full list in the audit log]\n");
  Rows seven = three;
  // Adds counts of 1, 2, 1 and 2, so the total rises from 35 to 41. The total and the module count
  // cover all seven rows while three are named, and the ellipsis marks the rest.
  for (int i = 0; i < 4; ++i) seven.push_back({"m" + std::to_string(i), {}, 1 + static_cast<std::uint32_t>(i % 2)});
  EXPECT_EQ(unresolved_summary_notice(seven),
            "qov: 41 unresolved call(s) across 7 module(s) \u2014 largest: numpy (20) requests (9) (unattributed) (6) "
            "\u2026 [full list in the audit log]\n");
}

// The audit record exists, but its only call is a stdlib one, so not even an "(unattributed)" row
// appears.
TEST(UnresolvedSummary, NothingRecordedGivesNoRows) {
  std::vector<AuditFileRecord> audits{audit(1)};
  audits[0].stdlib_calls = {call(1, 0, "len")};
  EXPECT_TRUE(summarize_unresolved_by_module(audits, {}).empty());
}

}  // namespace
}  // namespace qov
