// Qualified lookup (re-export chains, the C family), Rust candidate visibility, external
// crate paths, path anchors, and the walk through base classes.
#include <gtest/gtest.h>

#include "cross_file_fixture.hpp"
#include "resolve/cross_file_index.hpp"
#include "resolve/qualified_lookup.hpp"
#include "resolve/via_bases.hpp"

namespace qov {
namespace {

using namespace xfile_testing;

TEST(QualifiedLookup, ReexportChainsAndTheCFamily) {
  World w;
  w.add("lib.rs", "rust", {fn("app::deep::f")}, {},
        {import("crate-root", "app"), import("pub-use", "crate::b", "a"), import("pub-use", "crate::deep::f", "b"),
         import("pub-use", "crate::loop_b", "loop_a"), import("pub-use", "crate::loop_a", "loop_b")});
  w.add("a.cpp", "cpp", {fn("only_cpp"), fn("both")});
  w.add("a.c", "c", {fn("both")});
  w.add("a.m", "objc", {});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  auto name = [&](std::string_view language, std::string_view n) {
    const auto id = lookup_qualified_name(x, language, n);
    return id ? w.name(*id) : std::string("-");
  };
  EXPECT_EQ(name("rust", "app::deep::f"), "app::deep::f");
  EXPECT_EQ(name("rust", "app::b"), "app::deep::f");  // one re-export
  EXPECT_EQ(name("rust", "app::a"), "app::deep::f");  // two
  EXPECT_EQ(name("rust", "app::loop_a"), "-");        // a cycle ends after eight links
  EXPECT_EQ(name("python", "app::b"), "-");           // re-exports are Rust keys
  EXPECT_EQ(name("c", "only_cpp"), "only_cpp");       // found in another C-family language
  EXPECT_EQ(*lookup_qualified_name(x, "objc", "both"), w.graph.callables.at_position(3).first);  // c before cpp
  EXPECT_EQ(*lookup_qualified_name(x, "cpp", "both"), w.graph.callables.at_position(2).first);   // its own first
  EXPECT_EQ(name("go", "only_cpp"), "-");
}

TEST(QualifiedLookup, TheEighthLinkEndsTheChain) {
  // a0 -> a1 -> ... -> a7 -> target: seven targets are looked up, a7's is not.
  for (int links : {7, 8}) {
    World w;
    std::vector<ImportFact> facts{import("crate-root", "app")};
    for (int i = 0; i < links; ++i) {
      const std::string next = i + 1 == links ? "crate::t::f" : "crate::a" + std::to_string(i + 1);
      facts.push_back(import("pub-use", next, "a" + std::to_string(i)));
    }
    w.add("lib.rs", "rust", {fn("app::t::f")}, {}, facts);
    w.build();
    const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
    EXPECT_EQ(lookup_qualified_name(x, "rust", "app::a0").has_value(), links == 7) << links;
  }
}

TEST(CandidateVisibility, TestModulesAndPrivateItems) {
  World w;
  ExtractedCallable setup = fn("a::tests::setup");
  ExtractedCallable hidden = fn("a::m::f");
  hidden.vis = Visibility::Private;
  ExtractedCallable bare = fn("f_bare");
  bare.vis = Visibility::Private;
  ExtractedCallable impl = fn("a::<a::S as T>::tests::f");
  ExtractedCallable macro = fn("a::tests::mac");
  macro.attributes = {"macro"};
  w.add("lib.rs", "rust", {setup, hidden, bare, impl, macro});
  w.add("other.rs", "rust");
  w.build();
  const FileId other{101};
  ImportedNames none;
  ImportedNames glob;
  glob["*"].push_back("crate::tests::*");
  auto visible = [&](std::string_view candidate, std::optional<std::string_view> from, const ImportedNames& names,
                     FileId file = FileId{101}) { return candidate_visible(w.graph, w.id(candidate), file, from, names); };
  EXPECT_TRUE(visible("a::tests::setup", "a::tests::case", none));
  EXPECT_TRUE(visible("a::tests::setup", "a::main", glob));  // crate::tests::* stands for a::tests::*
  EXPECT_FALSE(visible("a::tests::setup", "b::main", none));
  EXPECT_FALSE(visible("a::tests::setup", "b::main", glob));  // there crate is b
  EXPECT_TRUE(visible("a::m::f", "a::m::g", none));
  EXPECT_TRUE(visible("a::m::f", "a::m::inner::g", none));
  EXPECT_FALSE(visible("a::m::f", "a::other::g", none));
  EXPECT_FALSE(visible("a::m::f", "a::mx::g", none));  // a prefix, but not the module
  EXPECT_FALSE(visible("a::m::f", std::nullopt, none));
  EXPECT_TRUE(visible("a::m::f", "b::x", none, FileId{100}));  // its own file
  EXPECT_TRUE(visible("f_bare", "b::x", none));
  EXPECT_TRUE(visible("a::<a::S as T>::tests::f", "b::x", none));
  EXPECT_TRUE(visible("a::tests::mac", "b::x", none));
  EXPECT_TRUE(candidate_visible(w.graph, CallableId{9}, other, "b::x", none));  // not in the graph
}

TEST(CandidateVisibility, ExternalCratePathsAndAnchors) {
  NameViewSet crates{"mycrate", "std"};
  NameViewSet types{"Widget"};
  ImportedNames names;
  names["w"].push_back("mycrate::w");
  names["e"].push_back("serde::e");
  names["empty"];
  TextIndex<std::string> aliases;
  aliases["x"] = "mycrate::x";
  for (std::string_view s : {"std", "core", "alloc", "serde", "e", "Vec<T>"}) {
    EXPECT_TRUE(is_external_crate_path(s, crates, types, names, aliases)) << s;
  }
  for (std::string_view s : {"mycrate", "x", "w", "Widget", "Widget<T>"}) {
    EXPECT_FALSE(is_external_crate_path(s, crates, types, names, aliases)) << s;
  }
  EXPECT_TRUE(is_external_crate_path("empty", crates, types, names, aliases));

  EXPECT_EQ(rust_path_anchor("self", "c::m::f"), "c::m");
  EXPECT_EQ(rust_path_anchor("super", "c::m::f"), "c");
  EXPECT_EQ(rust_path_anchor("crate", "c::m::f"), "c");
  EXPECT_EQ(rust_path_anchor("super", "c::f"), std::nullopt);
  EXPECT_EQ(rust_path_anchor("self", "f"), std::nullopt);
  EXPECT_EQ(rust_path_anchor("crate", "f"), "f");
  EXPECT_EQ(rust_path_anchor("other", "c::m::f"), std::nullopt);
}

TEST(ViaBases, NearestBaseInBreadthFirstOrder) {
  World w;
  // Start <- (A, B); A <- C; B defines m; C defines m; D <- E <- ... a chain of eight.
  FileExtraction& f = w.add("m.py", "python",
                            {method("m.A.other"), method("m.B.m"), method("m.B.m2"), method("m.C.m"),
                             method("m.Start.m"), method("m.Far.m"), method("m.X.m")});
  f.class_bases = {{"m.Start", {"A", "B"}, 1}, {"m.A", {"C"}, 1}, {"m.Two", {"A", "X"}, 1},
                   {"m.Cyc1", {"Cyc2"}, 1}, {"m.Cyc2", {"Cyc1"}, 1}};
  for (int i = 0; i < 7; ++i) f.class_bases.push_back({"m.L" + std::to_string(i), {"L" + std::to_string(i + 1)}, 1});
  f.class_bases.push_back({"m.L7", {"Far"}, 1});
  f.class_bases.push_back({"m.K", {"L0"}, 1});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  auto walk = [&](std::string_view type, std::string_view method_name) {
    return w.names(xfile_via_bases("python", type, method_name, x.methods_by_owner, x.bases_by_type));
  };
  EXPECT_EQ(walk("Start", "m"), "m.B.m");    // B at distance 1 beats C at distance 2
  EXPECT_EQ(walk("Two", "m"), "m.X.m");      // X at distance 1 beats C at 2, though A comes first
  EXPECT_EQ(walk("A", "m"), "m.C.m");
  EXPECT_EQ(walk("Start", "other"), "m.A.other");
  EXPECT_EQ(walk("B", "m"), "-");            // the start type itself is not searched
  EXPECT_EQ(walk("Cyc1", "m"), "-");
  EXPECT_EQ(walk("L1", "m"), "m.Far.m");     // seven steps up
  EXPECT_EQ(walk("L0", "m"), "-");           // eight
  EXPECT_EQ(walk("Nothing", "m"), "-");
  EXPECT_EQ(walk("Start", "m2"), "m.B.m2");
}

TEST(ViaBases, WideBaseListsAndCyclesAmongThem) {
  // Forty bases, each of which lists all the others: the walk meets far more types than a
  // short list holds, sees each once, and still takes the nearest definition in order.
  World w;
  FileExtraction& f = w.add("m.py", "python", {method("m.B31.m"), method("m.Deep.m"), method("m.B7.m"), method("m.Deep.d")});
  std::vector<std::string> bases;
  for (int i = 0; i < 40; ++i) bases.push_back("B" + std::to_string(i));
  f.class_bases.push_back({"m.Wide", bases, 1});
  f.class_bases.push_back({"m.Other", std::vector<std::string>(bases.rbegin(), bases.rend()), 1});
  for (int i = 0; i < 40; ++i) f.class_bases.push_back({"m.B" + std::to_string(i), bases, 1});
  f.class_bases.push_back({"m.B39", {"Deep"}, 1});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  auto walk = [&](std::string_view type, std::string_view method_name) {
    return w.names(xfile_via_bases("python", type, method_name, x.methods_by_owner, x.bases_by_type));
  };
  EXPECT_EQ(walk("Wide", "m"), "m.B7.m");    // first in list order at distance 1
  EXPECT_EQ(walk("Other", "m"), "m.B31.m");  // the same level read the other way
  EXPECT_EQ(walk("B7", "m"), "m.B31.m");     // the start type is not searched, even met again
  EXPECT_EQ(walk("Wide", "d"), "m.Deep.d");  // behind all forty, at distance 2
  EXPECT_EQ(walk("Wide", "absent"), "-");    // every type once: the walk ends
  EXPECT_EQ(walk("Wide", "m2"), "-");
}

}  // namespace
}  // namespace qov
