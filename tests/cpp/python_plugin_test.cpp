// The Python plugin's extract operation where a corpus case cannot show it: module paths
// from real directories, the annotation table, generated and malformed inputs. Its facts
// on small sources are the corpus under tests/fixtures/plugins/python.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "lang/plugins/python_visitor.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

FileExtraction extract(const std::string& source, std::string path = "m.py", bool dead_code = false) {
  return testing::extract_with("python", "python", source,
                               {.path = std::move(path), .file = FileId{0}, .dead_code = dead_code});
}

const ExtractedCallable* find_callable(const FileExtraction& fx, std::string_view qn) {
  for (const ExtractedCallable& c : fx.callables) {
    if (c.qualified_name == qn) return &c;
  }
  return nullptr;
}

std::vector<std::string> value_refs(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const CallSite& c : fx.calls) {
    if (c.receiver == kValueRefMarker) out.push_back(c.callee);
  }
  return out;
}

std::vector<std::string> bindings(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const TypeBinding& b : fx.type_bindings) out.push_back(b.variable + ":" + b.type_name + "@" + std::to_string(b.position));
  return out;
}

class TempTree {
 public:
  TempTree() {
    root_ = fs::temp_directory_path() / ("qov_py_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(root_);
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string touch(const std::string& rel) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "";
    return p.string();
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
  static inline int counter_ = 0;
};

TEST(PythonPlugin, ModulePathFollowsPackageDirectories) {
  TempTree t;
  t.touch("src/pkg/__init__.py");
  t.touch("src/pkg/sub/__init__.py");
  t.touch("a/__init__.py");
  t.touch("a/b/__init__.py");
  t.touch("top/__init__.py");  // above a directory without one: the walk stops before it
  t.touch("top/plain/x.py");
  struct Case {
    std::string rel;
    std::string module;
  } cases[] = {
      {"src/pkg/sub/mod.py", "pkg.sub.mod"},
      {"a/b/__init__.py", "a.b.__init__"},
      {"top/plain/x.py", "x"},
      {"tool.py", "tool"},
  };
  for (const Case& c : cases) {
    const std::string path = (t.root() / c.rel).string();
    EXPECT_EQ(python_module_path(path), c.module) << c.rel;
    const FileExtraction fx = extract("def f():\n    pass\n", path);
    ASSERT_EQ(fx.callables.size(), 1u);
    EXPECT_EQ(fx.callables[0].qualified_name, c.module + ".f") << c.rel;
  }
  EXPECT_EQ(python_module_path("dir/"), "module");
  // A relative walk from inside a package: "." names no package directory.
  const fs::path cwd = fs::current_path();
  fs::current_path(t.root() / "a" / "b");
  EXPECT_EQ(python_module_path("./mod.py"), "mod");
  EXPECT_EQ(python_module_path("../b/mod.py"), "b.mod");  // paths are not canonicalised
  fs::current_path(cwd);
}

TEST(PythonPlugin, AnnotationTypeNames) {
  struct Case {
    std::string annotation;
    std::string type;  // empty: no binding
  } cases[] = {
      {"Optional[Connection] = None", "Connection"},
      {"\"Settings\"", "Settings"},
      {"List[Item]", ""},
      {"int", ""},
      {"Union[A, None]", "A"},
      {"A | None", "A"},
      {"Union[A, B]", ""},
      {"Annotated[A, \"meta\"]", ""},
      {"Optional[List[A]]", "List[A]"},
      {"typing.ClassVar[db.Pool]", "Pool"},
      {"_Private", "_Private"},
  };
  for (const Case& c : cases) {
    const std::string src = "class K:\n    conn: " + c.annotation + "\n    def connect(self): pass\n    def close(self): pass\n";
    const FileExtraction fx = extract(src);
    if (c.type.empty()) {
      EXPECT_TRUE(fx.type_bindings.empty()) << c.annotation;
      continue;
    }
    const std::uint32_t connect = src.find("def connect");
    const std::uint32_t close = src.find("def close");
    EXPECT_EQ(bindings(fx), (std::vector<std::string>{"self.conn:" + c.type + "@" + std::to_string(connect),
                                                      "self.conn:" + c.type + "@" + std::to_string(close)}))
        << c.annotation;
  }
}

TEST(PythonPlugin, RobustInput) {
  // A syntax error still yields the definitions the parser recovered.
  const FileExtraction broken = extract("def ok():\n    pass\ndef broken(:\n    x = (\nclass\n");
  EXPECT_NE(find_callable(broken, "m.ok"), nullptr);

  // Texts that are not valid UTF-8 read as empty: the stray byte ends the name "caf" and
  // leaves its definition without a signature; the rest of the file is unaffected.
  const FileExtraction bad =
      extract("def caf\xe9():\n    pass\ndef good():\n    run(a)\ndef worse():\n    x\xff = 1\n");
  ASSERT_EQ(bad.callables.size(), 3u);
  EXPECT_EQ(bad.callables[0].qualified_name, "m.caf");
  EXPECT_EQ(bad.callables[0].signature, "");
  EXPECT_EQ(bad.callables[1].qualified_name, "m.good");
  EXPECT_EQ(bad.callables[1].signature, "def good()");
  EXPECT_EQ(bad.callables[2].signature, "");
  EXPECT_EQ(value_refs(bad), std::vector<std::string>{"a"});

  // Deep nesting costs no call stack.
  std::string deep = "x = ";
  deep += testing::nested("f(", 20000, "1", ")");
  deep += "\n";
  std::string deep_defs;
  for (int i = 0; i < 400; ++i) deep_defs += std::string(i * 1, ' ') + "def d" + std::to_string(i) + "():\n";
  deep_defs += std::string(400, ' ') + "pass\n";
  const FileExtraction nested = extract(deep + deep_defs);
  EXPECT_GE(nested.calls.size(), 1u);
  EXPECT_EQ(nested.callables.size(), 400u);
  EXPECT_TRUE(nested.callables.back().qualified_name.starts_with("m.d0.d1.d2."));
  EXPECT_TRUE(nested.callables.back().qualified_name.ends_with(".d398.d399"));

  // A generated file of about 1 MB.
  std::string big;
  int n = 0;
  while (big.size() < (1u << 20)) {
    big += "class C" + std::to_string(n) + "(Base):\n    def m(self, a, b=2):\n        self.x = Model()\n" +
           "        return helper(a, b, key=" + std::to_string(n) + ")\n";
    ++n;
  }
  const FileExtraction large = extract(big);
  EXPECT_EQ(large.callables.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(large.class_bases.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(large.type_bindings.size(), static_cast<std::size_t>(n));  // self.x in each class's m
}

}  // namespace
}  // namespace qov
