// The JavaScript and TypeScript plugins where a corpus case cannot show it: the three
// grammars giving the same facts, texts that are not valid UTF-8, deep chains and nesting.
// Their facts on small sources are the corpus under tests/fixtures/plugins/javascript and
// tests/fixtures/plugins/typescript.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fact_dump.hpp"
#include "lang/plugins.hpp"
#include "lang/plugins/javascript_visitor.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;

const LanguagePlugin& plugin(std::string_view id) {
  static const PluginRegistry registry = [] {
    PluginRegistry r;
    build_plugin_registry(r);
    return r;
  }();
  const LanguagePlugin* p = find_plugin(registry, id);
  if (p == nullptr) std::abort();
  return *p;
}

FileExtraction extract(std::string_view id, std::string_view grammar, const std::string& source, bool dead_code = false) {
  static const NameSet empty;
  const ExtractContext ctx{&empty, id, dead_code};
  Parsed parsed(grammar, source);
  return plugin(id).extract(ctx, FileId{0}, "m.js", parsed.tree(), parsed.source());
}

std::vector<std::string> names(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const ExtractedCallable& c : fx.callables) out.push_back(c.qualified_name);
  return out;
}

// Plain JavaScript means the same under each grammar the two plugins parse with: the same
// facts, down to every field, whichever plugin writes them.
TEST(JavaScriptPlugin, EveryGrammarGivesTheSameFacts) {
  const std::string source =
      "import def, { a as b } from './x';\n"
      "const { c } = require('y');\n"
      "class A extends B { constructor() { super(); } static s() {} get g() { return 1; } }\n"
      "function f() { return function named() { app.get('/r', (q) => q); }; }\n"
      "module.exports.h = async () => { await this.store.save(x); new Foo(); };\n"
      "export * from './z';\n"
      "function dead() { return; unreached(); }\n"
      "const o = Reflect.get(t, 'k');\n";
  const std::string js = testing::dump_facts(extract("javascript", "javascript", source, true));
  EXPECT_NE(js.find("handler_at_4"), std::string::npos) << js;
  EXPECT_NE(js.find("unreachable"), std::string::npos) << js;
  for (const char* grammar : {"typescript", "tsx"}) {
    const FileExtraction ts = extract("typescript", grammar, source, true);
    EXPECT_EQ(ts.language, "typescript");
    EXPECT_EQ(testing::dump_facts(ts), js) << grammar;
  }
  EXPECT_EQ(testing::dump_facts(extract("javascript", "typescript", source, true)), js);
}

// A text that is not valid UTF-8 reads as empty: a module or a signature that holds a stray
// byte records nothing (the lexer ends a name at the byte, so "caf" is still a name), and the
// rest of the file is unaffected.
TEST(JavaScriptPlugin, TextsThatAreNotUtf8RecordNothingForTheirNode) {
  const FileExtraction fx = extract("javascript", "javascript",
                                    "function caf\xe9() {}\n"
                                    "function good() { walk(); }\n"
                                    "const m = require('\xff');\n"
                                    "import x from 'ok\xfe';\n"
                                    "import y from 'fine';\n");
  ASSERT_EQ(names(fx), (std::vector<std::string>{"caf", "good"}));
  EXPECT_EQ(fx.callables[0].signature, "");
  EXPECT_EQ(fx.callables[1].signature, "function good()");
  ASSERT_EQ(fx.imports.size(), 1u);
  EXPECT_EQ(fx.imports[0].target, "fine");
  EXPECT_EQ(fx.imports[0].alias, "default as y");
}

// Long member-assignment chains and deep nesting cost no call stack; every link of a chain
// is judged on its own, so only the two innermost of a longer chain are callables.
TEST(JavaScriptPlugin, DeepChainsAndNesting) {
  std::string chain;
  for (int i = 0; i < 20000; ++i) chain += "o.m" + std::to_string(i) + " = ";
  chain += "() => 1;\n";
  EXPECT_EQ(names(extract("javascript", "javascript", chain)), (std::vector<std::string>{"m19999", "m19998"}));

  std::string nested = "const v = ";
  for (int i = 0; i < 20000; ++i) nested += "f(";
  nested += "1";
  for (int i = 0; i < 20000; ++i) nested += ")";
  nested += ";\n";
  std::string classes;
  for (int i = 0; i < 300; ++i) classes += "class C" + std::to_string(i) + " { m() { ";
  classes += "function inner() {}";
  for (int i = 0; i < 300; ++i) classes += " } }";
  const FileExtraction fx = extract("javascript", "javascript", nested + classes + "\n");
  EXPECT_EQ(fx.calls.size(), 20000u);
  ASSERT_EQ(fx.callables.size(), 301u);
  EXPECT_EQ(fx.callables[0].qualified_name, "C0.m");
  // A function declared in a method is scoped by the classes and by the method around it.
  EXPECT_TRUE(fx.callables.back().qualified_name.starts_with("C0.C1.C2."));
  EXPECT_TRUE(fx.callables.back().qualified_name.ends_with(".C298.C299.m.inner"));
}


std::vector<std::string> exported(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const Reexport& e : fx.reexports) out.push_back(e.kind + ":" + e.name);
  return out;
}

// What a module hands its importers, ES and CommonJS alike: the local name that stands
// behind each export (never the outside alias, never an anonymous value); assignments to
// other objects and exports of nothing named give none. The TypeScript grammars agree.
TEST(JavaScriptPlugin, ExportListsNameTheLocalCallables) {
  const std::string source =
      "export function f() {}\n"
      "export async function* g() {}\n"
      "export const h = () => 1, k = 2;\n"
      "export class C { m() {} }\n"
      "export default function d() {}\n"
      "export default () => 1;\n"
      "export default e;\n"
      "export { a, b as outside };\n"
      "export { r } from './r';\n"
      "export * from './s';\n"
      "module.exports = { p, q: local, 'x': 1, y() {} };\n"
      "module.exports = single;\n"
      "module.exports.run = function () {};\n"
      "exports.alias = target;\n"
      "other.exports.no = function () {};\n"
      "module.exported = nope;\n";
  const std::vector<std::string> expected{"export:f", "export:g", "export:h", "export:k", "export:C",
                                          "export:d", "export:e", "export:a", "export:b", "export:r",
                                          "export:p", "export:local", "export:single", "export:run",
                                          "export:target"};
  EXPECT_EQ(exported(extract("javascript", "javascript", source)), expected);
  for (const char* grammar : {"typescript", "tsx"}) {
    EXPECT_EQ(exported(extract("typescript", grammar, source)), expected) << grammar;
  }
  EXPECT_EQ(exported(extract("typescript", "typescript", "function f() {}\nexport = f;\n")),
            (std::vector<std::string>{"export:f"}));
}

// A named function expression is used where it stands (passed, stored, returned): a value
// reference placed before the function itself, so it is never its own referrer.
TEST(JavaScriptPlugin, NamedFunctionExpressionsAreReferencedWhereTheyStand) {
  const FileExtraction fx = extract("javascript", "javascript",
                                    "run(function cb() {});\nconst o = { k: function stored() {} };\n"
                                    "function outer() { return function made() {}; }\n");
  std::vector<std::string> refs;
  for (const CallSite& c : fx.calls) {
    if (c.receiver != kValueRefMarker) continue;
    refs.push_back(c.callee);
    for (const ExtractedCallable& f : fx.callables) {
      if (f.name == c.callee) {
        EXPECT_LT(c.byte, f.start_byte) << c.callee;
      }
    }
  }
  EXPECT_EQ(refs, (std::vector<std::string>{"cb", "stored", "made"}));
}

}  // namespace
}  // namespace qov
