// The framework coverage section and the framework lines of the closing notices, byte for
// byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/coverage_section.hpp"

namespace qov {
namespace {

// Ends every section expected below, even one whose rows are all empty. Its leading newline is the
// blank line that sets it off from the rows.
const std::string kWarning =
    "\n"
    "  Entry-node coverage is PARTIAL. Handlers of the frameworks listed under\n"
    "  \"seen, no rules\" are not represented and will still appear unreferenced.\n";
// Expected only where a recognised network row has entries. It has no leading newline because it
// follows directly on kWarning.
const std::string kNetwork =
    "  Reachability from a `network` entry is not proof of attacker-controlled\n"
    "  data flow \u2014 qov does no taint tracking.\n";

TEST(CoverageSection, RowsNotesAndWarnings) {
  FrameworkCoverageReport r;
  r.recognised = {{"flask", "python", 3, EntryKind::Network}};
  // Six nine-byte words fill a note line to exactly 78 bytes; the seventh wraps.
  r.seen_no_rules = {{"celery", "python", "word00001 word00002\tword00003 word00004 word00005 word00006\u2003word00007 w8", 2},
                     {"kivy", "python", "", 1}};
  // The row adds the files of both languages, 2 + 1 = 3, and names the languages in the order
  // given here.
  r.unruled_languages = {{"proto", 2}, {"lean", 1}};
  // Notes sit two columns deeper than the items, which start after the 17 characters of "  seen,
  // no rules ".
  const std::string indent(19, ' ');
  // The tab and the em space (U+2003) in the first note both split words and come out as a single
  // space or a line break. The empty note of kivy adds no line at all.
  EXPECT_EQ(framework_coverage_section(r),
            "framework coverage\n"
            "  recognised     flask (network, 3 entries)\n"
            "  seen, no rules celery \u2014 found in 2 file(s), entries NOT enumerated\n" +
                indent + "word00001 word00002 word00003 word00004 word00005 word00006\n" + indent +
                "word00007 w8\n"
                "                 kivy \u2014 found in 1 file(s), entries NOT enumerated\n"
                "  no rules      3 file(s) in languages with no framework rules (proto, lean)\n" +
                kWarning + kNetwork);

  // Nothing recognised, no unruled language: no reachability lines, no no-rules row.
  r.recognised = {{"py-threading", "python", 2, EntryKind::Lifecycle}};
  // A word too long for any line is kept whole: 19 + 60 = 79 bytes is already past 78, so the x
  // run stands alone and "tail" starts a new line.
  r.seen_no_rules = {{"tornado", "python", "short " + std::string(60, 'x') + " tail", 1}};
  r.unruled_languages.clear();
  EXPECT_EQ(framework_coverage_section(r),
            "framework coverage\n"
            "  recognised     py-threading (lifecycle, 2 entries)\n"
            "  seen, no rules tornado \u2014 found in 1 file(s), entries NOT enumerated\n" +
                indent + "short\n" + indent + std::string(60, 'x') + "\n" + indent + "tail\n" + kWarning);

  // unruled_languages is still empty from the step above, so this is the wholly empty report: both
  // fixed rows say "(none)" and the warning stays.
  r.recognised.clear();
  r.seen_no_rules.clear();
  EXPECT_EQ(framework_coverage_section(r),
            "framework coverage\n"
            "  recognised     (none)\n"
            "  seen, no rules (none)\n" +
                kWarning);
}

TEST(CoverageSection, RecognisedItemsWrapBeforeColumn77) {
  FrameworkCoverageReport r;
  // 17 + 20 + 3 + 36 = 76 fits; one byte more wraps.
  r.recognised = {{"click", "python", 1, EntryKind::Cli}, {"abcdefghijklmnopq", "python", 2, EntryKind::Queue}};
  EXPECT_EQ(framework_coverage_section(r),
            "framework coverage\n"
            "  recognised     click (cli, 1 entry) \u00b7 abcdefghijklmnopq (queue, 2 entries)\n"
            "  seen, no rules (none)\n" +
                kWarning);
  // The second item grows from 36 to 37 characters, so the line would reach 77 and the item moves
  // down.
  r.recognised[1].rule_id += "r";
  r.recognised.push_back({"express", "javascript", 0, EntryKind::Network});  // network, but no entries
  // Two recognised rows now share the id "express", so each is printed with its language; ids that
  // occur once stay bare.
  r.recognised.push_back({"express", "typescript", 1, EntryKind::Network});
  r.recognised.push_back({"rq", "python", 1, EntryKind::Queue});  // 17 + 37 + 3 + 19 fits after a wrap
  EXPECT_EQ(framework_coverage_section(r),
            "framework coverage\n"
            "  recognised     click (cli, 1 entry)\n"
            "                 abcdefghijklmnopqr (queue, 2 entries)\n"
            "                 express/javascript (network, 0 entries)\n"
            "                 express/typescript (network, 1 entry) \u00b7 rq (queue, 1 entry)\n"
            "  seen, no rules (none)\n" +
                kWarning + kNetwork);
}

TEST(CoverageSection, CompactSeenRowFromSevenRows) {
  FrameworkCoverageReport r;
  // The ids are filed out of order to show that the compact row sorts them. The reason "why" must
  // not appear in the output.
  for (const char* id : {"g", "b", "a", "f", "e", "d", "c"}) r.seen_no_rules.push_back({id, "python", "why", 1});
  const std::string pass_line = "                 (pass --framework-coverage for the full list and the reason for each)\n";
  // Seven distinct ids: the first six are listed and the ellipsis stands for "g".
  EXPECT_EQ(framework_coverage_section(r),
            "framework coverage\n"
            "  recognised     (none)\n"
            "  seen, no rules 7 framework(s) detected, entries NOT enumerated:\n"
            "                 a, b, c, d, e, f, \u2026\n" +
                pass_line + kWarning);
  // This replaces "g", the first id filed. The headline still says 7 because it counts rows, while
  // the list below it drops the repeated "a".
  r.seen_no_rules[0].rule_id = "a";  // six distinct ids among seven rows: no ellipsis
  EXPECT_EQ(framework_coverage_section(r),
            "framework coverage\n"
            "  recognised     (none)\n"
            "  seen, no rules 7 framework(s) detected, entries NOT enumerated:\n"
            "                 a, b, c, d, e, f\n" +
                pass_line + kWarning);
}

TEST(CoverageSection, ClosingNotices) {
  FrameworkCoverageReport r;
  std::vector<Notice> notices;
  append_framework_notices(r, notices);
  EXPECT_TRUE(notices.empty());

  // Root-marked entries alone are enough for the notice, even with no node minted.
  r.nodes_minted = 0;
  r.root_marked_only = 4;
  append_framework_notices(r, notices);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "qov: framework entries: 0 node(s) minted, 4 root-marked only \u2014 INFERRED, not observed\n");
  EXPECT_TRUE(notices[0].flag);

  // The function appends to the list, so the earlier notice has to go before counting. The report
  // keeps its 4 root-marked entries, which is why two notices are expected rather than one.
  notices.clear();
  r.seen_no_rules = {{"pytest", "python", "", 3}};
  append_framework_notices(r, notices);
  ASSERT_EQ(notices.size(), 2u);
  // The coverage section comes first, as the same text the section function returns with one
  // newline put before it.
  EXPECT_EQ(notices[0].text, "\n" + framework_coverage_section(r));
  EXPECT_TRUE(notices[0].flag);
}

}  // namespace
}  // namespace qov
