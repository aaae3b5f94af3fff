// The cross-file index: which callable wins a shared key, which methods count as abstract,
// how Rust trait impls, crates and re-exports are indexed, and the shared path helpers.
#include <gtest/gtest.h>

#include "cross_file_fixture.hpp"
#include "resolve/cross_file_index.hpp"

namespace qov {
namespace {

using namespace xfile_testing;

TEST(CrossFileIndex, SharedKeysAndSitesAlreadyResolved) {
  World w;
  ExtractedCallable dup_a = fn("m.f");
  ExtractedCallable dup_b = fn("m.f");
  dup_b.start_byte = 0;  // the same span as dup_a
  dup_b.end_byte = 100;
  ExtractedCallable prop = fn("m.C.x", Kind::Property);
  prop.signature = "x: int";
  ExtractedCallable g = fn("m.g");
  g.signature = "def g(a)";
  w.add("m.py", "python", {dup_a, dup_b, prop, g});
  w.add("n.py", "python", {fn("m.f")});
  w.build();
  CallEdge e;
  e.src = CallableId{1003};
  e.dst = CallableId{1000};
  e.site_byte = 305;
  w.graph.edges.push_back(e);
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);

  EXPECT_EQ(x.callable_by_qualified_name.at({"python", "m.f"}), CallableId{1004});  // the later one
  EXPECT_EQ(x.callables_by_simple_name.at({"python", "f"}).size(), 3u);
  EXPECT_EQ(x.callable_by_span.at({FileId{100}, 0, 100}), CallableId{1000});      // the first one
  const auto from_g = edges_out_of(x, *w.graph.callables.position(CallableId{1003}));
  EXPECT_TRUE(resolves_site(from_g, 305, "f"));
  EXPECT_TRUE(has_edge_to(from_g, CallableId{1000}, 305));
  EXPECT_FALSE(x.signature_by_callable.contains(CallableId{1002}));  // no parameter list
  EXPECT_EQ(x.signature_by_callable.at(CallableId{1003}), "def g(a)");
  EXPECT_EQ(x.methods_by_owner.at({"python", "C", "x"}).size(), 1u);
  EXPECT_EQ(x.files_by_name.at("m.py").size(), 1u);
}

TEST(CrossFileIndex, EdgesGroupedBySourceInSiteOrder) {
  World w;
  w.add("m.py", "python", {fn("m.a"), fn("m.b"), fn("m.c")});
  w.build();
  const CallableId a{1000}, b{1001}, c{1002}, gone{999};
  // Built in two parts around the edges' arrival, the index groups the edges of the second.
  CrossFileIndex early = index_callables_and_files(w.graph, w.files, 5, false);
  const auto edge = [&](CallableId src, CallableId dst, std::uint32_t byte) {
    CallEdge e;
    e.src = src;
    e.dst = dst;
    e.site_byte = byte;
    w.graph.edges.push_back(e);
  };
  // Out of byte order, two to one site, one into a target and one from a source the graph
  // does not hold, and the sources interleaved.
  edge(c, a, 50);
  edge(a, b, 40);
  edge(c, b, 10);
  edge(c, gone, 30);
  edge(gone, a, 10);
  edge(c, a, 10);
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  const auto group = [&](CallableId id) { return edges_out_of(x, *w.graph.callables.position(id)); };
  const auto summary = [](std::span<const OutgoingEdge> edges) {
    std::string out;
    for (const OutgoingEdge& e : edges) {
      out += std::to_string(e.site_byte) + ">" + std::to_string(e.dst.value) + (e.dst_in_graph ? "" : "?") + " ";
    }
    return out;
  };
  EXPECT_EQ(summary(group(a)), "40>1001 ");
  EXPECT_EQ(summary(group(b)), "");
  EXPECT_EQ(summary(group(c)), "10>1001 10>1000 30>999? 50>1000 ");  // graph order at one byte
  EXPECT_EQ(x.edges_from.size(), 5u);                                   // the unknown source left out
  EXPECT_TRUE(edges_out_of(x, 3).empty());
  EXPECT_TRUE(edges_out_of(x, 1000).empty());
  index_graph_edges(w.graph, early);
  EXPECT_EQ(early.edges_from_at, x.edges_from_at);
  EXPECT_EQ(summary(edges_out_of(early, *w.graph.callables.position(c))), summary(group(c)));

  const struct {
    CallableId src;
    std::uint32_t byte;
    std::string_view name;
    CallableId dst;
    bool resolved;
    bool edge;
  } cases[] = {
      {c, 10, "a", a, true, true},     {c, 10, "b", b, true, true},   {c, 50, "a", a, true, true},
      {c, 50, "b", b, false, false},   {c, 20, "a", a, false, false}, {c, 30, "", gone, false, true},
      {a, 40, "b", b, true, true},     {a, 10, "a", a, false, false}, {b, 40, "b", b, false, false},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(resolves_site(group(t.src), t.byte, t.name), t.resolved) << t.src.value << "@" << t.byte << " " << t.name;
    EXPECT_EQ(has_edge_to(group(t.src), t.dst, t.byte), t.edge) << t.src.value << "@" << t.byte << " " << t.dst.value;
  }
}

TEST(CrossFileIndex, AbstractMethodsAndBases) {
  World w;
  ExtractedCallable run = method("m.Shape.area");
  run.implemented_traits = {"abc.ABC"};
  ExtractedCallable helper = method("m.Shape.helper");  // same class, no bases of its own copied
  ExtractedCallable marked = method("m.Other.go");
  marked.attributes = {"@abstractmethod"};
  ExtractedCallable square = method("m.Square.area");
  square.implemented_traits = {"pkg.Shape[int]", "Shape", "ns::Mixin<T>"};
  FileExtraction& f = w.add("m.py", "python", {run, helper, marked, square, method("m.Plain.go")});
  f.class_bases.push_back({"m.Empty", {}, 1});
  f.class_bases.push_back({"m.Square", {"m.Base"}, 1});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);

  EXPECT_TRUE(x.abstract_methods.contains(w.id("m.Shape.area")));
  EXPECT_TRUE(x.abstract_methods.contains(w.id("m.Shape.helper")));
  EXPECT_TRUE(x.abstract_methods.contains(w.id("m.Other.go")));
  EXPECT_FALSE(x.abstract_methods.contains(w.id("m.Square.area")));
  EXPECT_FALSE(x.abstract_methods.contains(w.id("m.Plain.go")));
  // Base lists first, then the bases copied onto methods; each name once.
  EXPECT_EQ(x.bases_by_type.at({"python", "Square"}), (std::vector<std::string_view>{"Base", "Shape", "Mixin"}));
  EXPECT_TRUE(x.bases_by_type.at({"python", "Empty"}).empty());  // made even without bases
  EXPECT_TRUE(x.method_owner_types.contains({"python", "Plain"}));
}

TEST(CrossFileIndex, MethodsOfOneQualifierWithOtherBases) {
  // A class defined twice in a file (under two conditions, say): the methods that follow
  // with other bases still add theirs.
  World w;
  ExtractedCallable f = method("m.A.f");
  f.implemented_traits = {"X"};
  ExtractedCallable g = method("m.A.g");
  g.implemented_traits = {"X"};
  ExtractedCallable h = method("m.A.h");
  h.implemented_traits = {"Y", "abc.ABC"};
  w.add("m.py", "python", {f, g, h});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  EXPECT_EQ(x.bases_by_type.at({"python", "A"}), (std::vector<std::string_view>{"X", "Y", "ABC"}));
  EXPECT_TRUE(x.abstract_methods.contains(w.id("m.A.f")));
}

TEST(CrossFileIndex, BasesAndAbstractTypesMergedAcrossFiles) {
  // Files are read apart and merged in file order: a type's names stay in the order first
  // met over all files, each once, and a class made abstract in one file is so in all.
  World w;
  ExtractedCallable area = method("m.Square.area");
  area.implemented_traits = {"Shape", "Base"};
  FileExtraction& first = w.add("m.py", "python", {area, method("m.Proto.plain")});
  first.class_bases.push_back({"m.Square", {"m.Base"}, 1});
  ExtractedCallable more = method("n.Square.more");
  more.implemented_traits = {"Extra", "Shape"};
  ExtractedCallable proto = method("n.Proto.spec");
  proto.implemented_traits = {"typing.Protocol"};
  FileExtraction& second = w.add("n.py", "python", {more, proto});
  second.class_bases.push_back({"n.Square", {"Base", "Extra", "Last"}, 1});
  second.class_bases.push_back({"n.Late", {"Base"}, 2});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);

  EXPECT_EQ(x.bases_by_type.at({"python", "Square"}),
            (std::vector<std::string_view>{"Base", "Shape", "Extra", "Last"}));
  EXPECT_EQ(x.bases_by_type.at({"python", "Late"}), (std::vector<std::string_view>{"Base"}));
  EXPECT_LT(x.bases_by_type.index_of(TextPairView{"python", "Square"}),
            x.bases_by_type.index_of(TextPairView{"python", "Late"}));
  EXPECT_TRUE(x.abstract_methods.contains(w.id("m.Proto.plain")));  // its class is a Protocol in n.py
  EXPECT_TRUE(x.abstract_methods.contains(w.id("n.Proto.spec")));
  EXPECT_FALSE(x.abstract_methods.contains(w.id("n.Square.more")));
}

TEST(CrossFileIndex, RustTraitImplsForStandardTypesAndCrates) {
  World w;
  w.add("a.rs", "rust",
        {fn("mycrate::impls::<String as Display>::fmt"), fn("mycrate::m::<String as fmt::Display>::fmt"),
         fn("mycrate::<Order as Display>::fmt"), fn("other::Vec::push")});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  // Implemented for String: only by its self type, unless the trait path holds "::".
  EXPECT_EQ(w.names(x.methods_by_owner.at({"rust", "String", "fmt"})),
            "mycrate::m::<String as fmt::Display>::fmt");
  EXPECT_EQ(x.methods_by_self_type.at({"rust", "String", "fmt"}).size(), 2u);
  EXPECT_EQ(x.methods_by_owner.at({"rust", "Order", "fmt"}).size(), 1u);
  EXPECT_TRUE(x.rust_crates.contains("mycrate"));
  EXPECT_TRUE(x.rust_crates.contains("other"));
  EXPECT_TRUE(x.rust_method_types.contains("Vec"));
  EXPECT_FALSE(x.rust_method_types.contains("Display"));

  // An inherent method on a type named String brings the trait impl back under its owner.
  World v;
  v.add("a.rs", "rust", {fn("mycrate::impls::<String as Display>::fmt"), fn("mycrate::String::fmt")});
  v.build();
  const CrossFileIndex y = new_cross_file_index(v.graph, v.files, 5, false);
  EXPECT_EQ(y.methods_by_owner.at({"rust", "String", "fmt"}).size(), 2u);
}

TEST(CrossFileIndex, RustReexports) {
  World w;
  w.add("lib.rs", "rust", {fn("app::a::b::f")}, {},
        {import("crate-root", "app"), import("pub-use", " crate::a::B ", "C"), import("pub-use", "crate::a::B"),
         import("pub-use", "super::x::Y")});
  w.add("empty.rs", "rust", {}, {}, {import("pub-use", "self::g")});
  w.build();
  const CrossFileIndex x = new_cross_file_index(w.graph, w.files, 5, false);
  EXPECT_EQ(x.rust_reexports.at({"rust", "app::C"}), "app::a::B");
  EXPECT_EQ(x.rust_reexports.at({"rust", "app::B"}), "app::a::B");
  EXPECT_EQ(x.rust_reexports.at({"rust", "app::Y"}), "app::a::x::Y");
  // No callables and no crate root: "crate" is both the crate and the module.
  EXPECT_EQ(x.rust_reexports.at({"rust", "crate::g"}), "crate::g");
}

TEST(CrossFileIndex, RustUsePaths) {
  struct Case {
    std::string_view path;
    std::string_view want;
  };
  for (const Case& c : {Case{"super::x::Y", "app::a::x::Y"}, Case{"super::super::Y", "app::Y"},
                        Case{"self::inner::f", "app::a::b::inner::f"}, Case{"crate::util::g", "app::util::g"},
                        Case{"other::Thing", "other::Thing"}, Case{"self", "app::a::b"}, Case{"crate", "app"},
                        Case{"super", "app::a"}, Case{"super::super::super::super::z", "z"}, Case{"", ""}}) {
    EXPECT_EQ(resolve_rust_use_path(c.path, "app", "app::a::b"), c.want) << c.path;
  }
  EXPECT_EQ(resolve_rust_use_path("self::f", "app", ""), "f");
}

TEST(CrossFileIndex, ModulePathOfARustFile) {
  EXPECT_EQ(common_module_path({}, "app"), "app");
  const std::vector<ExtractedCallable> methods = {fn("app::m::Stack::push"), fn("app::m::Stack::pop")};
  EXPECT_EQ(common_module_path(methods, "app"), "app::m::Stack");  // ends in the type's name
  const std::vector<ExtractedCallable> mixed = {fn("app::m::f"), fn("app::n::g")};
  EXPECT_EQ(common_module_path(mixed, "app"), "app");
  const std::vector<ExtractedCallable> bare = {fn("f"), fn("app::g")};
  EXPECT_EQ(common_module_path(bare, "app"), "app");  // an empty common prefix
}

TEST(CrossFileIndex, BaseNamesAndPathKeys) {
  std::vector<std::string_view> names;
  for (std::string_view base : {"pkg.Base[T]", "ns::Base<T>", "Base", " \\Ns\\Other ", "[x]", "a.B"}) {
    push_base_name(names, base);
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"Base", "Other", "B"}));
  EXPECT_EQ(path_key("src//a/./b.c"), path_key("src/a/b.c"));
  EXPECT_NE(path_key("src/../a.c"), path_key("a.c"));  // keys are lexical, ".." stays
  EXPECT_NE(path_key("/a.c"), path_key("a.c"));
}

}  // namespace
}  // namespace qov
