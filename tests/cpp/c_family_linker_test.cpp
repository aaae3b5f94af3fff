// Signature normalisation and the C-family declaration linker over hand-made records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins/c_family_linker.hpp"
#include "lang/plugins/cpp_signature.hpp"

namespace qov {
namespace {

// The declaration and definition spellings of one function must give equal text: the table holds
// unnamed parameters beside named ones, and array brackets beside a star, as in int a[10] and int
// *, which both give int*.
TEST(CppSignature, NormalisesWhatDeclarationAndDefinitionSpellApart) {
  struct Case {
    const char* hint;
    const char* want;  // nullptr: no signature
  };
  // A result is the qualifiers after the parameter list, then a bar before each parameter type:
  // "void f(int x) const &" gives "const &|int". An empty list, or void alone, leaves the bare
  // bar, which differs from having no signature. Return type, virtual, override, = 0, throw and
  // noexcept leave no trace.
  const Case cases[] = {
      {"int add(int a, int b)", "|int|int"},
      {"int add(int x, int y);", "|int|int"},
      {"void f(void)", "|"},
      {"void f()", "|"},
      {"void f( )", "|"},
      {"int main(int argc, char **argv)", "|int|char**"},
      {"int main(int argc, char *argv[])", "|int|char*argv*"},
      {"void h(int a[10], unsigned x, struct foo bar)", "|int*|unsigned|struct foo"},
      {"void h(int *, unsigned, struct foo)", "|int*|unsigned|struct foo"},
      {"void m(int /* count */ n, double d)", "|int|double"},
      {"void m(int n, // note double d)", nullptr},
      {"virtual void draw() const = 0;", "const|"},
      {"void draw() const override", "const|"},
      {"void v(volatile int x) volatile", "volatile|volatile int"},
      {"auto k(std::vector<std::pair<int, int>> v, T&& t) && -> int", "&&|vector<pair<int, int>>|T&&"},
      {"void q(std::function<void(int, int)> cb, int (*fp)(int))", "|function<void(int, int)>|int (*fp)(int)"},
      {"void r(Point p = {1, 2})", "|Point|2}"},
      {"void t(int f) throw(std::bad_alloc, const Foo&)", "|int"},
      {"void u(int f) noexcept(noexcept(a.swap(b)))", "|int"},
      {"void f(const std::string &s)", "|const string&"},
      {"void f(std::string const &s)", "|string const&"},
      {"void f(int*p)", "|int*p"},
      {"void f(int *p)", "|int*"},
      {"void f(const char * const p)", "|const char*const p"},
      {"void f(int x) const &", "const &|int"},
      {"void w(...)", "|..."},
      {"void z(enum color c, class Foo f, typename T::type t)", "|enum color|class Foo|typename T::type"},
      {"void g(T a[3][4])", "|T[3]*"},
      {"#define LIMIT 10", nullptr},
      {"void broken(int a", nullptr},
      {"void f(int ä)", "|int ä"},  // a non-ASCII name is not taken for a parameter name
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = cpp_signature(c.hint);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.hint << " gave " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("<none>"), c.want) << c.hint;
    }
  }
}

TEST(CppSignature, TemplateArgumentsLeaveNames) {
  // Nested brackets go as one piece, so the inner pair<int,int> does not end the strip early.
  EXPECT_EQ(strip_template_args("Box<std::pair<int,int>>::get"), "Box::get");
  EXPECT_EQ(strip_template_args("operator<"), "operator");
  // The > of an arrow closes nothing and must survive.
  EXPECT_EQ(strip_template_args("operator->"), "operator->");
  // Without a parenthesis after it the keyword stays. With one, keyword and argument go and the
  // spaces on both sides remain, hence the double space in the next result.
  EXPECT_EQ(strip_keyword_call("f() noexcept", "noexcept"), "f() noexcept");
  EXPECT_EQ(strip_keyword_call("f() noexcept(true) const", "noexcept"), "f()  const");
}

// ---- The linker ----------------------------------------------------------------------------

ExtractedCallable decl(std::string qualified, std::string sig, std::uint8_t def,
                       ExtractedCallableKind kind = ExtractedCallableKind::FreeFunction) {
  ExtractedCallable c;
  const std::size_t cut = qualified.rfind("::");
  // The name is the part after the last "::", so "W::m" gives "m". It has to be taken before the
  // next line moves the string away.
  c.name = cut == std::string::npos ? qualified : qualified.substr(cut + 2);
  c.qualified_name = std::move(qualified);
  // This is the source text as written; comparing two spellings is left to the linker.
  c.signature = std::move(sig);
  c.is_definition = def;
  c.kind = kind;
  return c;
}

FileExtraction file(std::string path, std::string language, std::vector<ExtractedCallable> callables) {
  // All records get the same default FileId, so the tests tell files apart by their place in the
  // vector.
  FileExtraction f = new_file_extraction(std::move(path), std::move(language), FileId{});
  f.callables = std::move(callables);
  return f;
}

void link(std::vector<FileExtraction>& files) {
  std::vector<FileExtraction*> records;
  // The loop variable must be a reference: the pointers have to reach the caller's own records,
  // which the linker edits in place.
  for (FileExtraction& f : files) records.push_back(&f);
  link_c_family_declarations(records);
}

// "name/def" of every callable left in a record.
std::string left(const FileExtraction& f) {
  // Callables are listed in record order, so a comparison also pins the order of those that stay.
  // An empty string means every one was folded away.
  std::string out;
  for (const ExtractedCallable& c : f.callables) {
    if (!out.empty()) out += ' ';
    out += c.qualified_name + "/" + std::to_string(c.is_definition);
  }
  return out;
}

std::string links(const FileExtraction& f) {
  // Each link gets its own brackets, so a link recorded twice would show.
  std::string out;
  for (const DeclarationLink& l : f.declaration_links) out += "(" + l.name + "," + l.qualified_name + ")";
  return out;
}

// All three spellings of add normalise to "|int|int", which lets both prototypes leave the header
// while the definition stays.
TEST(CFamilyLinker, HeaderPrototypeFoldsIntoItsDefinitionAcrossFiles) {
  std::vector<FileExtraction> files = {
      file("add.h", "c", {decl("add", "int add(int a, int b);", 0), decl("add", "int add(int, int);", 0)}),
      file("add.c", "c", {decl("add", "int add(int x, int y)", 1)}),
      file("main.c", "c", {decl("main", "int main(void)", 1)}),
  };
  link(files);
  EXPECT_EQ(left(files[0]), "");
  EXPECT_EQ(links(files[0]), "(add,add)");  // once, though declared twice
  EXPECT_EQ(left(files[1]), "add/1");
  EXPECT_EQ(links(files[1]), "");
}

// The declaration still goes, but with its only definition in the same file no declaration link is
// recorded.
TEST(CFamilyLinker, SameFileDeclarationLinksWithoutANameLink) {
  std::vector<FileExtraction> files = {file("a.c", "c", {decl("f", "int f(void);", 0), decl("f", "int f(void)", 1)})};
  link(files);
  EXPECT_EQ(left(files[0]), "f/1");
  EXPECT_EQ(links(files[0]), "");
}

TEST(CFamilyLinker, AmbiguousFreeFunctionsStayButMethodsLinkToAll) {
  std::vector<FileExtraction> files = {
      file("api.h", "cpp",
           {decl("f", "void f(int);", 0), decl("W::m", "void m(int);", 0, ExtractedCallableKind::InherentMethod)}),
      file("a.cpp", "cpp", {decl("f", "void f(int x)", 1), decl("W::m", "void W::m(int x)", 1)}),
      file("b.cpp", "cpp", {decl("f", "void f(int y)", 1), decl("W::m", "void W::m(int y)", 1)}),
      // Defined in its own file and in another: linked to both.
      file("g.cpp", "cpp", {decl("g", "void g();", 0), decl("g", "void g() ", 1)}),
      file("g2.cpp", "cpp", {decl("g", "void g()", 1)}),
  };
  link(files);
  // Two files define f(int), and neither is the header's own file, so the prototype has no single
  // target and stays unlinked.
  EXPECT_EQ(left(files[0]), "f/0");
  // W::m has two definitions as well, yet yields one link entry, since the entry holds names and
  // not targets.
  EXPECT_EQ(links(files[0]), "(m,W::m)");
  EXPECT_EQ(left(files[3]), "g/1");
  // Here the link is recorded despite the definition in the same file, because g2.cpp defines g
  // too.
  EXPECT_EQ(links(files[3]), "(g,g)");
}

TEST(CFamilyLinker, WhatNeverLinks) {
  ExtractedCallable macro = decl("MAX", "#define MAX(a, b) f(a)", 0);
  macro.attributes = {"macro"};
  // Name and signature agree with the f in a.cpp; the value 2, neither 0 nor 1, is what keeps it
  // out.
  ExtractedCallable odd = decl("f", "void f(int);", 2);
  // Every entry of a.hpp has a namesake definition in a.cpp, so a missing name is never the
  // reason. The text "k" has no parameter list to compare, and W::c differs by its const: "const|"
  // against "|".
  std::vector<FileExtraction> files = {
      file("a.hpp", "cpp",
           {macro, odd, decl("(anonymous)::h", "void h();", 0), decl("k", "k", 0),
            decl("W::c", "void c() const;", 0, ExtractedCallableKind::InherentMethod)}),
      file("a.cpp", "cpp",
           {decl("MAX", "int MAX(int a, int b)", 1), decl("f", "void f(int)", 1), decl("(anonymous)::h", "void h()", 1),
            decl("k", "int k()", 1), decl("W::c", "void W::c()", 1, ExtractedCallableKind::InherentMethod)}),
      file("py.py", "python", {decl("f", "void f(int);", 0)}),
  };
  link(files);
  EXPECT_EQ(left(files[0]), "MAX/0 f/2 (anonymous)::h/0 k/0 W::c/0");
  // The Python record matches the f in a.cpp by name and text, so its language alone holds it
  // back.
  EXPECT_EQ(left(files[2]), "f/0");
}

// A C prototype may meet an Objective-C definition. Box<int>::get and Box<T>::get both reduce to
// Box::get, and both signatures are "const|".
TEST(CFamilyLinker, LanguagesMixAndTemplateArgumentsAreIgnored) {
  std::vector<FileExtraction> files = {
      file("a.h", "c", {decl("f", "void f(int);", 0)}),
      file("a.mm", "objc", {decl("f", "void f(int n)", 1)}),
      file("box.hpp", "cpp", {decl("Box<int>::get", "int get() const;", 0, ExtractedCallableKind::InherentMethod)}),
      file("box.cpp", "cpp", {decl("Box<T>::get", "int Box<T>::get() const", 1, ExtractedCallableKind::InherentMethod)}),
  };
  link(files);
  EXPECT_EQ(left(files[0]), "");
  EXPECT_EQ(left(files[2]), "");
  // The link keeps the declaration's own spelling, template arguments included.
  EXPECT_EQ(links(files[2]), "(get,Box<int>::get)");
}

TEST(CFamilyLinker, VirtualTagAndBasesCarryToTheDefinitionsOnce) {
  ExtractedCallable in_class = decl("W::draw", "virtual void draw();", 0, ExtractedCallableKind::InherentMethod);
  in_class.attributes = {"virtual"};
  in_class.implemented_traits = {"A", "B"};
  ExtractedCallable other = decl("W::draw", "void draw();", 0, ExtractedCallableKind::InherentMethod);
  other.implemented_traits = {"B", "C"};
  ExtractedCallable def = decl("W::draw", "void W::draw()", 1, ExtractedCallableKind::InherentMethod);
  // The definition already carries the tag, so folding in a virtual declaration must not add a
  // second one.
  def.attributes = {"virtual"};
  std::vector<FileExtraction> files = {
      file("w.hpp", "cpp", {in_class, other}),
      file("w.cpp", "cpp", {def}),
  };
  link(files);
  const ExtractedCallable& got = files[1].callables.at(0);
  EXPECT_EQ(got.attributes, (std::vector<std::string>{"virtual"}));
  // Bases join in the order first met: A and B from the first declaration, then only C from the
  // second, as B is already there.
  EXPECT_EQ(got.implemented_traits, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(left(files[0]), "");
}

// An empty list of records is valid input, and a definition without any declaration is left as it
// was.
TEST(CFamilyLinker, NothingToDoChangesNothing) {
  std::vector<FileExtraction> none;
  link(none);
  std::vector<FileExtraction> defs = {file("a.c", "c", {decl("f", "int f(void)", 1)})};
  link(defs);
  EXPECT_EQ(left(defs[0]), "f/1");
}

}  // namespace
}  // namespace qov
