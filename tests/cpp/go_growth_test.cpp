// The Go shapes whose resolution once cost the square of their size, analysed at two sizes:
// the steps the resolution passes count (candidates, bindings and spans looked at) double
// when the input does, give or take a little.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/work_count.hpp"
#include "driver/host.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

using Tree = std::function<void(const fs::path&, int)>;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Packages that each declare F and call their own and p0's: every site once scanned every
// F of the tree.
void packages_calling_one(const fs::path& root, int n) {
  write(root / "go.mod", "module example.com/m\n\ngo 1.21\n");
  for (int i = 0; i < n; ++i) {
    const std::string p = "p" + std::to_string(i);
    write(root / p / "p.go", "package " + p + "\n\nimport \"example.com/m/p0\"\n\nfunc F() {}\n\nfunc G() {\n\tF()\n\tp0.F()\n}\n");
  }
}

// One type switch with a case and a call per type: every site scanned every binding of the
// name and every method of the file, and every binding every callable.
void type_switch(const fs::path& root, int n) {
  std::string text = "package m\n\n";
  for (int i = 0; i < n; ++i) text += "type T" + std::to_string(i) + " struct{}\n\nfunc (T" + std::to_string(i) + ") M() {}\n\n";
  text += "func S(x interface{}) {\n\tswitch v := x.(type) {\n";
  for (int i = 0; i < n; ++i) text += "\tcase T" + std::to_string(i) + ":\n\t\tv.M()\n";
  text += "\t}\n}\n";
  write(root / "m.go", text);
}

// Packages whose structs of one name each embed the next package's: a field of that name's
// struct looked for in vain went down every embedded type, whose name is the same again, to
// the search's depth bound, so that two of them cost some 2^17 steps where one cost 17.
void one_name_embedded(const fs::path& root, int n) {
  write(root / "go.mod", "module example.com/m\n\ngo 1.21\n");
  write(root / "p0" / "p.go", "package p0\n\ntype R struct{ name string }\n\nfunc (r *R) M() { r.missing.Run() }\n");
  for (int i = 1; i <= n; ++i) {
    const std::string next = "p" + std::to_string(i + 1);
    write(root / ("p" + std::to_string(i)) / "p.go", "package p" + std::to_string(i) + "\n\nimport \"example.com/m/" +
                                                        next + "\"\n\ntype R struct{ " + next + ".R }\n");
  }
}

// The steps counted while one analysis of `root` runs.
std::uint64_t steps_of(const fs::path& root) {
  AnalysisOptions o;
  o.paths = {root.string()};
  o.jobs = 2;
  const std::uint64_t before = counted_steps();
  const Result<AnalysisResult> r = spawn_analysis_host(o);
  EXPECT_TRUE(r.ok());
  return counted_steps() - before;
}

class GoGrowthTest : public ::testing::TestWithParam<std::pair<Tree, int>> {};

TEST_P(GoGrowthTest, DoublingTheInputDoublesTheResolutionSteps) {
  const auto& [tree, size] = GetParam();
  const fs::path base = fs::temp_directory_path() / ("qov-go-growth-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(size));
  fs::remove_all(base);
  tree(base / "small", size);
  tree(base / "large", 2 * size);
  const std::uint64_t small = steps_of(base / "small");
  const std::uint64_t large = steps_of(base / "large");
  fs::remove_all(base);
  ASSERT_GT(small, 0u);
  EXPECT_LE(static_cast<double>(large) / static_cast<double>(small), 2 * 1.3) << small << " then " << large;
}

INSTANTIATE_TEST_SUITE_P(Shapes, GoGrowthTest,
                         ::testing::Values(std::pair<Tree, int>{packages_calling_one, 300},
                                           std::pair<Tree, int>{type_switch, 1000},
                                           std::pair<Tree, int>{one_name_embedded, 1}));

}  // namespace
}  // namespace qov
