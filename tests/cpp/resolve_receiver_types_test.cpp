// Per-file receiver propagation: the cascade of inference steps per language, the C++
// member chains and rewrite records, return-type naming and the file's type names.
#include <gtest/gtest.h>

#include <algorithm>

#include "resolve/receiver_types.hpp"
#include "resolve/return_naming.hpp"
#include "resolve/scopes.hpp"
#include "resolve_fixture.hpp"

namespace qov {
namespace {

using namespace resolve_testing;

TypeBinding binding(std::string name, std::string type, std::uint32_t position) {
  return {std::move(name), std::move(type), position};
}

// Runs the propagation over `files` as the driver does and returns the receivers of the
// first file's call sites.
std::vector<std::string> receivers_after(std::vector<FileExtraction>& files) {
  const TypeHintTables tables = build_type_hint_tables(files);
  for (FileExtraction& f : files) resolve_type_hints_in_file(f, tables);
  std::vector<std::string> out;
  for (const CallSite& s : files.front().calls) out.push_back(s.receiver);
  return out;
}

std::vector<std::string> receivers_after(FileExtraction x) {
  std::vector<FileExtraction> files = {std::move(x)};
  return receivers_after(files);
}

TEST(ReceiverTypes, PythonSelfAttributesParametersAndBindings) {
  FileExtraction x = file(
      "python",
      {callable("A.run", 0, 100, Kind::InherentMethod), callable("B.go", 100, 200, Kind::InherentMethod),
       callable("store", 200, 400, Kind::FreeFunction, "def store(repo: Repo, count: int)"),
       callable("store.inner", 300, 350)},
      {call("save", "self.repo", 50), call("save", "self.repo", 150), call("save", "repo", 250),
       call("save", "repo", 320), call("get", "x", 30), call("get", "x", 395), call("load", "Config", 60),
       call("load", "config", 70), call("f", "", 80), call("f", "self", 90), call("f", "cls", 95),
       call("f", std::string(kValueRefMarker), 99), call("f", "a.b", 5), call("get", "x", 150),
       call("get", "x", 10)});
  // A local binding of the parameter's name: the parameter wins where it is in scope. A
  // function's binding holds in that function from where it is made: not in B.go, nor before
  // it in A.run.
  x.type_bindings = {binding("self.repo", "Repo", 0), binding("x", "A", 20), binding("x", "B", 390),
                     binding("repo", "Other", 500)};
  x.callables.push_back(callable("Config.load", 400, 450, Kind::StaticMethod));
  EXPECT_EQ(receivers_after(std::move(x)),
            (std::vector<std::string>{"Repo", "self.repo", "Repo", "Other", "A", "B", "Config", "Config", "", "self",
                                      "cls", std::string(kValueRefMarker), "a.b", "x", "x"}));
}

TEST(ReceiverTypes, CppDeclarationsByPositionAndMemberChains) {
  FileExtraction x = file(
      "cpp",
      {callable("Car::drive", 100, 300, Kind::InherentMethod, "void Car::drive(Wheel& w)"), callable("other", 300, 400),
       callable("free", 400, 500)},
      {call("start", "this->engine", 150), call("spin", "w", 160), call("spin", "w.hub", 170),
       call("run", "local", 180), call("run", "late", 190), call("run", "global", 200), call("run", "elsewhere", 460),
       call("next", "ptr->next", 220), call("open", "handle", 230), call("open", "DEV", 240),
       call("run", "this.engine", 450), call("run", "self.x", 260)});
  x.type_bindings = {binding("global", "Global", 10), binding("local", "Local", 120), binding("late", "Late", 195),
                     binding("elsewhere", "Elsewhere", 350), binding("handle", "Handle", 20),
                     binding("global", "Shadow", 320)};
  x.field_types = {{"Car", "engine", "Engine"}, {"Wheel", "hub", "Hub"}, {"Board", "dev", "Device"}};
  x.macro_aliases = {{"DEV", "Board::dev"}};
  x.type_aliases = {{"Handle", "Connection"}};
  std::vector<FileExtraction> files = {std::move(x)};
  EXPECT_EQ(receivers_after(files),
            (std::vector<std::string>{"Engine", "Wheel", "Hub", "Local", "late", "Global", "elsewhere", "ptr->next",
                                      "Connection", "Device", "this.engine", "self.x"}));
  std::vector<std::string> rewrites;
  for (const ReceiverRewrite& r : files.front().hinted_calls) {
    rewrites.push_back(r.callee + "@" + std::to_string(r.byte) + "=" + r.receiver);
  }
  EXPECT_EQ(rewrites, (std::vector<std::string>{"start@150=this->engine", "spin@160=w", "spin@170=w.hub",
                                                "run@180=local", "run@200=global", "open@230=handle",
                                                "open@240=DEV"}));
}

TEST(ReceiverTypes, CppResultAlreadyWrittenMakesNoRewrite) {
  FileExtraction x = file("cpp", {callable("f", 0, 100)}, {call("go", "Conn", 50)});
  x.type_aliases = {{"Conn", "Connection"}};
  std::vector<FileExtraction> files = {std::move(x)};
  // Conn is capitalised but a C-family alias: the alias step runs before that check.
  EXPECT_EQ(receivers_after(files), std::vector<std::string>{"Connection"});
  EXPECT_EQ(files.front().hinted_calls.size(), 1u);

  FileExtraction y = file("cpp", {callable("f", 0, 100)}, {call("go", "Conn", 50)});
  y.macro_aliases = {{"Conn", "Owner::conn"}};
  y.field_types = {{"Owner", "conn", "Conn"}};
  std::vector<FileExtraction> same = {std::move(y)};
  EXPECT_EQ(receivers_after(same), std::vector<std::string>{"Conn"});
  EXPECT_TRUE(same.front().hinted_calls.empty());
}

TEST(ReceiverTypes, CFilesUseNamesNotPositionsAndKeepNoRewrites) {
  FileExtraction x = file("c", {callable("f", 0, 100)}, {call("go", "dev", 50), call("go", "self.port", 60),
                                                         call("go", "BOARD", 70), call("go", "a->b", 80)});
  x.type_bindings = {binding("dev", "Device", 90), binding("self.port", "Port", 0)};
  x.macro_aliases = {{"BOARD", "Board::instance"}};
  x.field_types = {{"Board", "instance", "Board"}};
  std::vector<FileExtraction> files = {std::move(x)};
  EXPECT_EQ(receivers_after(files), (std::vector<std::string>{"Device", "Port", "Board", "a->b"}));
  EXPECT_TRUE(files.front().hinted_calls.empty());
}

TEST(ReceiverTypes, PropagationKeepsTheEnclosingCallableOfEverySite) {
  // Sites out of source order; the later passes read what the propagation kept, and find
  // the answers again for a record whose list no longer has one entry per site.
  std::vector<FileExtraction> files = {file("python", {callable("a", 0, 100), callable("b", 10, 50)},
                                            {call("f", "", 5), call("f", "x", 20), call("f", "", 120),
                                             call("f", "", 30), call("f", "", 99)})};
  receivers_after(files);
  FileExtraction& x = files.front();
  const std::vector<std::optional<std::uint32_t>> want = {0u, 1u, std::nullopt, 1u, 0u};
  EXPECT_EQ(x.call_enclosing, want);
  std::vector<std::optional<std::uint32_t>> found;
  const auto kept = site_enclosing_callables(x, found);
  EXPECT_EQ(kept.data(), x.call_enclosing.data());
  EXPECT_TRUE(found.empty());
  x.calls.push_back(call("f", "", 40));
  const auto again = site_enclosing_callables(x, found);
  EXPECT_EQ(std::vector<std::optional<std::uint32_t>>(again.begin(), again.end()),
            (std::vector<std::optional<std::uint32_t>>{0u, 1u, std::nullopt, 1u, 0u, 1u}));
}

// A TypeScript class of n methods, each holding an arrow function with a typed parameter
// and, inside it, a call on `this` and one on the parameter.
FileExtraction typescript_class(std::uint32_t n) {
  FileExtraction x = file("typescript", {}, {});
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t at = 100 * i;
    x.callables.push_back(callable("C.m" + std::to_string(i), at, at + 90, Kind::InherentMethod, "m(): void"));
    x.callables.push_back(callable("C.m" + std::to_string(i) + ".cb", at + 10, at + 80, Kind::FreeFunction,
                                   "const cb = (p: Thing) => {"));
    x.calls.push_back(call("helper", "this", at + 20));
    x.calls.push_back(call("go", "p", at + 30));
  }
  return x;
}

TEST(ReceiverTypes, JavaScriptReceiversReadTheFilesCallablesOnce) {
  // `this` inside an arrow is the method's class; a closure's parameter keeps its declared
  // type. Typing a file twice the size reads its callables about twice as often, not four
  // times: the class and the parameters around a site come from one pass over the file.
  std::uint64_t read[2] = {0, 0};
  for (const std::uint32_t n : {200u, 400u}) {
    std::vector<FileExtraction> files = {typescript_class(n)};
    const TypeHintTables tables = build_type_hint_tables(files);
    resolve_type_hints_in_file(files.front(), tables, read[n / 400]);
    for (std::size_t i = 0; i < files.front().calls.size(); ++i) {
      EXPECT_EQ(files.front().calls[i].receiver, i % 2 == 0 ? "C" : "Thing") << i;
    }
  }
  EXPECT_GT(read[0], 0u);
  EXPECT_LE(read[1], read[0] * 22 / 10) << read[0] << " then " << read[1];
}

TEST(CallableNesting, ScopesAsTheScanFindsThem) {
  // Nested, side by side, sharing a span (the earliest of equal spans is the scope), and
  // spans that do not nest (answered by the scan).
  const std::vector<std::vector<ExtractedCallable>> layouts = {
      {callable("a", 0, 100), callable("b", 10, 50), callable("c", 20, 30), callable("d", 50, 90),
       callable("e", 60, 70), callable("f", 200, 300)},
      {callable("a", 0, 100), callable("b", 10, 50), callable("b2", 10, 50), callable("c", 20, 30),
       callable("a2", 0, 100), callable("d", 0, 40)},
      {callable("a", 0, 100), callable("b", 50, 150), callable("c", 60, 70), callable("d", 120, 130)},
      {callable("a", 10, 10), callable("b", 0, 20), callable("c", 10, 15)},
  };
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    const std::vector<ExtractedCallable>& callables = layouts[l];
    const CallableNesting nesting(callables);
    for (std::uint32_t i = 0; i < callables.size(); ++i) {
      EXPECT_EQ(nesting.scope_of(i), candidate_scope(callables, i)) << "layout " << l << " callable " << i;
    }
  }
}

TEST(ReceiverTypes, ScopedBindingType) {
  FileExtraction x = file("cpp", {callable("f", 100, 200), callable("g", 200, 300)}, {});
  x.type_bindings = {binding("v", "Global1", 10), binding("v", "Global2", 50), binding("v", "InF", 150),
                     binding("v", "InF2", 150), binding("v", "InG", 250), binding("w", "Late", 400)};
  const std::tuple<std::uint32_t, const char*, const char*> cases[] = {
      {120, "v", "Global2"}, {160, "v", "InF2"}, {260, "v", "InG"}, {60, "v", "Global2"},
      {5, "v", nullptr},     {500, "w", "Late"}, {150, "x", nullptr}};
  for (const auto& [byte, name, want] : cases) {
    const auto got = scoped_binding_type(x, byte, name);
    EXPECT_EQ(got, want ? std::optional<std::string_view>(want) : std::nullopt) << byte << name;
  }
}

FileExtraction with_returns(std::vector<ExtractedCallable> callables, std::vector<CallSite> calls) {
  return file("rust", std::move(callables), std::move(calls));
}

TEST(ReturnNaming, ReceiversNamedAfterWhatTheFileCalled) {
  const std::vector<ExtractedCallable> defs = {
      callable("main", 0, 1000), callable("connect", 1000, 1100, Kind::FreeFunction, "fn connect() -> Conn"),
      callable("load_user", 1100, 1200, Kind::FreeFunction, "fn load_user() -> User"),
      callable("get_conn", 1200, 1300, Kind::FreeFunction, "fn get_conn() -> Conn"),
      callable("make_conn", 1300, 1400, Kind::FreeFunction, "fn make_conn() -> CONN")};
  const std::tuple<const char*, std::vector<CallSite>, const char*> cases[] = {
      {"called before", {call("connect", "", 100), call("send", "conn", 120)}, "Conn"},
      {"called only after", {call("send", "conn", 120), call("connect", "", 130)}, "conn"},
      {"called only with a receiver", {call("connect", "pool", 100), call("send", "conn", 120)}, "conn"},
      {"plural receiver", {call("load_user", "", 100), call("add", "users", 120)}, "User"},
      {"bucket in name order", {call("make_conn", "", 90), call("get_conn", "", 100), call("send", "conn", 120)},
       "Conn"},
      {"only the later name", {call("make_conn", "", 90), call("send", "conn", 120)}, "CONN"},
  };
  for (const auto& [title, calls, want] : cases) {
    std::vector<FileExtraction> files = {with_returns(defs, calls)};
    const auto got = receivers_after(files);
    const auto named = std::find_if(calls.begin(), calls.end(), [](const CallSite& s) { return s.byte == 120; });
    EXPECT_EQ(got[named - calls.begin()], want) << title;
  }
}

TEST(ReturnNaming, IndexAfterEightTestsAnswersLikeScanning) {
  // Twelve candidates in the bucket "item", none called; then one called: the scan covers
  // the first eight tests and the index the rest, with the same answers.
  SignatureReturnTypes returns;
  for (int i = 0; i < 12; ++i) returns.emplace("make_" + std::to_string(10 + i), "Item");
  const ReturnTypeIndex index = index_by_name_sorted(returns);
  std::vector<CallSite> sites = {call("make_21", "", 500), call("make_20", "", 50)};
  ReturnTypeNaming naming(sites, index);
  EXPECT_EQ(naming.type_for("item", 100), "Item");  // make_20 is the 11th candidate tested
  EXPECT_TRUE(naming.built_index());
  EXPECT_EQ(naming.type_for("item", 40), std::nullopt);
  EXPECT_EQ(naming.type_for("items", 600), "Item");

  ReturnTypeNaming few(sites, index);
  EXPECT_EQ(few.type_for("nothing", 100), std::nullopt);
  EXPECT_FALSE(few.built_index());
  EXPECT_EQ(ReturnTypeNaming(sites, index_by_name_sorted({})).type_for("item", 600), std::nullopt);
}

TEST(ReturnNaming, RepeatedReceiversAnswerByTheSiteByte) {
  // In each bucket the candidate first in name order is called after the other one, so the
  // answer for one receiver changes with the byte it is asked at. The table runs three
  // times over one naming: the later rounds are answered from the index, per receiver.
  SignatureReturnTypes returns;
  returns.emplace("open_a", "Conn");
  returns.emplace("open_b", "CONN");
  returns.emplace("all_users", "Users");
  returns.emplace("one_user", "User");
  const ReturnTypeIndex index = index_by_name_sorted(returns);
  const std::vector<CallSite> sites = {call("open_a", "", 300), call("open_b", "", 100), call("open_a", "", 350),
                                       call("all_users", "", 300), call("one_user", "", 100),
                                       call("open_b", "pool", 20)};
  const std::tuple<const char*, std::uint32_t, const char*> cases[] = {
      {"conn", 50, nullptr},    {"conn", 200, "CONN"},   {"conn", 400, "Conn"},  {"Conn", 250, "CONN"},
      {"users", 50, nullptr},   {"users", 200, "User"},  {"users", 400, "Users"}, {"user", 400, "User"},
      {"conn", 100, nullptr},   {"conn", 301, "Conn"},   {"other", 400, nullptr},
  };
  ReturnTypeNaming naming(sites, index);
  for (int round = 0; round < 3; ++round) {
    for (const auto& [receiver, byte, want] : cases) {
      const auto got = naming.type_for(receiver, byte);
      EXPECT_EQ(got, want ? std::optional<std::string>(want) : std::nullopt) << round << " " << receiver << "@" << byte;
    }
  }
  EXPECT_TRUE(naming.built_index());
}

TEST(ReturnNaming, MinValueNameIndex) {
  const std::vector<CallSite> sites = {call("f", "", 50), call("f", "", 20), call("g", "x", 5), call("f", "y", 1)};
  const auto index = min_value_name_index(sites);
  EXPECT_EQ(index.size(), 1u);
  EXPECT_EQ(index.at("f"), 20u);
}

TEST(FileTypeNames, LowerFormsOfTheFilesTypeNames) {
  const FileTypeNames names = file_type_names(std::vector<ExtractedCallable>{
      callable("Shop::Cart::add", 0, 1), callable("Shop.cart_view", 1, 2), callable("FooBar.x", 2, 3),
      callable("Foobar.y", 3, 4), callable("\xc3\x89tat.z", 4, 5)});
  const std::pair<const char*, const char*> cases[] = {
      {"shop", "Shop"},     {"cart", "Cart"}, {"shopCart", "-"},               {"fooBar", "FooBar"},
      {"foobar", "Foobar"}, {"Cart", "-"},    {"\xc3\xa9tat", "\xc3\x89tat"}, {"cart_view", "-"}};
  for (const auto& [key, want] : cases) EXPECT_EQ(entry_or_dash(names, key), want) << key;
}

}  // namespace
}  // namespace qov
