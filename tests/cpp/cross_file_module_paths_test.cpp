// Module-path resolution: which analysed file an include or import text names, how deep
// includes are followed, and which headers count as standard.
#include <gtest/gtest.h>

#include "cross_file_fixture.hpp"
#include "resolve/cross_file_index.hpp"
#include "resolve/module_paths.hpp"

namespace qov {
namespace {

using namespace xfile_testing;

// The names visible in `importer` after resolving `text` from it, as "name=qualified ...".
std::string resolved(World& w, std::size_t importer, std::string_view text, std::uint8_t depth = kCIncludeDepth) {
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  ImportedNames names;
  VisitedFiles visited;
  resolve_module_path(text, w.files[importer], x, names, visited, depth);
  std::vector<std::string> entries;
  for (const auto& [local, targets] : names) {
    for (const std::string_view t : targets) entries.push_back(std::string(local) + "=" + std::string(t));
  }
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& e : entries) out += (out.empty() ? "" : " ") + e;
  return out.empty() ? "-" : out;
}

TEST(ModulePaths, WhichFileATextNames) {
  World w;
  w.add("src/a.c", "c");
  w.add("include/util.h", "c", {fn("inc_util")});
  w.add("lib/util.h", "c", {fn("lib_util")});
  w.add("src/net/util.h", "c", {fn("net_util")});
  w.add("x/y/z.h", "c", {fn("z")});
  w.build();
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  for (const Case& c : {
           Case{"../include/util.h", "inc_util=inc_util"},  // normalized beside the includer
           Case{"util.h", "inc_util=inc_util"},             // none beside it: the first of that name
           Case{"net/util.h", "net_util=net_util"},         // src/net/util.h, beside it
           Case{"y/z.h", "z=z"},                            // a suffix of x/y/z.h
           Case{"./../../x/y/z.h", "z=z"},                  // leading dot components dropped for the suffix
           Case{"q/util.h", "-"},                           // no file of that name ends in q/util.h
           Case{"/abs/util.h", "-"},
           Case{"", "-"},
           Case{"..", "-"},
       }) {
    EXPECT_EQ(resolved(w, 0, c.text), c.want) << c.text;
  }
}

TEST(ModulePaths, IncludesAreFollowedOnceWithinTheDepth) {
  World w;
  w.add("main.c", "c");
  // a.h <-> b.h include each other; a chain c1.h -> ... -> c9.h.
  w.add("a.h", "c", {fn("fa")}, {}, {import("include", "b.h")});
  w.add("b.h", "c", {fn("fb")}, {}, {import("include", " a.h ")});
  for (int i = 1; i <= 9; ++i) {
    std::vector<ImportFact> next;
    if (i < 9) next.push_back(import("include", "c" + std::to_string(i + 1) + ".h"));
    w.add("c" + std::to_string(i) + ".h", "c", {fn("f" + std::to_string(i))}, {}, next);
  }
  w.add("sys.h", "c", {fn("fs")}, {},
        {import("system-include", "stdio.h"), import("system-include", "<vector>"),
         import("system-include", "sys/socket.h"), import("system-include", "linux/types.h"),
         import("system-include", "mylib/api.h"), import("system-include", "Windows.h")});
  w.add("mylib/api.h", "c", {fn("api")});
  w.add("Windows.h", "c", {fn("win")});
  w.build();
  EXPECT_EQ(resolved(w, 0, "a.h"), "fa=fa fb=fb");  // each expanded once
  const std::string chain = resolved(w, 0, "c1.h");
  EXPECT_NE(chain.find("f8=f8"), std::string::npos);
  EXPECT_EQ(chain.find("f9=f9"), std::string::npos);  // nine files down: past the depth of 8
  EXPECT_EQ(resolved(w, 0, "c1.h", 2), "f1=f1 f2=f2");
  EXPECT_EQ(resolved(w, 0, "c1.h", 0), "-");
  EXPECT_EQ(resolved(w, 0, "sys.h"), "api=api fs=fs win=win");
}

TEST(ModulePaths, AFileReachedAgainWithMoreDepthIsExpandedAgain) {
  World w;
  w.add("main.c", "c");
  w.add("deep.h", "c", {fn("d")}, {}, {import("include", "leaf.h")});
  w.add("leaf.h", "c", {fn("leaf")});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  ImportedNames names;
  VisitedFiles visited;
  resolve_module_path("deep.h", w.files[0], x, names, visited, 1);  // leaf.h would need depth 2
  EXPECT_FALSE(names.contains("leaf"));
  resolve_module_path("deep.h", w.files[0], x, names, visited, 1);  // no more depth: skipped
  EXPECT_EQ(names.at("d").size(), 1u);
  resolve_module_path("deep.h", w.files[0], x, names, visited, 2);
  EXPECT_EQ(names.at("d").size(), 2u);  // the same text may be listed again
  EXPECT_EQ(names.at("leaf").size(), 1u);
  EXPECT_EQ(visited.at(FileId{101}), 2u);
}

TEST(ModulePaths, StandardHeaders) {
  for (std::string_view h : {"stdio.h", "<stdio.h>", " <vector> ", "sys/socket.h", "linux/types.h", "", "cpuid.h",
                             "objbase.h", "xlocale/x.h", "mach-o/dyld.h"}) {
    EXPECT_TRUE(is_c_standard_header(h)) << h;
  }
  for (std::string_view h : {"mylib/api.h", "Windows.h", "util.h", "sysx/a.h", "my/sys/a.h"}) {
    EXPECT_FALSE(is_c_standard_header(h)) << h;
  }
}

}  // namespace
}  // namespace qov
