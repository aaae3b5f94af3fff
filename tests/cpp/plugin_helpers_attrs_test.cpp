// Signatures, attributes and base types, on definitions parsed with the real grammars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins/attrs.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/tree_walk.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;
using Names = std::vector<std::string>;

TEST(PluginHelpersSignature, TextTable) {
  const struct {
    const char* text;
    const char* signature;
  } cases[] = {
      {"fn main() { body }", "fn main()"},
      {"def f(a, b):\n    return a", "def f(a, b)"},
      {"class Foo:\n    pass", "class Foo: pass"},
      {"function f(x: number): string { body }", "function f(x: number)"},
      {"fun f(x: Int): Int = x", "fun f(x: Int)"},
      {"Foo::Foo(int x) : a(x) {}", "Foo::Foo(int x)"},
      {"func f(x: Int) -> Int { body }", "func f(x: Int) -> Int"},
      {"int main(void)\n{\n  return 0;\n}", "int main(void)"},
      {"const f = (a) => { body }", "const f = (a) =>"},
      {"def f():", "def f()"},
      {"x:=", "x:"},
      {"f(x {", "f(x"},
      {"", ""},
      // A colon followed by white space and a second colon does not cut.
      {"f() : :x", "f() : :x"},
      // A colon right after a line break at the start does not cut; a CR LF does.
      {":\nx", ": x"},
      {"def g(a):\r\n  pass", "def g(a)"},
      // Unicode white space after the colon counts; and collapses like a blank.
      {"def h(a):\xE3\x80\x80pass", "def h(a)"},
      {"def\xC2\xA0k()\xE2\x80\x83{", "def k()"},
      // Unbalanced parentheses before the colon: no cut.
      {"f((a): b", "f((a): b"},
      // An arrow among the parameters closes no bracket: a closure default stays in.
      {"func resolve<T>(\n  with data: T,\n  fail: (Error) -> String = { _ in \"x\" }\n) {\n  go()\n}",
       "func resolve<T>( with data: T, fail: (Error) -> String = { _ in \"x\" } )"},
      {"fun show(onClick: () -> Unit = {}) { }", "fun show(onClick: () -> Unit = {})"},
  };
  for (const auto& c : cases) EXPECT_EQ(signature_text(c.text), c.signature) << c.text;
}

TEST(PluginHelpersSignature, FromRealDefinitionNodes) {
  const Parsed py("python", "def handler(request, *args):\n    return request\n");
  EXPECT_EQ(signature_text(py.text_of(py.find("function_definition"))), "def handler(request, *args)");
  const Parsed kt("kotlin", "fun <T> box(x: T): Box<T> {\n  return Box(x)\n}\n");
  EXPECT_EQ(signature_text(kt.text_of(kt.find("function_declaration"))), "fun <T> box(x: T)");
}

TEST(PluginHelpersAttributes, OwnAttributes) {
  // A marker annotation and a keyword in the modifiers: the keyword is not an attribute.
  const Parsed java("java", "class A { @Override public void m() {} }");
  EXPECT_EQ(collect_attributes(java.find("method_declaration"), java.source(), false), Names{"@Override"});

  // The attribute node's text, without the brackets of its list.
  const Parsed cs("c_sharp", "class A { [Obsolete] public void M() {} }");
  EXPECT_EQ(collect_attributes(cs.find("method_declaration"), cs.source(), false), Names{"Obsolete"});

  // Attribute groups are not attribute kinds: the whole list enters as one text.
  const Parsed php("php", "<?php class C { #[Foo, Bar(1)] public function m() {} }");
  EXPECT_EQ(collect_attributes(php.find("method_declaration"), php.source(), false), Names{"#[Foo, Bar(1)]"});

  // Python decorators belong to the decorated definition; duplicates collapse.
  const Parsed py("python", "@app.route('/')\n@login_required\n@login_required\ndef index():\n    pass\n");
  EXPECT_EQ(collect_attributes(py.find("decorated_definition"), py.source(), false),
            (Names{"@app.route('/')", "@login_required"}));
}

TEST(PluginHelpersAttributes, PrecedingSiblingsComeAfterOwnAttributes) {
  const Parsed ts("tsx", "@a @b export @c class X {}");
  const TSNode cls = ts.find("class_declaration");
  EXPECT_EQ(collect_attributes(cls, ts.source(), true), (Names{"@c", "@a", "@b"}));
  EXPECT_EQ(collect_attributes(cls, ts.source(), false), Names{"@c"});

  // The walk back stops at the first sibling of another kind.
  const Parsed members("tsx", "class C { @x m() {} @y @z n() {} }");
  EXPECT_EQ(collect_attributes(members.find("method_definition", 1), members.source(), true), (Names{"@y", "@z"}));
  EXPECT_EQ(collect_attributes(members.find("method_definition", 0), members.source(), true), Names{"@x"});
}

// A walk that knows its open nodes gets the same attributes for every node as the search
// from the root, for the node being entered and for its children; each parent's children
// are listed once, so the lists of a file of many declarations grow with the file.
TEST(PluginHelpersAttributes, OpenNodesAnswerAsTheSearchDoes) {
  const struct {
    const char* grammar;
    std::string source;
  } cases[] = {
      {"tsx", "@a @b export @c class X {}\nclass C { @x m() {} @y @z n() {} o() {} }\n@d\nfunction f() {}\n"},
      {"scala", "object O {\n  @deprecated def f = 1\n  @inline @tailrec def g(x: Int): Int = x\n  def h = 2\n}\n"},
      {"groovy", "class Hello {\n    @Override\n    String greet(String name) {\n        return name\n    }\n"
                 "    @A\n    @B\n    String m(String x) {\n        return x\n    }\n}\n"},
      {"fsharp", "module M\n[<EntryPoint>]\nlet main argv = 0\ntype C() =\n  [<Obsolete>]\n  member this.M() = 1\n"},
  };
  for (const auto& c : cases) {
    std::string source;
    for (int i = 0; i < 40; ++i) source += c.source;
    const Parsed parsed(c.grammar, source);
    struct Check {
      const Parsed& parsed;
      OpenNodes open;
      std::size_t nodes = 0;
      std::size_t with_attributes = 0;
      Descend enter(TSNode node) {
        open.enter(node);
        ++nodes;
        const auto expected = collect_attributes(node, parsed.source(), true);
        EXPECT_EQ(collect_attributes(node, parsed.source(), open), expected) << parsed.text_of(node);
        if (!expected.empty()) ++with_attributes;
        for_each_named_child(node, [&](TSNode child) {
          EXPECT_EQ(collect_attributes(child, parsed.source(), open), collect_attributes(child, parsed.source(), true));
          return false;
        });
        return Descend::Children;
      }
      void leave(TSNode) { open.leave(); }
    } check{parsed, {}};
    walk_tree(parsed.root(), check);
    EXPECT_GT(check.with_attributes, 40u) << c.grammar;
    EXPECT_LE(check.open.children_listed(), check.nodes) << c.grammar;
  }
}

TEST(PluginHelpersAttributes, LengthLimitAndWhiteSpace) {
  // "@" plus the name: 512 and 513 bytes.
  const std::string ok(511, 'a');
  const std::string too_long(512, 'b');
  const Parsed java("java", "class A { @" + ok + " void m() {} @" + too_long + " void n() {} }");
  EXPECT_EQ(collect_attributes(java.find("method_declaration", 0), java.source(), false), Names{"@" + ok});
  EXPECT_EQ(collect_attributes(java.find("method_declaration", 1), java.source(), false), Names{});

  std::vector<std::string> list;
  const Parsed blanks("python", "x = '''\xE3\x80\x80 '''\n");
  push_attribute_text(list, blanks.find("string_content"), blanks.source());
  EXPECT_TRUE(list.empty());
  // An annotation whose text is not valid UTF-8 is left out; the others stay.
  const Parsed bad("java", "class A { @Foo(\"\xFF\") @Bar void m() {} }");
  EXPECT_EQ(collect_attributes(bad.find("method_declaration"), bad.source(), false), Names{"@Bar"});
}

TEST(PluginHelpersBaseTypes, ClauseTable) {
  const struct {
    const char* grammar;
    std::string source;
    const char* clause_kind;
    Names expected;
  } cases[] = {
      {"java", "class A extends Foo {}", "superclass", {"Foo"}},
      {"java", "class A implements A1, B<C, D> {}", "super_interfaces", {"A1", "B<C, D>"}},
      {"python", "class A(Base, metaclass=Meta): pass", "argument_list", {"Base"}},
      {"cpp", "class A : public Base, private Other {};", "base_class_clause", {"Base", "Other"}},
      {"cpp", "class A : public virtual Base {};", "base_class_clause", {"Base"}},
      {"tsx", "class A extends Base implements I1, I2 {}", "class_heritage", {"I2"}},
      {"python", "class A(*args): pass", "argument_list", {}},
      {"python", "class A(object): pass", "argument_list", {}},
      {"python", "class A(" + std::string(129, 'x') + "): pass", "argument_list", {}},
      {"python", "class A(" + std::string(128, 'x') + "): pass", "argument_list", {std::string(128, 'x')}},
      {"php", "<?php class A extends \\Foo {}", "base_clause", {}},
      // A letter outside ASCII may start a name; a digit may not.
      {"python", "class A(\xC3\x89l\xC3\xA8ve, _P, M.N): pass", "argument_list", {"\xC3\x89l\xC3\xA8ve", "_P", "M.N"}},
      {"python", "class A(Base[int], Gen[T, U]): pass", "argument_list", {"Base[int]", "Gen[T, U]"}},
  };
  for (const auto& c : cases) {
    const Parsed p(c.grammar, c.source);
    std::vector<std::string> list;
    split_base_clause(p.source(), p.find(c.clause_kind), list);
    EXPECT_EQ(list, c.expected) << c.source;
  }
}

TEST(PluginHelpersBaseTypes, BaseTypeListReadsFieldsAndHeritage) {
  // The superclass field holds a node of kind superclass: split twice, listed once.
  const Parsed java("java", "class A extends Foo implements Bar, Baz {}");
  EXPECT_EQ(base_type_list(java.find("class_declaration"), java.source()), (Names{"Foo", "Bar", "Baz"}));

  const Parsed py("python", "class Handler(web.View, Mixin):\n    pass\n");
  EXPECT_EQ(base_type_list(py.find("class_definition"), py.source()), (Names{"web.View", "Mixin"}));

  const Parsed cs("c_sharp", "class C : Controller, IDisposable {}");
  EXPECT_EQ(base_type_list(cs.find("class_declaration"), cs.source()), (Names{"Controller", "IDisposable"}));

  // A constructor call in a delegation specifier holds parentheses: not a base-type name.
  const Parsed kt("kotlin", "class A : Base(), Runnable {}");
  EXPECT_EQ(base_type_list(kt.find("class_declaration"), kt.source()), Names{"Runnable"});

  const Parsed none("python", "class Plain:\n    pass\n");
  EXPECT_EQ(base_type_list(none.find("class_definition"), none.source()), Names{});
}

TEST(PluginHelpersBaseTypes, StripModifierKeywords) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"publicKey", "Key"},     {"extendsFoo", "Foo"},       {"protected", ""},
      {"Public", "Public"},     {"  public   virtual Base ", "Base"}, {"implements\xC2\xA0I", "I"},
      {"private protected X", "X"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_modifier_keywords(c.text), c.expected) << c.text;
}

TEST(PluginHelpersAttributes, ModifierKeywordsSkipAnnotations) {
  using Words = std::vector<std::string_view>;
  const Parsed java("java", "class A { @RequestMapping(\"static\") public static void m() {} }");
  EXPECT_EQ(modifier_keywords(java.find("method_declaration"), java.source()), (Words{"public", "static"}));

  const Parsed kt("kotlin", "class A {\n @Get(\"/x\") // private\n private suspend fun f() {}\n}");
  EXPECT_EQ(modifier_keywords(kt.find("function_declaration"), kt.source()), (Words{"private", "suspend"}));

  const Parsed cs("c_sharp", "class A { [Route(\"public\")] internal static void M() {} }");
  EXPECT_EQ(modifier_keywords(cs.find("method_declaration"), cs.source()), (Words{"internal", "static"}));

  const Parsed bare("java", "class A { void m() {} }");
  EXPECT_EQ(modifier_keywords(bare.find("method_declaration"), bare.source()), Words{});
}

}  // namespace
}  // namespace qov
