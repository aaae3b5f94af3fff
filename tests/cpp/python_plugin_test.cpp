// The Python plugin's extract operation where a corpus case cannot show it: module paths
// from real directories, the annotation table, generated and malformed inputs. Its facts
// on small sources are the corpus under tests/fixtures/plugins/python.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/neighbour_probes.hpp"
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
  t.touch("top/__init__.py");  // above a directory without one: a namespace package of it
  t.touch("top/plain/x.py");
  t.touch("top/outer/plain/y.py");  // two levels without one: the walk stops
  struct Case {
    std::string rel;
    std::string module;
  } cases[] = {
      {"src/pkg/sub/mod.py", "pkg.sub.mod"},
      {"a/b/__init__.py", "a.b.__init__"},
      {"top/plain/x.py", "top.plain.x"},
      {"top/outer/plain/y.py", "y"},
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

TEST(PythonPlugin, ModulePathReadsNamesAsPathsDo) {
  // File names with and without dots, paths with empty and "." parts, relative paths and
  // the root: each read as the file system's path type reads it.
  TempTree t;
  t.touch("pkg/__init__.py");
  t.touch("pkg/sub/__init__.py");
  const std::string root = t.root().string();
  struct Case {
    std::string path;
    std::string module;
  } cases[] = {
      {root + "/pkg/sub/mod.py", "pkg.sub.mod"},
      {root + "/pkg/.hidden.py", "pkg..hidden"},
      {root + "/pkg/.rc", "pkg..rc"},
      {root + "/pkg/noext", "pkg.noext"},
      {root + "/pkg/trail.", "pkg.trail"},
      {root + "/pkg/a.b.py", "pkg.a.b"},
      {root + "/pkg//sub/mod.py", "pkg.sub.mod"},
      {root + "/pkg/sub/./mod.py", "mod"},
      {"/qov_module_path_probe.py", "qov_module_path_probe"},
      {"pkg/sub/mod.py", "pkg.sub.mod"},
      {"pkg/mod.py", "pkg.mod"},
      {"mod.py", "mod"},
  };
  const fs::path cwd = fs::current_path();
  fs::current_path(t.root());
  for (const Case& c : cases) {
    EXPECT_EQ(python_module_path(c.path), c.module) << c.path;
    NeighbourProbes probes;
    EXPECT_EQ(python_module_path(c.path, &probes), c.module) << c.path;
  }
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

// Call records in the order the walk leaves them: sites, then value references ("ref name
// <- consumer @line"), then string references; keyword tags after a site.
std::vector<std::string> call_records(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const CallSite& c : fx.calls) {
    if (c.receiver == kValueRefMarker) {
      out.push_back("ref " + c.callee + " <- " + c.consumer + " @" + std::to_string(c.line));
    } else if (c.receiver == kStringRefMarker) {
      out.push_back("str " + c.callee + " <- " + c.consumer);
    } else {
      std::string site = "call " + (c.receiver.empty() ? c.callee : c.receiver + "." + c.callee);
      for (const std::string& t : c.tags) site += " " + t + "=";
      out.push_back(site);
    }
  }
  return out;
}

TEST(PythonPlugin, CallRecordsInWalkOrder) {
  // A call's own site comes first, then the value references of its arguments, then the
  // records of whatever its callee and arguments hold; an assignment's value references
  // come before those of the calls on its right.
  struct Case {
    std::string source;
    std::vector<std::string> records;
  } cases[] = {
      {"outer(inner(a), b)\n", {"call outer", "ref b <- outer @1", "call inner", "ref a <- inner @1"}},
      {"g(y).h(x)\n", {"call g(y).h", "ref x <- g(y).h @1", "call g", "ref y <- g @1"}},
      // Calls without a callee record no site; their references keep the order of entry.
      {"(lambda: 0)(b)(a)\n", {"ref a <-  @1", "ref b <-  @1"}},
      {"x = [f(a), b]\n", {"ref b <-  @1", "call f", "ref a <- f @1"}},
      {"x = y\nx += y.z\nw = v = u\n", {"ref y <-  @1", "ref z <-  @2", "ref u <-  @3"}},
      // Keyword names are tags and, with their values, references; splats name nothing.
      {"f(k=v, *s, **d)\n", {"call f k=", "ref k <- f @1", "ref v <- f @1"}},
      // A condition names no handler; strings name nothing; a chain names its last part.
      {"f(a if c else b, 's', \"\", t.u.w)\n",
       {"call f", "ref a <- f @1", "ref b <- f @1", "ref w <- f @1"}},
      {"f()\nf(\n  a,\n  [b, (c, {d: e})],\n)\n",
       {"call f", "call f", "ref a <- f @3", "ref b <- f @4", "ref c <- f @4", "ref d <- f @4", "ref e <- f @4"}},
      // Calls inside an interpolation are found; a plain string holds none.
      {"f(f\"{g(x)}\", 'h(y)')\n", {"call f", "call g", "ref x <- g @1"}},
      {"class C:\n    a = make(b)\n    def m(self):\n        self.p = q\n",
       {"call make", "ref b <- make @2", "ref q <-  @4"}},
      // Calls a few levels inside nodes of no kind the walk reads are still reached.
      {"a + f()\nnot g()\nx[h()]\n-k()\n", {"call f", "call g", "call h", "call k"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call_records(extract(c.source)), c.records) << c.source;
  }
}

TEST(PythonPlugin, PartsReadByPositionMatchTheirFields) {
  // Without errors the walk reads a call's function and arguments, an attribute's name, an
  // assignment's sides and a definition's name by their place among the children; extras
  // between them, errors and names of other characters fall back to the look-up by field.
  // Expressions are passed over when no "(" after their first byte can open a call.
  struct Case {
    std::string source;
    std::vector<std::string> records;
  } cases[] = {
      // Calls inside default values, tuples and parenthesized expressions are still found.
      {"def f(a=g(x), b=(h(y),), *, c=lambda: k(z)):\n    pass\n",
       {"call g", "ref x <- g @1", "call h", "ref y <- h @1", "call k", "ref z <- k @1"}},
      {"x = (1, (2, a))\nif (b): c\nreturn_ = ('(', d)\n", {"ref a <-  @1", "ref d <-  @3"}},
      // Extras between the parts.
      {"x = (foo  # c\n  (a))\nv = (obj  # c\n  .meth(b))\nw = (obj.  # c\n  other(d))\n",
       {"call foo", "ref a <- foo @2", "call obj.meth", "ref b <- obj.meth @4", "call obj.other",
        "ref d <- obj.other @6"}},
      {"f(a, # c\n  b)\nf(\\\n a)\nx = \\\n  y\nx += \\\n  h.i\n",
       {"call f", "ref a <- f @1", "ref b <- f @2", "call f", "ref a <- f @4", "ref y <-  @6", "ref i <-  @8"}},
      // Annotated and augmented assignments.
      {"x: int = y\nz: int\nu: T = w\nv += q\n", {"ref y <-  @1", "ref w <-  @3", "ref q <-  @4"}},
      // Names of other characters than ASCII word ones, and other callees.
      {"obj.na\xC3\xAFve(a)\nobj.ab\xC3\xA9(b)\nx.y.z(d)\n(x for x in y)(z)\nf(a)(b)\n",
       {"call obj.na\xC3\xAFve", "ref a <- obj.na\xC3\xAFve @1", "call obj.ab\xC3\xA9", "ref b <- obj.ab\xC3\xA9 @2",
        "call x.y.z", "ref d <- x.y.z @3", "ref z <-  @4", "ref b <-  @5", "call f", "ref a <- f @5"}},
      // Keyword tags, and an argument list that is a generator.
      {"f(kw=1, other=v)\nf(x for x in w)\n", {"call f kw= other=", "ref kw <- f @1", "ref other <- f @1",
                                                  "ref v <- f @1", "call f", "ref x <- f @2"}},
      // Errors: the look-up by field answers.
      {"x = = g(b)\nk(x=)\nobj.(c)\n", {"call g", "ref b <- g @1", "call k", "ref x <- k @2", "ref c <-  @3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call_records(extract(c.source)), c.records) << c.source;
  }

  const FileExtraction defs = extract(
      "def \\\n  f(): pass\nasync def g(): pass\nt: T = Model()\nclass C:\n    a: A\n    b: int = B()\n"
      "    def m(self):\n        self.a = Q()\n        self.c = R()\n");
  std::vector<std::string> names;
  for (const ExtractedCallable& c : defs.callables) names.push_back(c.qualified_name + ":" + std::to_string(static_cast<int>(c.kind)));
  const auto kind = [](ExtractedCallableKind k) { return std::to_string(static_cast<int>(k)); };
  EXPECT_EQ(names, (std::vector<std::string>{"m.f:" + kind(ExtractedCallableKind::FreeFunction),
                                             "m.g:" + kind(ExtractedCallableKind::AsyncFunction),
                                             "m.C.m:" + kind(ExtractedCallableKind::InherentMethod)}));
  EXPECT_EQ(bindings(defs), (std::vector<std::string>{"t:Model@38", "b:B@75", "self.a:A@92", "self.c:R@92"}));
}

TEST(PythonPlugin, ExportListsWhereverTheFileNamesThem) {
  // The "__all__" assignments are found by a forward scan of the source: a mention before
  // them, assignments with "__all__" only on their right, several lists and a list after
  // every other assignment all keep their names; a file that never names it has none.
  struct Case {
    std::string source;
    std::vector<std::string> names;
  } cases[] = {
      {"__all__ = ['a', \"b\"]\n", {"a", "b"}},
      {"# __all__ below\nx = 1\ny = '__all__'\n__all__ = ['c']\nz = 2\n", {"c"}},
      {"__all__ = ['a']\nx = f(y)\nw = __all__\n__all__ = ['b', 'a']\n", {"a", "b"}},
      {"x = 1\nclass C:\n    y = 2\n__all__ = ('d',)\n", {"d"}},
      {"x = 1\ny = [2]\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const Reexport& r : extract(c.source).reexports) names.push_back(r.name);
    EXPECT_EQ(names, c.names) << c.source;
  }
}

TEST(PythonPlugin, AStrayByteAnywhereInALongFileIsSeen) {
  // The file is checked for valid UTF-8 a run of bytes at a time: a stray byte at any place
  // of a run still empties the texts that hold it (here a definition's signature) and
  // leaves the others whole.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    const std::string source = "#" + std::string(pad, 'x') + "\ndef f(a,  # \xff\n      b): pass\ndef g(c): pass\n";
    const FileExtraction fx = extract(source);
    ASSERT_EQ(fx.callables.size(), 2u) << pad;
    EXPECT_EQ(fx.callables[0].signature, "") << pad;
    EXPECT_EQ(fx.callables[1].signature, "def g(c)") << pad;
  }
}

TEST(PythonPlugin, RegistrarCallsKeepTheirArgumentsToTheCapture) {
  // A registrar's arguments are read by the capture alone: no value references of its own
  // walk, and its keyword tags still on its site.
  const NameSet registrars{"route"};
  const FileExtraction fx = testing::extract_with("python", "python", "app.route('/a', view, name=n)\nuse(h)\n",
                                                  {.path = "m.py", .file = FileId{0}, .registrars = &registrars});
  EXPECT_EQ(call_records(fx),
            (std::vector<std::string>{"call app.route name=", "ref view <- app.route @1", "ref name <- app.route @1",
                                      "ref n <- app.route @1", "call use", "ref h <- use @2"}));
}

TEST(PythonPlugin, NonAsciiTextIsReadWhole) {
  // Valid multi-byte text reads in full; a stray byte anywhere in the file still empties
  // only the texts that hold it.
  const FileExtraction fx = extract("def café(ü=1):\n    naïve(ß)\n");
  ASSERT_EQ(fx.callables.size(), 1u);
  EXPECT_EQ(fx.callables[0].qualified_name, "m.café");
  EXPECT_EQ(fx.callables[0].signature, "def café(ü=1)");
  EXPECT_EQ(call_records(fx), (std::vector<std::string>{"call naïve", "ref ß <- naïve @2"}));
  const FileExtraction mixed = extract("def café():\n    naïve(ß)\nx\xff = 1\n");
  EXPECT_EQ(mixed.callables[0].signature, "def café()");
  EXPECT_EQ(call_records(mixed), (std::vector<std::string>{"call naïve", "ref ß <- naïve @2"}));
}

TEST(PythonPlugin, DecoratorsOfDefinitions) {
  const FileExtraction fx = extract(
      "class C:\n    @staticmethod\n    def s(): pass\n    @classmethod\n    @other(x)\n    def k(cls): pass\n"
      "    @property\n    def p(self): pass\n    def plain(self): pass\n");
  std::vector<std::string> got;
  for (const ExtractedCallable& c : fx.callables) {
    std::string line = c.name + ":" + std::to_string(static_cast<int>(c.kind));
    for (const std::string& a : c.attributes) line += " " + a;
    got.push_back(line);
  }
  const auto kind = [](ExtractedCallableKind k) { return std::to_string(static_cast<int>(k)); };
  EXPECT_EQ(got, (std::vector<std::string>{"s:" + kind(ExtractedCallableKind::StaticMethod) + " @staticmethod",
                                           "k:" + kind(ExtractedCallableKind::ClassMethod) + " @classmethod @other(x)",
                                           "p:" + kind(ExtractedCallableKind::Property) + " @property",
                                           "plain:" + kind(ExtractedCallableKind::InherentMethod)}));
}

}  // namespace
}  // namespace qov
