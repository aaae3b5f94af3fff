// Rollup group keys at every level, and the package-root walk over a real directory tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "driver/rollup_keys.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;
using format_fixture::callable;
using format_fixture::file;

// The second member is the directory depth. It matters for the Dir levels, and the other kinds
// carry 0.
const RollupLevel kType{RollupLevelKind::Type, 0}, kModule{RollupLevelKind::Module, 0}, kFile{RollupLevelKind::File, 0},
    kPackage{RollupLevelKind::Package, 0}, kDir1{RollupLevelKind::Dir, 1}, kDir2{RollupLevelKind::Dir, 2},
    kLanguage{RollupLevelKind::Language, 0};

TEST(RollupKeys, SplitsAndTypeKeys) {
  // Each pair is a name and its type key. The last segment goes first, then generic arguments, so
  // `a::b::C<T>::m` gives `a::b::C`. What is left is joined to its parent with `::` even when the
  // name used dots, a qualified `<a::T as b::Tr>` shrinks to the bare `T`, and a name with nothing
  // to split is its own key.
  const std::pair<const char*, const char*> type_keys[] = {
      {"pkg.mod.Cls.meth", "pkg.mod::Cls"}, {"a::b::C<T>::m", "a::b::C"}, {"f", "f"},
      {"<a::T as b::Tr>::m", "T"},          {"a::b::f", "a::b"},          {"main", "main"},
      {"x.y", "x"}};
  for (const auto& [name, key] : type_keys) EXPECT_EQ(type_group_key(name), key) << name;

  auto s = split_last_segment("a::b::C<T>::m");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->first, "a::b::C<T>");
  EXPECT_EQ(s->second, "m");
  // A separator inside angle brackets does not split a name, and neither does a single leading
  // colon.
  EXPECT_FALSE(split_last_segment("f<a::b>"));
  EXPECT_FALSE(split_last_segment(":x"));
  // With mixed separators the last one wins, whichever kind it is.
  auto dot = split_last_segment("a::b.c");
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->first, "a::b");
}

TEST(RollupKeys, KeysPerLevel) {
  // Under a root that holds no manifest anywhere above it, so the package level falls back
  // to the first piece of the display path.
  const std::vector<InputRoot> roots = {{"/nonexistent-qov-root/proj", ""}};
  Graph g = graph_new();
  insert_file(g, file(FileId{1}, "/nonexistent-qov-root/proj/src/a/b/x.rs", "rust", 1, 0));
  insert_file(g, file(FileId{2}, "/nonexistent-qov-root/proj/top.py", "python", 1, 0));
  insert_file(g, file(FileId{3}, "<stdlib>", "stdlib", 0, 0));
  insert_file(g, file(FileId{4}, "/elsewhere/y.go", "go", 1, 0));

  struct Case {
    const char* name;
    CallableKind kind;
    // Id of the file the callable lives in. 99 matches none of the inserted files, which is how
    // the `lost` case gets a callable without a file record.
    std::uint64_t file;
    bool entry;
    std::vector<std::string> keys;  // type, module, file, package, dir:1, dir:2, language
  };
  // A method loses two segments for its module key and a function one, so `a::b::C::m` and
  // `a::b::f` both land in `a::b`. Entry callables keep one key at every level. `/elsewhere/y.go`
  // lies outside the root and stays absolute: the piece before its leading slash is empty, hence
  // the empty package and dir:1 keys, while dir:2 gives `/elsewhere`.
  const Case cases[] = {
      {"a::b::C::m", CallableKind::Method, 1, false,
       {"a::b::C", "a::b", "src/a/b/x.rs", "src", "src", "src/a", "rust"}},
      {"a::b::f", CallableKind::Function, 1, false, {"a::b", "a::b", "src/a/b/x.rs", "src", "src", "src/a", "rust"}},
      {"top.Cls.prop", CallableKind::Property, 2, false, {"top::Cls", "top", "top.py", "top.py", ".", ".", "python"}},
      {"main", CallableKind::Function, 2, false, {"main", "main", "top.py", "top.py", ".", ".", "python"}},
      {"std::fs::read", CallableKind::Function, 3, false,
       {"std::fs", "std::fs", "std::fs", "<stdlib>", "<stdlib>", "<stdlib>", "<stdlib>"}},
      {"a::b::c::d", CallableKind::Function, 1, true,
       {"a::b::c", "a::b::c", "a::b::c", "a::b::c", "a::b::c", "a::b::c", "a::b::c"}},
      {"web::h", CallableKind::Function, 1, true, {"web::h", "web::h", "web::h", "web::h", "web::h", "web::h", "web::h"}},
      {"lost", CallableKind::Function, 99, false, {"lost", "lost", "", "", ".", ".", "go"}},
      {"far", CallableKind::Function, 4, false, {"far", "far", "/elsewhere/y.go", "", "", "/elsewhere", "go"}},
  };
  // The order must match the order of `keys` in Case, because the loop below pairs the two by
  // index.
  const RollupLevel levels[] = {kType, kModule, kFile, kPackage, kDir1, kDir2, kLanguage};
  for (const Case& c : cases) {
    CallableNode node = callable(CallableId{1}, c.name, "x", c.kind, c.file == 2 ? "python" : (c.file == 1 ? "rust" : "go"),
                                 FileId{c.file}, 1);
    if (c.file == 3) node.language = "stdlib";
    if (c.entry) node.framework_entry = EntryKind::Network;
    for (std::size_t i = 0; i < 7; ++i) {
      // A new memo for each level keeps one lookup from answering the next.
      PackageRootMemo memo;
      EXPECT_EQ(rollup_group_key(node, levels[i], g, roots, memo), c.keys[i])
          << c.name << " at " << rollup_level_name(levels[i]);
    }
  }
}

class PackageRoots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's tree.
    root_ = fs::temp_directory_path() / ("qov-rollup-keys-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // `Cargo.toml` and `app.csproj` are made as directories on purpose, to tell manifests that
    // must be files from those matched by name alone.
    for (const char* dir : {"w/crate/src/deep", "w/fake/Cargo.toml", "w/cs/app.csproj", "w/cs2", "plain/sub"}) {
      fs::create_directories(root_ / dir);
    }
    // Empty files are enough, since the expectations depend on names and kinds of entries. Their
    // parent directories must exist already, because ofstream does not create them.
    for (const char* f : {"w/crate/Cargo.toml", "w/cs2/App.CSPROJ", "w/cs2/.csproj"}) std::ofstream(root_ / f) << "";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Gives the package key for a source file at `rel`, which need not exist on disk. The graph is
  // rebuilt on each call, so the memo is all that carries over between calls.
  std::string key(const std::string& rel, PackageRootMemo& memo) {
    Graph g = graph_new();
    insert_file(g, file(FileId{1}, (root_ / rel).string(), "rust", 1, 0));
    const std::vector<InputRoot> roots = {{root_.string(), ""}};
    return rollup_group_key(callable(CallableId{1}, "f", "f", CallableKind::Function, "rust", FileId{1}, 1), kPackage, g,
                            roots, memo);
  }

  fs::path root_;
};

TEST_F(PackageRoots, FindsTheNearestManifest) {
  PackageRootMemo memo;
  EXPECT_EQ(key("w/crate/src/deep/lib.rs", memo), "w/crate");
  EXPECT_EQ(key("w/fake/x.rs", memo), "w") << "a directory named Cargo.toml is no manifest";
  EXPECT_EQ(key("w/cs/Program.cs", memo), "w/cs") << "an entry named *.csproj of any kind is one";
  EXPECT_EQ(key("w/cs2/Program.cs", memo), "w") << "App.CSPROJ and .csproj are not";
  EXPECT_TRUE(has_manifest(root_ / "w/cs"));
  EXPECT_FALSE(has_manifest(root_ / "w/cs2"));
  EXPECT_FALSE(has_manifest(root_ / "missing"));

  // Every directory on the way up was remembered: removing the manifest changes nothing
  // for this memo, while a fresh memo sees the change.
  EXPECT_TRUE(memo.count(root_ / "w/crate/src/deep") && memo.count(root_ / "w/crate/src"));
  fs::remove(root_ / "w/crate/Cargo.toml");
  EXPECT_EQ(key("w/crate/src/lib.rs", memo), "w/crate");
  PackageRootMemo fresh;
  EXPECT_EQ(key("w/crate/src/lib.rs", fresh), "w") << "no manifest: the first piece of the display path";
  std::ofstream(root_ / "Cargo.toml") << "";
  // Another unused memo, so that nothing remembered before the root got its manifest can answer
  // here.
  PackageRootMemo top;
  EXPECT_EQ(key("plain/sub/x.rs", top), root_.filename().string()) << "the root itself, shown by its name";
}

}  // namespace
}  // namespace qov
