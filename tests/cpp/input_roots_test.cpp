/*
 * Checks which path is shown for a file, given the inputs it was found under. The fixture makes a
 * small tree in the temporary directory, and display turns the inputs into roots before asking for
 * the file's path under them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/input_roots.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

class InputRoots : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("qov-roots-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // Only x.py is written, as it also serves as an input; a.py, y.py and m.py are just text.
    for (const char* d : {"proj/src", "proj/lib", "a/src", "b/src"}) fs::create_directories(base_ / d);
    std::ofstream(base_ / "proj/src/x.py") << "x = 1\n";
  }
  void TearDown() override { fs::remove_all(base_); }
  std::string p(const std::string& rel) const { return (base_ / rel).string(); }

  std::string display(std::vector<std::string> inputs, const std::string& file) const {
    const auto roots = build_input_roots(inputs);
    return display_path_under_root(file, roots);
  }

  fs::path base_;
};

TEST_F(InputRoots, SingleInputHasNoPrefix) {
  EXPECT_EQ(display({p("proj")}, p("proj/src/a.py")), "src/a.py");
  EXPECT_EQ(display({p("proj/src/x.py")}, p("proj/src/x.py")), "x.py");
  EXPECT_EQ(display({"proj"}, "project/a.py"), "project/a.py");  // component-wise prefix only
  EXPECT_EQ(display({"proj/"}, "proj//a/b.py"), "a/b.py");
}

TEST_F(InputRoots, SeveralInputsLeadWithTheDirectoryName) {
  EXPECT_EQ(display({p("proj/src"), p("proj/lib")}, p("proj/lib/y.py")), "lib/y.py");
  // A file given as an input leads with the name of the directory that holds it.
  EXPECT_EQ(display({p("proj/src/x.py"), p("proj/lib")}, p("proj/src/x.py")), "src/x.py");
  EXPECT_EQ(display({p("a/src"), p("b/src")}, p("b/src/m.py")), "src/m.py");
  // Both roots hold the file, and the path starts from proj, not from the nested src.
  EXPECT_EQ(display({p("proj"), p("proj/src")}, p("proj/src/x.py")), "proj/src/x.py");
  // No root matches, so the path stays whole, with the invalid byte replaced by U+FFFD.
  EXPECT_EQ(display({p("proj"), p("a")}, "elsewhere/\xff.py"), "elsewhere/\xef\xbf\xbd.py");
}

}  // namespace
}  // namespace qov
