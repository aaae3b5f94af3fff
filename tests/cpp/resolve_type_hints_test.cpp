// The run-wide type-hint tables and the parameter hints read from signature texts.
#include <gtest/gtest.h>

#include "resolve/param_hints.hpp"
#include "resolve/type_hints.hpp"
#include "resolve_fixture.hpp"

namespace qov {
namespace {

using namespace resolve_testing;

// Builds one file whose callables are free functions with the given names and signature texts, in
// the given order. All of them share start 0 and end 1, so a test that looks at positions must
// build its own callable, as the parameter-hint test does.
FileExtraction with_signatures(std::string language, std::vector<std::pair<std::string, std::string>> named) {
  std::vector<ExtractedCallable> callables;
  for (auto& [name, sig] : named) callables.push_back(callable(name, 0, 1, Kind::FreeFunction, sig));
  return file(std::move(language), std::move(callables), {});
}

// Each row pairs a signature text with the head expected from it. A head is the bare capitalised
// type name: references, pointers and type arguments are dropped, so "&mut Entry<K>" gives "Entry"
// and "Promise<User>" gives "Promise".
TEST(TypeHints, SignatureReturnHeads) {
  const std::pair<const char*, const char*> cases[] = {
      {"def load(self) -> Config", "Config"},
      {"function f(x): Promise<User>", "Promise"},
      {"func (s *Store) Get(id string) *Item", "Item"},
      {"fn id(x: T) -> Self", "Self"},
      {"fn get(&self) -> &mut Entry<K>", "Entry"},
      {"fn f() -> impl Trait", ""},             // lower-case: falls through; the trailing form reads "->"
      {"fn open(p: &Path) -> io::Result<File>", ""},  // a path head is not capitalised
      {"fun name(): String", ""},              // primitive: the later forms are not tried
      {"fun f(): Boolean", ""},
      {"fn len(&self) -> usize", ""},
      {"Widget* make(int n)", ""},             // the head comes before the parameters
      {"static Widget make(int n) {", ""},
      {"Widget make(int n) const", ""},
      {"make(n) Widget", "Widget"},
      {"no parentheses", ""},
  };
  for (const auto& [sig, want] : cases) {
    // Every row is labelled rust although the texts come from several languages, so the expected
    // heads have to follow from the shape of the text alone.
    const FileExtraction x = with_signatures("rust", {{"f", sig}});
    const SignatureReturnTypes got = collect_signature_return_types(std::span(&x, 1));
    const std::string* head = map_get_by_name(got, "f");
    // A name without an entry is read as an empty string, so a row that wants "" passes when
    // nothing was recorded for "f".
    EXPECT_EQ(head ? *head : std::string(), want) << sig;
  }
}

TEST(TypeHints, ReturnTypeIndex) {
  // Both files declare "new", with different return types, and "open_conn" comes before
  // "make_conn". The checks on duplicates and on order below depend on this layout.
  const std::vector<FileExtraction> files = {
      with_signatures("rust", {{"new", "fn new() -> Foo"}, {"open_conn", "fn open_conn() -> Conn"}}),
      with_signatures("rust", {{"new", "fn new() -> Bar"}, {"make_conn", "fn make_conn() -> CONN"}})};
  const SignatureReturnTypes returns = collect_signature_return_types(files);
  EXPECT_EQ(*map_get_by_name(returns, "new"), "Foo");  // first in file order wins
  const ReturnTypeIndex index = index_by_name_sorted(returns);
  EXPECT_FALSE(index.empty);
  using Bucket = std::vector<std::pair<std::string, std::string>>;
  // Buckets are keyed by the lower-cased type head, while the pairs inside keep the callable name
  // and the head as written.
  EXPECT_EQ(*map_get_by_name(index.buckets, "foo"), (Bucket{{"new", "Foo"}}));
  // "Bar" came only from the second "new", which was dropped when the return types were collected,
  // so the index never sees it.
  EXPECT_EQ(map_get_by_name(index.buckets, "bar"), nullptr);
  // "Conn" and "CONN" fold to one key. Inside the bucket the pairs are sorted by callable name,
  // which puts make_conn first although open_conn was read earlier.
  EXPECT_EQ(*map_get_by_name(index.buckets, "conn"), (Bucket{{"make_conn", "CONN"}, {"open_conn", "Conn"}}));
  EXPECT_TRUE(index_by_name_sorted({}).empty);
}

// Makes a C++ file without callables that carries only field facts (owner, field, declared type)
// and macro facts (name, replacement text).
FileExtraction cpp_facts(std::vector<FieldType> fields, std::vector<MacroAlias> macros) {
  FileExtraction x = file("cpp", {}, {});
  x.field_types = std::move(fields);
  x.macro_aliases = std::move(macros);
  return x;
}

TEST(TypeHints, MacroTypes) {
  const FileExtraction x = cpp_facts(
      {{"Board", "instance", "Board"}, {"Board", "dev", "Device"}, {"Board", "dev", "Other"}, {"Device", "id", "int"}},
      {{"BOARD", "Board::instance"},
       {"DEV", "BOARD->dev"},
       {"DEV2", "BOARD.dev"},
       {"ID", "DEV->id"},
       {"PLAIN", "counter"},
       {"BOARD", "Ignored::x"},
       {"BAD", "BOARD->no_such"},
       {"CHAIN", "ns::Board::instance"}});
  // The index has two levels, owner and then field, which is how a member access is looked up once
  // the type on its left is known.
  const FieldTypes fields = index_field_types(std::span(&x, 1));
  EXPECT_EQ(*map_get_by_name(*map_get_by_name(fields, "Board"), "dev"), "Device");  // first wins
  const MacroValues macros = index_macro_values(std::span(&x, 1));
  EXPECT_EQ(*map_get_by_name(macros, "BOARD"), "Board::instance");
  // Macro values are expanded through each other. DEV is "BOARD->dev"; BOARD is "Board::instance",
  // whose field type is Board; field dev of Board is Device, so DEV gets Device.
  const MacroTypes types = index_macro_types(macros, fields);
  EXPECT_EQ(*map_get_by_name(types, "BOARD"), "Board");
  EXPECT_EQ(*map_get_by_name(types, "DEV"), "Device");
  // A dot and an arrow lead to the same field lookup, so DEV2 must agree with DEV.
  EXPECT_EQ(*map_get_by_name(types, "DEV2"), "Device");
  EXPECT_EQ(*map_get_by_name(types, "CHAIN"), "Board");  // owner is the segment before the last "::"
  EXPECT_EQ(map_get_by_name(types, "ID"), nullptr);      // int is not capitalised
  EXPECT_EQ(map_get_by_name(types, "PLAIN"), nullptr);
  // The left side does resolve to Board, but Board has no such field. A failed step leaves the
  // macro without an entry; it does not fall back to the owner's type.
  EXPECT_EQ(map_get_by_name(types, "BAD"), nullptr);
}

// Pins the limit from both sides. With 7 macros, M1 to M7 are replaced and "Owner::member" is then
// looked up as Thing; with 8, one more replacement is needed and the result is empty.
TEST(TypeHints, MacroChainsStopAtEightExpansions) {
  for (int chain : {7, 8}) {
    std::vector<MacroAlias> macros;
    // Links each macro to the next one. The last is added after the loop because it names the
    // field and not another macro.
    for (int i = 1; i < chain; ++i) macros.push_back({"M" + std::to_string(i), "M" + std::to_string(i + 1)});
    macros.push_back({"M" + std::to_string(chain), "Owner::member"});
    const FileExtraction x = cpp_facts({{"Owner", "member", "Thing"}}, macros);
    const auto got = evaluate_type_expression("M1", index_macro_values(std::span(&x, 1)),
                                              index_field_types(std::span(&x, 1)), 0);
    EXPECT_EQ(got, chain == 7 ? std::optional<std::string>("Thing") : std::nullopt) << chain;
  }
  // Two macros that name each other have no end, so evaluation must finish with no type instead of
  // recursing forever.
  const FileExtraction cycle = cpp_facts({}, {{"A", "B"}, {"B", "A"}});
  EXPECT_EQ(evaluate_type_expression("A", index_macro_values(std::span(&cycle, 1)), {}, 0), std::nullopt);
  EXPECT_EQ(evaluate_type_expression("   ", {}, {}, 0), std::nullopt);
}

// Each alias pairs a new name with the text it stands for, and the table maps it to the final type
// head. A dash in the expected column means the alias has no entry: this covers an alias of its
// own name, lower-case heads such as int, and text with a space before the star.
TEST(TypeHints, CppAliases) {
  FileExtraction cpp = file("cpp", {}, {});
  cpp.type_aliases = {{"Foo", "struct Foo"},  {"A", "B"},       {"B", "C"},
                      {"X", "Y"},            {"Y", "X"},       {"P", "std::unique_ptr<Widget>"},
                      {"H", "const ns::Conn*"}, {"H2", "const ns::Conn *"}, {"I", "int"}, {"U", "unsigned const"},
                      {"V", "\xc3\x89t\xc3\xa9"}, {"W", "_impl"}, {"A", "Ignored"}};
  FileExtraction c = file("c", {}, {});
  // K would be a usable alias in a C++ file. It must stay out of the table because the file that
  // holds it is C.
  c.type_aliases = {{"K", "Widget"}};
  const std::vector<FileExtraction> files = {cpp, c};
  const CppAliases aliases = build_type_hint_table(files);
  // A goes through B to C, and the later second definition of A is ignored. X and Y point at each
  // other, so each stops at the other and does not come back to itself.
  const std::pair<const char*, const char*> cases[] = {
      {"Foo", "-"}, {"A", "C"},   {"B", "C"}, {"X", "Y"}, {"Y", "X"},                 {"P", "-"},     {"H", "Conn"},
      {"H2", "-"},  {"I", "-"},   {"U", "-"}, {"K", "-"}, {"V", "\xc3\x89t\xc3\xa9"}, {"W", "_impl"}};
  for (const auto& [alias, want] : cases) EXPECT_EQ(entry_or_dash(aliases, alias), want) << alias;
}

TEST(TypeHints, AliasChainsFollowAtMostEightHops) {
  FileExtraction cpp = file("cpp", {}, {});
  // Defines T0 to T11, each naming the next. T12 is no alias, so a chain that gets that far ends
  // there by itself.
  for (int i = 0; i < 12; ++i) cpp.type_aliases.push_back({"T" + std::to_string(i), "T" + std::to_string(i + 1)});
  const CppAliases aliases = build_type_hint_table(std::span(&cpp, 1));
  EXPECT_EQ(*map_get_by_name(aliases, "T0"), "T9");  // head T1, then eight hops
  // Head T6 and six more hops reach T12, so this chain ends before the limit does.
  EXPECT_EQ(*map_get_by_name(aliases, "T5"), "T12");
}

// Primitive names are matched by exact spelling, not by case: "Nothing" is one, "Number" and
// "integer" are not.
TEST(TypeHints, Predicates) {
  EXPECT_TRUE(is_primitive_type_name("usize"));
  EXPECT_TRUE(is_primitive_type_name("Nothing"));
  EXPECT_FALSE(is_primitive_type_name("Number"));
  EXPECT_FALSE(is_primitive_type_name("integer"));
  EXPECT_TRUE(is_plain_identifier("_a1"));
  EXPECT_FALSE(is_plain_identifier("1a"));
  EXPECT_FALSE(is_plain_identifier("a-b"));
  EXPECT_FALSE(is_plain_identifier(""));
  // A leading byte outside ASCII counts as capitalised, and the text comes back unchanged.
  EXPECT_EQ(keep_if_capitalised("\xc3\x89t\xc3\xa9"), "\xc3\x89t\xc3\xa9");
  EXPECT_EQ(keep_if_capitalised("repo"), std::nullopt);
  EXPECT_EQ(keep_if_capitalised(""), std::nullopt);
}

TEST(ParamHints, Signatures) {
  using Hints = std::vector<std::pair<std::string, std::string>>;
  // Each row holds a signature, whether the C++ rules apply, and the expected name and type pairs
  // in parameter order. Parameters with primitive or lower-case types give no hint: "f(x: number,
  // y: Number)" yields only y. Commas and parentheses nested in type arguments or default values
  // must not split the list, which is why Engine* e is still found after the Callback parameter.
  const std::tuple<const char*, bool, Hints> cases[] = {
      {"def save(self, repo: Repo, n: int = 3)", false, {{"repo", "Repo"}}},
      {"fn run(mut ctx: &mut Context, v: Vec<Item>) -> Result<(), Error>", false, {{"ctx", "Context"}, {"v", "Vec"}}},
      {"constructor(private readonly api: ApiClient)", false, {{"api", "ApiClient"}}},
      {"public void handle(final Request req, Map<String, User> users)", false, {{"req", "Request"}, {"users", "User"}}},
      {"void draw(const Canvas& canvas, int w = 3)", true, {{"canvas", "Canvas"}}},
      {"func (s *Server) Serve(conn net.Conn)", false, {}},
      {"f(x: number, y: Number)", false, {{"y", "Number"}}},
      {"f(opts: Options = {})", false, {{"opts", "Options"}}},
      {"f(: Foo, Bar b)", false, {{"b", "Bar"}}},
      {"void f(::Widget w, const Foo const& f, Registry<int> r)", true, {{"w", "Widget"}, {"f", "Foo"}, {"r", "Registry"}}},
      // A "::" is a path, not a name and its type: the colon rule leaves it to the C++ rule.
      {"void f(const std::shared_ptr<Widget>& p)", true, {{"p", "Widget"}}},
      // A class that qualifies a nested one stays with it; a namespace does not.
      {"void f(ns::Inner::Type t)", true, {{"t", "Inner::Type"}}},
      {"void f(const std::vector<std::string>* v)", true, {{"v", "vector"}}},
      {"fn f(v: std::vec::Vec<T>)", false, {{"v", "std::vec::Vec"}}},  // a single colon still cuts first
      {"void f(Callback<void(int)> cb = make<int>(a=1), Engine* e)", true, {{"cb", "Callback"}, {"e", "Engine"}}},
      {"void f(const, unsigned long n, Foo)", true, {}},
      {"void f(Foo& x-y)", true, {}},
      {"f(val Item x, var y)", false, {{"x", "Item"}}},
      {"void f(Options opts = defaults)", false, {{"defaults", "Options"}}},  // the last word names it
      {"no parameters here", false, {}},
      {"f) and (", false, {}},
  };
  for (const auto& [sig, cpp, want] : cases) {
    // The start of 40 is there to be checked: each hint must carry the start of the callable it
    // came from.
    std::vector<ExtractedCallable> one = {callable("f", 40, 90, Kind::FreeFunction, sig)};
    Hints got;
    for (const ParamHint& h : collect_param_hints(one, cpp)) {
      EXPECT_EQ(h.callable_start, 40u);
      got.emplace_back(h.name, h.type);
    }
    // The vectors are compared in order, so a missing, extra or reordered hint fails the row.
    EXPECT_EQ(got, want) << sig;
  }
  // Nothing is left to name a type once the qualifier is removed.
  EXPECT_EQ(cpp_param_type_head("const"), std::nullopt);
  // The last "::" lies inside the arguments: the segment is "string, Widget>".
  EXPECT_EQ(cpp_param_type_head("std::map<std::string, Widget>&"), std::nullopt);
  // The innermost capitalised argument wins. In the next check that argument is int, so the answer
  // falls back one level to Inner.
  EXPECT_EQ(cpp_param_type_head("Outer<Inner<Leaf>>"), "Leaf");
  EXPECT_EQ(cpp_param_type_head("Outer<Inner<int>>"), "Inner");
}

}  // namespace
}  // namespace qov
