// An input file that cannot be read is a skip naming the failure; the run goes on.
// Root reads every file, so the analysis runs in a re-executed child that first drops to
// the uid of "nobody" (a death test in the thread-safe style: the child starts afresh).
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driver/host.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

void analyze_as_nobody_and_report(const std::string& tree, const std::string& want) {
  if (::getuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
  }
  AnalysisOptions o;
  o.paths = {tree};
  auto r = spawn_analysis_host(o);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().to_line().c_str());
    std::_Exit(1);
  }
  const Graph& g = r.value().graph;
  std::string got = std::to_string(g.files.size()) + " analysed;";
  for (const AuditFileRecord& a : g.file_audits) {
    if (a.skip_reason) got += " " + a.path + " " + std::string(a.skip_reason->kind_text()) + " " + a.skip_reason->text;
  }
  std::fprintf(stderr, "%s\n", got.c_str());
  std::_Exit(got == want ? 0 : 2);
}

TEST(PipelineErrors, UnreadableFileIsASkip) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char tmpl[] = "/tmp/qov-unreadable-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path base(tmpl);
  fs::permissions(base, fs::perms(0755));
  fs::create_directories(base / "tree");
  fs::permissions(base / "tree", fs::perms(0755));
  std::ofstream(base / "tree/a.py") << "x = 1\n";
  std::ofstream(base / "tree/b.py") << "y = 2\n";
  fs::permissions(base / "tree/b.py", fs::perms::none);
  const std::string secret = (base / "tree/b.py").string();
  EXPECT_EXIT(analyze_as_nobody_and_report((base / "tree").string(), "1 analysed; " + secret +
                                                                        " parse-error open " + secret +
                                                                        ": Permission denied"),
              ::testing::ExitedWithCode(0), "1 analysed; .*b\\.py parse-error open .*b\\.py: Permission denied");
  fs::remove_all(base);
}

}  // namespace
}  // namespace qov
