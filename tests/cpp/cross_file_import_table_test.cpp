// The per-file import table: what each import form adds, per language, and the variable
// types and module patterns derived from the facts.
#include <gtest/gtest.h>

#include "cross_file_fixture.hpp"
#include "resolve/cross_file_index.hpp"
#include "resolve/import_table.hpp"

namespace qov {
namespace {

using namespace xfile_testing;

// "local=[a,b]" for every imported name, "alias>module" for every alias, "*module" for every
// whole-module import; sorted, space-separated.
std::string dump(const ImportTable& t) {
  // Sorting makes the text independent of the order in which the table yields its entries. Targets
  // inside the brackets keep their own order, so "f=[rb.f,lua.f]" also checks which candidate
  // comes first. Variable types and module patterns are not printed, so tests must read those from
  // the table itself.
  std::vector<std::string> parts;
  for (const auto& [local, targets] : t.imported_names) {
    std::string list;
    // The view is copied into a string because a character literal and a string_view cannot be
    // joined with +.
    for (const std::string_view target : targets) list += (list.empty() ? "" : ",") + std::string(target);
    parts.push_back(std::string(local) + "=[" + list + "]");
  }
  for (const auto& [alias, module] : t.module_aliases) parts.push_back(alias + ">" + module);
  for (const std::string& w : t.whole_module_imports) parts.push_back("*" + w);
  std::sort(parts.begin(), parts.end());
  std::string out;
  // A table without entries gives an empty string, which is how a case states that an import adds
  // nothing.
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

// Builds the table of a single file without callables, so no other file can satisfy an import and
// the result comes from the facts and the language alone. The path is "f" for every language. The
// text is made while the world and the index are still alive.
std::string table_of(std::string language, std::vector<ImportFact> imports) {
  World w;
  w.add("f", std::move(language), {}, {}, std::move(imports));
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  return dump(build_import_table(w.files[0], x));
}

TEST(ImportTable, EachImportFormPerLanguage) {
  struct Case {
    // Both views point at string literals, which outlive the vector of cases.
    std::string_view language;
    ImportFact fact;
    std::string_view want;
  };
  // The same kind of fact can mean different things per language: "using Mod" is a whole-module
  // import in PowerShell and adds nothing in Elixir. Where a name has two targets, both are listed
  // in order: JavaScript's "a as b" from "./util" gives "./util.a", then plain "a", while Python's
  // ".util" gives only the first form.
  const std::vector<Case> cases = {
      {"python", import("import", "os.path"), "os>os.path"},
      {"python", import("import", "numpy", "np"), "np>numpy"},
      {"go", import("import", "encoding/json"), "json>json"},
      {"go", import("import", "encoding/json", " _ "), "json>json"},
      {"go", import("import", "encoding/json", "js"), "js>json"},
      {"python", import("import", ""), ""},
      // The plugin makes a relative module absolute; one it leaves relative names nothing else.
      {"python", import("from-import", ".util", "a as b, c"), "b=[.util.a] c=[.util.c]"},
      {"javascript", import("from-import", "./util", "a as b, c"), "b=[./util.a,a] c=[./util.c,c]"},
      {"python", import("from-import", "util", "(a as b, c)"), "b=[util.a] c=[util.c]"},
      {"typescript", import("from-import", "./x", " , y"), "y=[./x.y,y]"},
      {"java", import("import", "java.util.List"), "List=[java.util.List] util>java.util"},
      {"java", import("import", "java.util.*"), "*java.util util>java.util"},
      {"java", import("import", "List"), ""},
      {"scala", import("import", "a.b.{X, Y => Z}"), "X=[a.b.X] Z=[a.b.Y] b>a.b"},
      {"scala", import("import", "a.b._"), "*a.b b>a.b"},
      {"haskell", import("import", "Data.Map"), "*Data.Map Map>Data.Map"},
      {"ruby", import("import", "a/b:c"), "c>a/b:c"},
      {"ruby", import("require", "foo/bar"), "*foo/bar bar>foo/bar"},
      {"ruby", import("require", "foo", "f"), "*foo f>foo"},
      {"csharp", import("using", "System.IO"), "IO>System.IO"},
      {"csharp", import("using", "System.IO", "Io"), "Io>System.IO"},
      {"powershell", import("using", "Mod"), "*Mod"},
      {"julia", import("using", "Base.Threads", "Threads"), "*Base.Threads Threads>Base.Threads"},
      {"julia", import("using", ""), ""},
      {"elixir", import("using", "Mod"), ""},
      {"powershell", import("using-module", "Mod2"), "*Mod2"},
      {"java", import("using-module", "Mod2"), ""},
      {"powershell", import("import-module", "Tools"), "*Tools"},
      {"csharp", import("using-static", "System.Math"), "__using_static__=[System.Math]"},
      {"cpp", import("using-namespace", "std"), "*std"},
      {"elixir", import("alias", "A.B.C"), "C>A.B.C"},
      {"elixir", import("alias", "A.B", "X"), "X>A.B"},
      {"haskell", import("import qualified", "Data.Map", "M"), "M>Data.Map"},
      {"ocaml", import("open", "List"), "*List List>List"},
      {"go", import("use", "x"), "*x"},
      {"go", import("pub-use", "x"), ""},
      {"dart", import("import", "'package:a/b.dart'", "b"), "b>b"},
      {"rust", import("use", "a::b::c"), "c=[a::b::c]"},
      {"rust", import("use", "a::b::c", "d"), "d=[a::b::c]"},
  };
  // Each case gets a world of its own, so no import affects another. EXPECT lets the remaining
  // cases run after a mismatch, and the streamed text tells which one failed.
  for (const Case& c : cases) {
    EXPECT_EQ(table_of(std::string(c.language), {c.fact}), c.want) << c.language << " " << c.fact.kind << " "
                                                                     << c.fact.target << " / " << c.fact.alias;
  }
}

TEST(ImportTable, RustPathsAgainstTheCrate) {
  EXPECT_EQ(table_of("rust", {import("crate-root", "app"), import("use", "crate::a::f")}), "f=[app::a::f]");
  EXPECT_EQ(table_of("rust", {import("use", "crate::a::f")}), "f=[crate::a::f]");  // no crate root: as written
  World w;
  // The callable is there to give the file a module: app::m::g puts it in app::m. From there
  // "super" is app, so super::x::Y becomes app::x::Y, and self::h becomes app::m::h.
  w.add("m.rs", "rust", {fn("app::m::g")}, {},
        {import("crate-root", "app"), import("use", "super::x::Y"), import("use", "self::h")});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  EXPECT_EQ(dump(build_import_table(w.files[0], x)), "Y=[app::x::Y] h=[app::m::h]");
}

TEST(ImportTable, FileImportsMakeTheFilesNamesVisible) {
  // Files are read back below by their position in order of adding: 0 main.rb, 3 b.bzl, 5 main.c,
  // 8 CMakeLists.txt, 10 app.dart. A file added in between shifts these positions.
  World w;
  w.add("main.rb", "ruby", {}, {}, {import("require", "foo/bar")});
  // Marked as ruby despite its extension, so that both candidates share the importer's language,
  // and added first, so that file order alone would put lua.f in front.
  w.add("foo/bar.lua", "ruby", {fn("lua.f")});
  w.add("foo/bar.rb", "ruby", {fn("rb.f")});
  // The label "//pkg:defs.bzl" has to lead to the path pkg/defs.bzl.
  w.add("b.bzl", "starlark", {}, {}, {import("load", "//pkg:defs.bzl")});
  w.add("pkg/defs.bzl", "starlark", {fn("rule")});
  w.add("main.c", "c", {}, {},
        {import("system-include", "stdio.h"), import("include", "stdio.h"), import("system-include", "own.h")});
  w.add("stdio.h", "c", {fn("printf_shim")});
  w.add("own.h", "c", {fn("own")});
  // The target has no extension, yet it must find tools.cmake.
  w.add("CMakeLists.txt", "cmake", {}, {}, {import("include", "tools")});
  w.add("tools.cmake", "cmake", {fn("helper")});
  // The quotes belong to the target text. They and the extension are gone from the module name,
  // hence u>util.
  w.add("app.dart", "dart", {}, {}, {import("import", "\"util.dart\"", "u")});
  w.add("util.dart", "dart", {fn("tool")});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  // .rb before .lua, whatever the file order.
  EXPECT_EQ(dump(build_import_table(w.files[0], x)), "*foo/bar bar>foo/bar f=[rb.f,lua.f]");
  EXPECT_EQ(dump(build_import_table(w.files[3], x)), "rule=[rule]");
  // The system include of a standard header is not followed; the plain include is.
  EXPECT_EQ(dump(build_import_table(w.files[5], x)), "own=[own] printf_shim=[printf_shim]");
  EXPECT_EQ(dump(build_import_table(w.files[8], x)), "helper=[helper]");
  EXPECT_EQ(dump(build_import_table(w.files[10], x)), "tool=[tool] u>util");
}

// A header whose prototypes the C-family linker folded into definitions elsewhere keeps
// naming them, for itself and for every file that includes it.
TEST(ImportTable, LinkedDeclarationsOfTheFileAndItsIncludes) {
  World w;
  w.add("main.c", "c", {}, {}, {import("include", "math.h")});
  FileExtraction& header = w.add("math.h", "c", {fn("inline_helper")});
  // Each pair holds the declared name and the qualified name of its definition, so "get" leads to
  // Box<int>::get. The repeated "add" pair must give one target, not two. The links are set before
  // the index is built.
  header.declaration_links = {{"add", "add"}, {"add", "add"}, {"get", "Box<int>::get"}};
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  EXPECT_EQ(dump(build_import_table(w.files[0], x)), "add=[add] get=[Box<int>::get] inline_helper=[inline_helper]");
  // The header's own table holds its linked declarations but not inline_helper, which it defines
  // itself; only the including file gets that name.
  EXPECT_EQ(dump(build_import_table(w.files[1], x)), "add=[add] get=[Box<int>::get]");
}

TEST(ImportTable, VariableTypesAndModulePatterns) {
  World w;
  FileExtraction& f = w.add("f.go", "go", {}, {},
                            {import("use", "Net.HTTP"), import("use", "net/http"), import("import", "a/B", "b"),
                             import("use", "")});
  // The third binding of x repeats its first type, which must not bring x back after the conflict
  // with B. Repeating the same type for y is no conflict.
  f.type_bindings = {{"x", "A", 0}, {"x", "B", 0}, {"x", "A", 0}, {"y", "C", 0}, {"y", "C", 0}};
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  const ImportTable t = build_import_table(w.files[0], x);
  EXPECT_FALSE(t.variable_types.contains("x"));  // seen with two types
  EXPECT_EQ(t.variable_types.at("y"), "C");
  // Four imports leave two patterns: Net.HTTP is lowercased and its dot becomes a slash, so it
  // coincides with net/http, and the empty target adds none. The order is sorted, not that of the
  // imports.
  EXPECT_EQ(t.module_patterns, (std::vector<std::string>{"b", "net/http"}));
}

TEST(ImportTable, GlobCallablesOfMatchingFiles) {
  World w;
  // "Util" must match the directory lib/util although the case differs.
  w.add("app/main.go", "go", {}, {}, {import("use", "Util")});
  w.add("lib/util/a.go", "go", {fn("util.f"), fn("util.g")});
  w.add("lib/util/b.go", "go", {fn("util.f")});
  w.add("lib/other.go", "go", {fn("other.f")});
  // Same directory and same qualified name as the Go callables, so only its language keeps it out
  // of the result.
  w.add("lib/util/c.py", "python", {fn("util.f")});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  const ImportTable t = build_import_table(w.files[0], x);
  const GlobCallables globs(t, x, "go");
  // The later util.f of b.go holds the qualified name in the index, so both entries name it.
  EXPECT_EQ(w.names(globs.named("f", 8)), "util.f util.f");
  // Positions follow file order and main.go has no callables: util.f and util.g of a.go are 0 and
  // 1, so 2 is util.f of b.go.
  EXPECT_EQ(globs.named("f", 8).front(), w.graph.callables.at_position(2).first);
  EXPECT_EQ(w.names(globs.named("g", 8)), "util.g");
  // Getting more entries than the limit lets a caller tell too many matches from exactly as many
  // as allowed.
  EXPECT_EQ(globs.named("f", 1).size(), 2u);  // stops one past the limit
  EXPECT_TRUE(globs.named("h", 8).empty());
}

}  // namespace
}  // namespace qov
