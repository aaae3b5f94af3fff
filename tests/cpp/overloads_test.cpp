// Parameter lists read per language, whether a call's arguments bind to one, and the
// overload choice built on them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "resolve/overloads.hpp"
#include "resolve/parameter_lists.hpp"

namespace qov {
namespace {

struct Call {
  std::uint32_t arity;
  std::vector<std::string> named;
};

bool takes(const char* language, const char* name, const char* signature, const Call& call) {
  const std::optional<ParameterList> list = read_parameter_list(language, name, signature);
  if (!list) ADD_FAILURE() << "no list read from " << signature;
  if (!list) return false;
  CallShape shape;
  shape.arity = call.arity;
  shape.named = call.named;
  return accepts_call(*list, shape);
}

TEST(ParameterLists, EachLanguagesSyntax) {
  // Per case: a signature, then the calls it takes and the calls it refuses.
  struct Case {
    const char* language;
    const char* name;
    const char* signature;
    std::vector<Call> accepted;
    std::vector<Call> refused;
  };
  const Case cases[] = {
      // C#: defaults, params, named arguments, an extension method's `this`, generics, a
      // default that holds a comma in a string.
      {"csharp", "WriteValue", "public virtual void WriteValue(int? value)", {{1, {}}}, {{0, {}}, {2, {}}}},
      {"csharp", "M", "void M<T>(T a, string b = \"x,y\", params object[] rest)",
       {{1, {}}, {2, {}}, {5, {}}, {2, {"b"}}}, {{0, {}}, {2, {"c"}}}},
      {"csharp", "WriteTo", "public static void WriteTo(this JToken token, JsonWriter w)", {{1, {}}, {2, {}}},
       {{0, {}}, {3, {}}}},
      {"csharp", "Get", "T Get(ref Dictionary<string, int> map, out int found)", {{2, {}}}, {{1, {}}}},
      {"csharp", "JsonSerializerSettings", "static JsonSerializerSettings()", {}, {{0, {}}}},
      {"csharp", "JsonSerializerSettings", "public JsonSerializerSettings()", {{0, {}}}, {{1, {}}}},
      // Java: varargs, annotations, final.
      {"java", "format", "public static String format(@Nullable final String f, Object... args)",
       {{1, {}}, {4, {}}}, {{0, {}}}},
      {"java", "_decorate", "private Writer _decorate(OutputStream out)", {{1, {}}}, {{2, {}}}},
      // Kotlin: defaults, vararg, named arguments, a trailing lambda after a named one.
      {"kotlin", "f", "fun f(a: Int, b: String = \"\", vararg c: Int): Unit", {{1, {}}, {4, {}}, {1, {"a"}}},
       {{0, {}}, {1, {"z"}}}},
      {"kotlin", "use", "inline fun <T> use(x: T, block: (T) -> Unit)", {{2, {}}, {2, {"x"}}}, {{1, {}}}},
      // C++: defaults, C varargs, packs, `(void)`.
      {"cpp", "vprintf", "int vprintf(const char* fmt, va_list ap)", {{2, {}}}, {{3, {}}}},
      {"cpp", "log", "void log(int level, const char* fmt = nullptr, ...)", {{1, {}}, {5, {}}}, {{0, {}}}},
      {"cpp", "emplace", "template <typename... Args> void emplace(Args&&... args)", {{0, {}}, {3, {}}}, {}},
      {"cpp", "f", "int f(void)", {{0, {}}}, {{1, {}}}},
      // Swift: labels are named arguments, `_` is positional, `T...` variadic.
      {"swift", "move", "func move(_ piece: Piece, to square: Square, animated: Bool = true)",
       {{2, {"to"}}, {3, {"to", "animated"}}}, {{2, {}}, {1, {}}}},
      {"swift", "sum", "func sum(_ xs: Int...) -> Int", {{0, {}}, {3, {}}}, {{1, {"xs"}}}},
      // Scala: defaults, repeated parameters, an implicit list.
      {"scala", "f", "def f(a: Int, b: Int = 0, rest: String*): Int", {{1, {}}, {4, {}}}, {{0, {}}}},
      {"scala", "g", "def g(implicit ec: ExecutionContext): Unit", {{0, {}}, {1, {}}}, {}},
      // Dart: optional positional and named groups, required named, field formals.
      {"dart", "f", "void f(int a, [int b = 0, String? c])", {{1, {}}, {3, {}}}, {{0, {}}, {4, {}}}},
      {"dart", "Point", "Point({required this.x, this.y = 0})", {{1, {"x"}}, {2, {"x", "y"}}},
       {{0, {}}, {1, {"y"}}, {1, {}}}},
      // TypeScript: `?`, defaults, rest, a `this` parameter.
      {"typescript", "f", "function f(this: Window, a: number, b?: string, c = 1, ...rest: any[])",
       {{1, {}}, {6, {}}}, {{0, {}}}},
      {"typescript", "g", "g({a, b}: Opts, cb: (x: number) => void): void", {{2, {}}}, {{1, {}}}},
  };
  for (const Case& c : cases) {
    for (const Call& call : c.accepted) EXPECT_TRUE(takes(c.language, c.name, c.signature, call)) << c.signature << " " << call.arity;
    for (const Call& call : c.refused) EXPECT_FALSE(takes(c.language, c.name, c.signature, call)) << c.signature << " " << call.arity;
  }
  // What is not read gives no list: another language, a name without a list.
  EXPECT_FALSE(read_parameter_list("python", "f", "def f(a)"));
  EXPECT_FALSE(read_parameter_list("javascript", "f", "function f(a)"));
  EXPECT_FALSE(read_parameter_list("csharp", "Count", "public int Count { get; }"));
  // A return type named like the method does not hide the method's list.
  EXPECT_TRUE(takes("csharp", "Type", "public Type Type(int x)", {1, {}}));
}

TEST(ParameterLists, DeclaredTypesByTheNameTheirValuesAreCalledBy) {
  const auto list = read_parameter_list("csharp", "M", "void M(int? a, string[] b, JsonWriter w, ref long c, dynamic d)");
  ASSERT_TRUE(list);
  const auto types = declared_parameter_types("csharp", *list);
  std::vector<std::string> got;
  for (const auto& [name, type] : types) got.push_back(std::string(name) + ":" + type);
  EXPECT_EQ(got, (std::vector<std::string>{"a:Int32?", "b:String[]", "w:JsonWriter", "c:Int64"}));
}

TEST(Overloads, ArgumentFit) {
  struct Case {
    const char* language;
    const char* parameter;
    const char* argument;
    std::optional<int> fit;
  };
  const Case cases[] = {
      {"csharp", "int", "Int32", 3},        {"csharp", "long", "Int32", 2},       {"csharp", "int", "Int64", std::nullopt},
      {"csharp", "string", "Int32", std::nullopt}, {"csharp", "object", "Int32", 0}, {"csharp", "T", "String", 0},
      {"csharp", "int?", "Int32", 2},       {"csharp", "int?", "null", 2},        {"csharp", "int", "null", std::nullopt},
      {"csharp", "string", "null", 2},      {"csharp", "Uri", "Uri", 3},          {"csharp", "Uri", "Int64", std::nullopt}, {"csharp", "int", "Object", std::nullopt}, {"csharp", "object", "Object", 3},
      {"csharp", "IComparable", "Int32", 1}, {"csharp", "Stream", "MemoryStream", 1}, {"csharp", "byte[]", "String", std::nullopt},
      {"csharp", "System.String", "String", 3}, {"csharp", "byte", "Byte", 3},
      {"java", "InputStream", "OutputStream", -1}, {"csharp", "IDisposable", "JsonReader", 1}, {"java", "int", "null", std::nullopt}, {"java", "Integer", "null", 2},
      {"kotlin", "String", "null", std::nullopt}, {"kotlin", "String?", "null", 2}, {"kotlin", "Long", "Int", 2},
      // A Swift literal may be of a type the program makes literal-expressible; 2.5 is no Int.
      {"swift", "CGFloat", "Int", -1}, {"swift", "inout Light", "Light", 3}, {"swift", "Int", "Double", std::nullopt},
      {"swift", "any JSValue", "NSNull", 1}, {"swift", "EncodedValue", "NSNull", -1}, {"swift", "some View", "Text", 1},
      {"swift", "Float", "Double", 2},
      {"csharp", "Uri", "Int32", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(argument_fit(c.language, c.parameter, c.argument), c.fit) << c.parameter << " " << c.argument;
}

TEST(Overloads, ChooseByCountTypeAndCaller) {
  const std::vector<std::string> signatures = {
      "public virtual void WriteValue(int value)",     "public virtual void WriteValue(long value)",
      "public virtual void WriteValue(string value)",  "public virtual void WriteValue(object value)",
      "public virtual void WriteValue(int? value)",    "public virtual void WriteValue(Uri value)",
      "public void WriteValue(string name, int value)",
  };
  std::vector<OverloadCandidate> candidates;
  for (const std::string& s : signatures) candidates.push_back({"WriteValue", s});
  const auto choose = [&](std::optional<std::uint32_t> arity, std::vector<std::string> types,
                          std::optional<std::size_t> caller = std::nullopt) {
    CallSite site;
    site.callee = "WriteValue";
    site.receiver = "writer";
    site.arity = arity;
    if (!types.empty()) site.argument_types = SparseList<std::string>(std::move(types));
    return choose_overloads("csharp", candidates, site, caller);
  };
  using V = std::vector<std::size_t>;
  EXPECT_EQ(choose(1, {}), (V{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(choose(2, {}), (V{6}));
  EXPECT_EQ(choose(std::nullopt, {}), (V{0, 1, 2, 3, 4, 5, 6}));  // an unknown count decides nothing
  EXPECT_EQ(choose(1, {"Int32"}), (V{0}));                       // the exact type over the conversions
  EXPECT_EQ(choose(1, {"Int64"}), (V{1}));
  EXPECT_EQ(choose(1, {"String"}), (V{2}));
  EXPECT_EQ(choose(1, {"Uri"}), (V{5}));
  EXPECT_EQ(choose(1, {"null"}), (V{2, 4, 5}));                  // what takes null, `object` last
  EXPECT_EQ(choose(1, {"Int32"}, 0), (V{0}));                    // a recursion the types pick stays
  EXPECT_EQ(choose(1, {}, 1), (V{0, 2, 3, 4, 5}));               // a sibling, not itself
  EXPECT_EQ(choose(3, {}), V{});                                 // nothing takes three
}

TEST(Overloads, DefaultsAndVariadicsRankBelowPlainParameters) {
  const std::vector<std::string> signatures = {
      "public JProperty(string name, params object[] content)",
      "public JProperty(string name, object content)",
      "public JProperty(string name, object content, bool quoted = false)",
  };
  std::vector<OverloadCandidate> candidates;
  for (const std::string& s : signatures) candidates.push_back({"JProperty", s});
  CallSite site;
  site.callee = "JProperty";
  site.arity = 2;
  site.argument_types = SparseList<std::string>({"String", "String"});
  EXPECT_EQ(choose_overloads("csharp", candidates, site), (std::vector<std::size_t>{1}));
  // Without the types all three take two arguments, and the one that declares exactly the
  // two parameters passed is taken over the variadic and the defaulted one.
  site.argument_types = SparseList<std::string>();
  EXPECT_EQ(choose_overloads("csharp", candidates, site), (std::vector<std::size_t>{1}));
  // Where the declared parameters differ, the types decide or nothing does.
  const std::vector<OverloadCandidate> different = {{"M", "void M(int a)"}, {"M", "void M(string s, int b = 0)"}};
  site.callee = "M";
  site.arity = 1;
  EXPECT_EQ(choose_overloads("csharp", different, site), (std::vector<std::size_t>{0, 1}));
}

// Swift lists every argument's type, labelled or not, and each fills the parameter its label
// names: a list whose labels the call does not match names another function.
TEST(Overloads, SwiftArgumentsFillTheParametersTheirLabelsName) {
  const std::vector<OverloadCandidate> candidates = {
      {"move", "func move(_ piece: Piece, to square: Square, animated: Bool = true)"},
      {"move", "func move(_ piece: Piece, to square: String)"},
      {"move", "func move(_ piece: Piece, by steps: Int)"},
      {"move", "func move(_ piece: Piece, to square: Square, speed: Double)"},
  };
  const auto choose = [&](std::string labels, std::vector<std::string> types) {
    CallSite site;
    site.callee = "move";
    site.string_hint = SparseText(labels);
    site.argument_types = SparseList<std::string>(std::move(types));
    return choose_overloads("swift", candidates, site);
  };
  using V = std::vector<std::size_t>;
  EXPECT_EQ(choose("(_:to:)", {"", "Square"}), (V{0}));
  EXPECT_EQ(choose("(_:to\":)", {"", "String"}), (V{1}));
  EXPECT_EQ(choose("(_:by:)", {"Piece", "Int"}), (V{2}));
  EXPECT_EQ(choose("(_:to:speed:)", {"", "Square", "Int"}), (V{3}));  // an integer literal as a Double
  EXPECT_EQ(choose("(_:to:)", {"", ""}), (V{0, 1}));                  // no type known: the labels decide
  // One function alone is not called where an argument cannot be of its parameter's type.
  const std::vector<OverloadCandidate> pow = {{"pow", "private func pow(_ base: Int, _ exponent: Int) -> Int"}};
  CallSite site;
  site.callee = "pow";
  site.string_hint = SparseText("(_:_:)");
  site.argument_types = SparseList<std::string>({"", "Double"});
  EXPECT_EQ(choose_overloads("swift", pow, site), V{});
  site.argument_types = SparseList<std::string>({"", "Int"});
  EXPECT_EQ(choose_overloads("swift", pow, site), (V{0}));
  site.argument_types = SparseList<std::string>({"", "Any"});  // not a built-in value: may be a shadowed name's
  EXPECT_EQ(choose_overloads("swift", pow, site), (V{0}));
  const std::vector<OverloadCandidate> kotlin_pow = {{"pow", "fun pow(base: Int, exponent: Int): Int"}};
  EXPECT_EQ(choose_overloads("kotlin", kotlin_pow, site), (V{0}));  // elsewhere one function is left alone
}

}  // namespace
}  // namespace qov
