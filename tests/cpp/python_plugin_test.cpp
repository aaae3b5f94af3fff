// The Python plugin's extract operation on small real trees: module paths, definitions,
// call sites, value references, imports, type facts, exports and robustness.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "lang/plugins/python_visitor.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;
using testing::Parsed;

const LanguagePlugin& python() {
  static const PluginRegistry registry = [] {
    PluginRegistry r;
    build_plugin_registry(r);
    return r;
  }();
  const LanguagePlugin* p = find_plugin(registry, "python");
  if (p == nullptr) std::abort();
  return *p;
}

FileExtraction extract(const std::string& source, std::string path = "m.py", bool dead_code = false) {
  static const NameSet empty;
  const ExtractContext ctx{&empty, "python", dead_code};
  Parsed parsed("python", source);
  return python().extract(ctx, FileId{0}, path, parsed.tree(), parsed.source());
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

TEST(PythonPlugin, DefinitionsKindsRolesAndVisibility) {
  const std::string src =
      "import pytest\n"                                          // 1
      "class C(Base, mixins.M):\n"                               // 2
      "    def __init__(self): pass\n"                           // 3
      "    def __del__(self): pass\n"                            // 4
      "    async def fetch(self): pass\n"                        // 5
      "    @functools.cached_property\n"                         // 6
      "    def size(self): return 1\n"                           // 7
      "    @property\n"                                          // 8
      "    @staticmethod\n"                                      // 9
      "    def both(): pass\n"                                   // 10
      "    @classmethod\n"                                       // 11
      "    def make(cls): pass\n"                                // 12
      "    def f(self):\n"                                       // 13
      "        def g(): pass\n"                                  // 14
      "    def __call__(self): pass\n"                           // 15
      "    def __hidden(self): pass\n"                           // 16
      "    @staticmethod\n"                                      // 17
      "    async def poll(): pass\n"                             // 18
      "def __init__(): pass\n"                                   // 19
      "def __del__(): pass\n"                                    // 20
      "def _helper(): pass\n"                                    // 21
      "@pytest.fixture(scope='module')\n"                        // 22
      "def db(): pass\n"                                         // 23
      "@fixture\n"                                               // 24
      "def conn(): pass\n"                                       // 25
      "@pytest.mark.parametrize('x', [1])\n"                     // 26
      "def check(x): pass\n"                                     // 27
      "def setUp(): pass\n"                                      // 28
      "def tearDownClass(): pass\n"                              // 29
      "def setUpModule(): pass\n"                                // 30
      "def test_it(): pass\n"                                    // 31
      "def testing(): pass\n"                                    // 32
      "f = lambda x: x + 1\n"                                    // 33
      "obj.h = lambda: 0\n";                                     // 34
  const FileExtraction fx = extract(src);
  using K = ExtractedCallableKind;
  constexpr std::uint8_t kPublic = static_cast<std::uint8_t>(Visibility::Public);
  constexpr std::uint8_t kPrivate = static_cast<std::uint8_t>(Visibility::Private);
  constexpr std::uint8_t kCase = static_cast<std::uint8_t>(TestRole::Case);
  constexpr std::uint8_t kFixture = static_cast<std::uint8_t>(TestRole::Fixture);
  struct Row {
    std::string qn;
    K kind;
    std::uint32_t line;
    std::uint8_t vis;
    std::uint8_t role;
  } rows[] = {
      {"m.C.__init__", K::Constructor, 3, kPublic, kNoTestRole},
      {"m.C.__del__", K::Destructor, 4, kPublic, kNoTestRole},
      {"m.C.fetch", K::AsyncFunction, 5, kPublic, kNoTestRole},
      {"m.C.size", K::Property, 7, kPublic, kNoTestRole},
      {"m.C.both", K::StaticMethod, 10, kPublic, kNoTestRole},
      {"m.C.make", K::ClassMethod, 12, kPublic, kNoTestRole},
      {"m.C.f", K::InherentMethod, 13, kPublic, kNoTestRole},
      {"m.C.f.g", K::FreeFunction, 14, kPublic, kNoTestRole},
      {"m.C.__call__", K::InherentMethod, 15, kPublic, kNoTestRole},
      {"m.C.__hidden", K::InherentMethod, 16, kPrivate, kNoTestRole},
      {"m.C.poll", K::StaticMethod, 18, kPublic, kNoTestRole},  // the decorator decides before `async`
      {"m.__init__", K::FreeFunction, 19, kPublic, kNoTestRole},
      {"m.__del__", K::FreeFunction, 20, kPublic, kNoTestRole},  // a destructor only inside a class
      {"m._helper", K::FreeFunction, 21, kPrivate, kNoTestRole},
      {"m.db", K::FreeFunction, 23, kPublic, kFixture},
      {"m.conn", K::FreeFunction, 25, kPublic, kFixture},
      {"m.check", K::FreeFunction, 27, kPublic, kCase},
      {"m.setUp", K::FreeFunction, 28, kPublic, kFixture},
      {"m.tearDownClass", K::FreeFunction, 29, kPublic, kFixture},
      {"m.setUpModule", K::FreeFunction, 30, kPublic, kNoTestRole},
      {"m.test_it", K::FreeFunction, 31, kPublic, kCase},
      {"m.testing", K::FreeFunction, 32, kPublic, kNoTestRole},
      {"m.f", K::NamedLambda, 33, kPublic, kNoTestRole},
  };
  ASSERT_EQ(fx.callables.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const ExtractedCallable& c = fx.callables[i];
    const Row& r = rows[i];
    EXPECT_EQ(c.qualified_name, r.qn);
    EXPECT_EQ(c.kind, static_cast<std::uint8_t>(r.kind)) << r.qn;
    EXPECT_EQ(c.start_line, r.line) << r.qn;
    EXPECT_EQ(c.vis, r.vis) << r.qn;
    EXPECT_EQ(c.test_role, r.role) << r.qn;
  }
  // Bytes, signature, decorators and owner bases.
  const ExtractedCallable* size = find_callable(fx, "m.C.size");
  EXPECT_EQ(size->signature, "def size(self)");
  EXPECT_EQ(size->attributes, std::vector<std::string>{"@functools.cached_property"});
  EXPECT_EQ(src.substr(size->start_byte, size->end_byte - size->start_byte), "def size(self): return 1");
  EXPECT_EQ(find_callable(fx, "m.C.both")->attributes, (std::vector<std::string>{"@property", "@staticmethod"}));
  EXPECT_EQ(find_callable(fx, "m.db")->attributes, std::vector<std::string>{"@pytest.fixture(scope='module')"});
  const std::vector<std::string> bases{"Base", "mixins.M"};
  EXPECT_EQ(find_callable(fx, "m.C.f.g")->implemented_traits, bases);
  EXPECT_TRUE(find_callable(fx, "m.db")->implemented_traits.empty());
  const ExtractedCallable* lambda = find_callable(fx, "m.f");
  EXPECT_EQ(src.substr(lambda->start_byte, lambda->end_byte - lambda->start_byte), "f = lambda x: x + 1");
  EXPECT_EQ(lambda->end_line, 33u);
  ASSERT_EQ(fx.class_bases.size(), 1u);
  EXPECT_EQ(fx.class_bases[0].class_name, "m.C");
  EXPECT_EQ(fx.class_bases[0].bases, bases);
  EXPECT_EQ(fx.class_bases[0].line, 2u);
}

TEST(PythonPlugin, ClassAttributeCallsAndLocalClasses) {
  const FileExtraction fx = extract(
      "class Box:\n"
      "    store = Storage()\n"
      "    log = logging.getLogger(__name__)\n"
      "    limit = 3\n"
      "    self.x = make()\n"
      "    class Inner:\n"
      "        pass\n");
  ASSERT_EQ(fx.class_attribute_calls.size(), 2u);
  EXPECT_EQ(fx.class_attribute_calls[0].class_name, "m.Box");
  EXPECT_EQ(fx.class_attribute_calls[0].attribute, "store");
  EXPECT_EQ(fx.class_attribute_calls[0].callee, "Storage");
  EXPECT_EQ(fx.class_attribute_calls[0].line, 2u);
  EXPECT_EQ(fx.class_attribute_calls[1].callee, "getLogger");
  ASSERT_EQ(fx.class_bases.size(), 2u);
  EXPECT_EQ(fx.class_bases[1].class_name, "m.Box.Inner");
}

TEST(PythonPlugin, CallSitesKeywordsAndValueReferences) {
  const std::string src =
      "obj.method(x)\n"
      "self.client.get(url, timeout=3, verify=False)\n"
      "f()(cb)\n"
      "run(on_done)\n"
      "getattr(o, 'name')\n"
      "handlers = [on_start, on_stop]\n"
      "x = compute()\n";
  const FileExtraction fx = extract(src);
  std::vector<std::string> plain;
  for (const CallSite& c : fx.calls) {
    if (!c.is_reference()) plain.push_back(c.receiver + "|" + c.callee + "@" + std::to_string(c.line));
  }
  EXPECT_EQ(plain, (std::vector<std::string>{"obj|method@1", "self.client|get@2", "|f@3", "|run@4", "|getattr@5",
                                             "|compute@7"}));
  const CallSite& get = fx.calls[2];  // after obj.method's record and its x reference
  EXPECT_EQ(get.callee, "get");
  EXPECT_EQ(get.tags, (std::vector<std::string>{"timeout", "verify"}));
  EXPECT_EQ(get.byte, src.find("self.client"));
  EXPECT_FALSE(get.arity.has_value());
  // Keyword arguments are walked as containers, so their names count as references too.
  EXPECT_EQ(value_refs(fx), (std::vector<std::string>{"x", "url", "timeout", "verify", "cb", "on_done", "o", "on_start", "on_stop"}));
}

TEST(PythonPlugin, ImportForms) {
  struct Case {
    std::string stmt;
    std::string kind;
    std::string target;
    std::string alias;
  } cases[] = {
      {"import numpy as np", "import", "numpy", "np"},
      {"import os, sys", "import", "os, sys", ""},
      {"import a as x, b", "import", "a", "x, b"},
      {"import os.path", "import", "os.path", ""},
      {"from .models import (\n    User,\n    Group,\n)", "from-import", ".models", "User, Group"},
      {"from x import *", "from-import", "x", "*"},
      {"from . import a, \\\n    b", "from-import", ".", "a, b"},
      {"from x import(y)", "import", "from x import(y)", ""},
  };
  for (const Case& c : cases) {
    const FileExtraction fx = extract("\n" + c.stmt + "\n");
    ASSERT_EQ(fx.imports.size(), 1u) << c.stmt;
    EXPECT_EQ(fx.imports[0].kind, c.kind) << c.stmt;
    EXPECT_EQ(fx.imports[0].target, c.target) << c.stmt;
    EXPECT_EQ(fx.imports[0].alias, c.alias) << c.stmt;
    EXPECT_EQ(fx.imports[0].line, 2u);
    EXPECT_EQ(fx.imports[0].byte, 1u);
    EXPECT_TRUE(fx.calls.empty()) << c.stmt;  // nothing inside an import yields facts
  }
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

TEST(PythonPlugin, ConstructorAssignments) {
  const std::string src =
      "class Svc:\n"
      "    def a(self):\n"
      "        self.repo = UserRepo()\n"
      "        self.cache = Cache()\n"
      "    def b(self):\n"
      "        self.repo = OrderRepo()\n"
      "        self.cache = Cache()\n"
      "        other.attr = Foo()\n"
      "def f():\n"
      "    x = Foo()\n"
      "    y = foo()\n"
      "    z = Foo().bar()\n"
      "    w = models.Foo()\n"
      "self.attr = Foo()\n";
  const FileExtraction fx = extract(src);
  const auto at = [&](std::string_view text) { return std::to_string(src.find(text)); };
  EXPECT_EQ(bindings(fx), (std::vector<std::string>{"self.cache:Cache@" + at("def a"), "self.cache:Cache@" + at("def b"),
                                                    "x:Foo@" + at("x = Foo"), "w:Foo@" + at("w = models")}));
  // An annotation of the field wins over disagreeing constructor assignments.
  const FileExtraction annotated = extract(
      "class Svc:\n    repo: Repo\n    def a(self):\n        self.repo = UserRepo()\n"
      "    def b(self):\n        self.repo = OrderRepo()\n");
  for (const TypeBinding& b : annotated.type_bindings) EXPECT_EQ(b.type_name, "Repo");
  EXPECT_EQ(annotated.type_bindings.size(), 2u);
}

TEST(PythonPlugin, AmbiguousLocalClassesLoseTheirBindings) {
  const FileExtraction fx = extract(
      "def one():\n    class Handler: pass\n    h = Handler()\n"
      "def two():\n    class Handler: pass\n    h = Handler()\n"
      "def three():\n    class Solo: pass\n    s = Solo()\n"
      "x = Handler()\n");
  std::vector<std::string> types;
  for (const TypeBinding& b : fx.type_bindings) types.push_back(b.variable + ":" + b.type_name);
  EXPECT_EQ(types, std::vector<std::string>{"s:Solo"});
}

TEST(PythonPlugin, AllExportsAndDeadCodePasses) {
  const std::string src =
      "__all__ = ['b', \"a\", 'a']\n"
      "def f():\n"
      "    __all__ = ('c',)\n"
      "    return 1\n"
      "    dead()\n"
      "__all__ += ['d']\n"
      "getattr(obj, 'name')\n";
  const FileExtraction off = extract(src);
  std::vector<std::string> names;
  for (const Reexport& r : off.reexports) {
    names.push_back(r.name);
    EXPECT_EQ(r.kind, "__all__");
    EXPECT_EQ(r.target, "");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(off.unreachable.empty());
  EXPECT_TRUE(off.dynamic_uses.empty());
  const FileExtraction on = extract(src, "m.py", true);
  ASSERT_EQ(on.unreachable.size(), 1u);
  EXPECT_EQ(on.unreachable[0].start_line, 5u);
  ASSERT_EQ(on.dynamic_uses.size(), 1u);
  EXPECT_EQ(on.dynamic_uses[0].name, "name");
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
  for (int i = 0; i < 20000; ++i) deep += "f(";
  deep += "1";
  for (int i = 0; i < 20000; ++i) deep += ")";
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
