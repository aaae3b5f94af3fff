#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "driver/run_start.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

class RunStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("qov-runstart-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "top/mid/leaf");
    fs::create_directories(base_ / "top/sibling");
    fs::create_directories(base_ / "other");
    write("top/mid/leaf/a.py", "x = 1\n");
    write("other/b.py", "y = 2\n");
  }
  void TearDown() override { fs::remove_all(base_); }
  void write(const std::string& rel, const std::string& text) { std::ofstream(base_ / rel) << text; }
  std::string p(const std::string& rel) const { return (base_ / rel).string(); }

  Result<RunStart> start(std::vector<std::string> paths, std::optional<std::string> roots = {}) {
    AnalysisOptions o;
    o.paths = std::move(paths);
    o.roots = std::move(roots);
    return start_run(o);
  }

  fs::path base_;
};

TEST_F(RunStartTest, InputChecks) {
  auto r = start({});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_line(), "no input paths given");
  r = start({p("top"), p("missing")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_line(), "input path does not exist: " + p("missing"));
}

TEST_F(RunStartTest, FindsTheConfigurationAboveTheInput) {
  write("top/qov-deadcode.toml", "[[framework]]\nid = \"a\"\nlanguage = \"python\"\nregistrars = [\"App.Route\"]\n"
                                 "[[framework]]\nid = \"b\"\nlanguage = \"python\"\nregistrars = [\"app.route\"]\n");
  write("top/sibling/qov-deadcode.toml", "rots = 1\n");  // never reached from leaf
  fs::create_directories(base_ / "top/mid/qov-deadcode.toml");  // a directory of that name is passed over
  auto r = start({p("top/mid/leaf/a.py")});
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  EXPECT_EQ(r.value().config_path, fs::canonical(base_ / "top/qov-deadcode.toml").string());
  EXPECT_EQ(r.value().config.framework.size(), 2u);
  EXPECT_EQ(r.value().user_registrar_names, (std::unordered_set<std::string>{"app.route"}));

  // With two inputs the file found for the first wins.
  write("other/qov-deadcode.toml", "roots = [\"x\"]\n");
  r = start({p("other"), p("top/mid/leaf")});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().config.roots, (std::vector<std::string>{"x"}));
}

// Only a regular file is a configuration: a FIFO of that name (say in /tmp) would block
// the run that opens it, a link to a device would be read without end. The search passes
// over both; a link to a regular file still counts. (Only the search runs here: with the
// fault back, opening the FIFO would hang the test.)
TEST_F(RunStartTest, OnlyRegularFilesAreConfigurations) {
  write("top/qov-deadcode.toml", "roots = [\"x\"]\n");
  ASSERT_EQ(::mkfifo(p("top/mid/leaf/qov-deadcode.toml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", base_ / "top/mid/qov-deadcode.toml");
  EXPECT_EQ(find_deadcode_config(p("top/mid/leaf")), p("top/qov-deadcode.toml"));

  write("other/real.toml", "roots = [\"y\"]\n");
  fs::create_symlink(base_ / "other/real.toml", base_ / "top/mid/qov-deadcode.toml.tmp");
  fs::remove(base_ / "top/mid/qov-deadcode.toml");
  fs::rename(base_ / "top/mid/qov-deadcode.toml.tmp", base_ / "top/mid/qov-deadcode.toml");
  EXPECT_EQ(find_deadcode_config(p("top/mid/leaf")), p("top/mid/qov-deadcode.toml"));
}

TEST_F(RunStartTest, ConfigurationErrorsCarryTheirContext) {
  write("top/qov-deadcode.toml", "rots = [\"a\"]\n");
  auto r = start({p("top/mid")});
  ASSERT_FALSE(r.ok());
  const auto& chain = r.error().chain();
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], "in " + fs::canonical(base_ / "top/qov-deadcode.toml").string());
  EXPECT_EQ(chain[1], "parsing dead-code configuration");
  EXPECT_TRUE(chain[2].starts_with("TOML parse error at line 1, column 1")) << chain[2];

  // `roots` names the file: no search, and a missing file fails reading it.
  r = start({p("other")}, p("nope.toml"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain()[0], "reading " + p("nope.toml"));

  write("other/bad.toml", "roots = [\"\xff\"]\n");
  r = start({p("other")}, p("other/bad.toml"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain()[0], "reading " + p("other/bad.toml"));
}

TEST_F(RunStartTest, DeadCodeOverridesTheFourFlags) {
  AnalysisOptions o;
  o.paths = {p("other")};
  o.dead_code = true;
  o.include_external = true;
  o.include_stdlib = true;
  auto r = start_run(o);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().dead_code_mode);
  EXPECT_FALSE(r.value().effective.include_external);
  EXPECT_FALSE(r.value().effective.include_stdlib);
  EXPECT_TRUE(r.value().effective.dynamic_dispatch);
  EXPECT_TRUE(r.value().effective.reference_edges);
  EXPECT_TRUE(o.include_external);  // the caller's record is untouched
}

}  // namespace
}  // namespace qov
