// C++ virtual-method linking over hand-made programs: overrides reached through a base
// call, member-pointer calls, the walk limits and cycles, and what is never expanded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cross_file_fixture.hpp"
#include "resolve/cross_file.hpp"
#include "resolve/cross_file_index.hpp"

namespace qov {
namespace {

using namespace xfile_testing;

ExtractedCallable cls_method(std::string qualified, std::vector<std::string> bases, bool is_virtual) {
  ExtractedCallable c = method(std::move(qualified));
  c.implemented_traits = std::move(bases);
  if (is_virtual) c.attributes = {"virtual"};
  return c;
}

CallEdge direct(const World& w, std::string_view from, std::string_view to, std::uint32_t byte) {
  CallEdge e;
  e.src = w.id(from);
  e.dst = w.id(to);
  e.site_byte = byte;
  e.site_line = 7;
  e.via = Via{ViaKind::Direct, ""};
  e.resolver = "intra-file";
  return e;
}

// "src>dst@byte ..." in result order.
std::string edges_text(const World& w, const std::vector<CallEdge>& edges) {
  std::string out;
  for (const CallEdge& e : edges) {
    if (!out.empty()) out += ' ';
    out += w.name(e.src) + ">" + w.name(e.dst) + "@" + std::to_string(e.site_byte);
    EXPECT_EQ(e.resolver, "cross-file:cpp-virtual");
    EXPECT_EQ(e.confidence, Confidence::Low);
    EXPECT_EQ(e.via.kind, ViaKind::Dynamic);
  }
  return out;
}

std::vector<CallEdge> run(World& w, std::vector<CallEdge> pending = {}) {
  const CrossFileIndex index = new_cross_file_index(w.graph, w.files, 64, true);
  return link_cpp_virtual_cross_file(w.graph, w.files, pending, index.methods_by_owner);
}

TEST(CppVirtualLinking, BaseCallReachesOverridesOfEveryGeneration) {
  World w;
  w.add("shape.hpp", "cpp", {cls_method("Base::draw", {}, true)});
  w.add("derived.cpp", "cpp",
        {cls_method("Derived::draw", {"Base"}, false), cls_method("More::draw", {"public Derived"}, false),
         cls_method("More::~More", {"Derived"}, false), fn("main")});
  w.build();
  const std::vector<CallEdge> pending = {direct(w, "main", "Base::draw", 305)};
  EXPECT_EQ(edges_text(w, run(w, pending)), "main>Derived::draw@305 main>More::draw@305");
  // Without a virtual tag anywhere there is nothing to link.
  World plain;
  plain.add("shape.hpp", "cpp", {cls_method("Base::draw", {}, false)});
  plain.add("derived.cpp", "cpp", {cls_method("Derived::draw", {"Base"}, false), fn("main")});
  plain.build();
  EXPECT_TRUE(run(plain, {direct(plain, "main", "Base::draw", 105)}).empty());
}

TEST(CppVirtualLinking, VirtualInAnAncestorCountsAndCyclesEnd) {
  World w;
  w.add("a.cpp", "cpp",
        {cls_method("Root::run", {}, true), cls_method("Mid::run", {"Root"}, false),
         cls_method("Leaf::run", {"Mid"}, false), cls_method("A::go", {"B"}, true), cls_method("B::go", {"A"}, false),
         fn("main")});
  w.build();
  // A call to Mid::run (not tagged itself) reaches Leaf::run; A and B derive from each other.
  const std::vector<CallEdge> pending = {direct(w, "main", "Mid::run", 510), direct(w, "main", "A::go", 520)};
  EXPECT_EQ(edges_text(w, run(w, pending)), "main>Leaf::run@510 main>B::go@520");
}

// Under dynamic dispatch the pass writes its edges into the graph's own list as it does
// without: the virtual-method step then finds them among the graph's edges, and the two
// lists together hold what the pass returns when it writes into no list.
TEST(CppVirtualLinking, PassEdgesWrittenIntoTheGraphAreExpandedAsReturnedOnes) {
  World w;
  w.add("shape.hpp", "cpp", {cls_method("Base::draw", {}, true)});
  w.add("derived.cpp", "cpp", {cls_method("Derived::draw", {"Base"}, false)});
  w.add("main.cpp", "cpp", {fn("main")}, {call("draw", "Base", 5)});
  w.build();
  const PassEdges returned = build_cross_file_index(w.graph, w.files, 5, true);
  ASSERT_EQ(returned.edges.size(), 2u);
  EXPECT_EQ(w.name(returned.edges[0].dst), "Base::draw");
  const std::size_t before = w.graph.edges.size();
  const PassEdges rest = resolve_cross_file(
      std::make_unique<CrossFileIndex>(new_cross_file_index(w.graph, w.files, 5, true)), w.graph, w.files,
      &w.graph.edges);
  EXPECT_EQ(edges_text(w, rest.edges), "main>Derived::draw@5");
  std::vector<CallEdge> both(w.graph.edges.begin() + static_cast<std::ptrdiff_t>(before), w.graph.edges.end());
  both.insert(both.end(), rest.edges.begin(), rest.edges.end());
  EXPECT_EQ(both, returned.edges);
}

TEST(CppVirtualLinking, WalksStopAfterEightLevels) {
  // C0 <- C1 <- ... <- C10, each defining m; only C0 declares it virtual.
  World w;
  std::vector<ExtractedCallable> chain;
  for (int i = 0; i <= 10; ++i) {
    std::vector<std::string> bases;
    if (i > 0) bases.push_back("C" + std::to_string(i - 1));
    chain.push_back(cls_method("C" + std::to_string(i) + "::m", bases, i == 0));
  }
  chain.push_back(fn("main"));
  w.add("c.cpp", "cpp", chain);
  w.build();
  // Down from C0: C1..C8 reached, C9 and C10 beyond the limit.
  std::string got = edges_text(w, run(w, {direct(w, "main", "C0::m", 1105)}));
  EXPECT_EQ(got, "main>C1::m@1105 main>C2::m@1105 main>C3::m@1105 main>C4::m@1105 main>C5::m@1105 "
                 "main>C6::m@1105 main>C7::m@1105 main>C8::m@1105");
  // Up from C8: the class and 7 ancestors are examined, C0 is the eighth ancestor.
  EXPECT_TRUE(run(w, {direct(w, "main", "C8::m", 1105)}).empty());
  EXPECT_EQ(edges_text(w, run(w, {direct(w, "main", "C7::m", 1105)})),
            "main>C8::m@1105 main>C9::m@1105 main>C10::m@1105");
}

TEST(CppVirtualLinking, ConstructorsDestructorsAndKnownEdgesAreNotExpanded) {
  World w;
  w.add("a.cpp", "cpp",
        {cls_method("B::~B", {}, true), cls_method("D::~D", {"B"}, false), cls_method("B::B", {}, true),
         cls_method("D::B", {"B"}, false), cls_method("B::f", {}, true), cls_method("D::f", {"B"}, false),
         fn("main")});
  w.build();
  std::vector<CallEdge> pending = {direct(w, "main", "B::~B", 600), direct(w, "main", "B::B", 600),
                                   direct(w, "main", "B::f", 610), direct(w, "main", "D::f", 610)};
  EXPECT_TRUE(run(w, pending).empty());
}

TEST(CppVirtualLinking, MemberPointerCallsAcrossFiles) {
  World w;
  FileExtraction& shapes = w.add("shapes.cpp", "cpp",
                                 {cls_method("Shape::area", {}, true), cls_method("Circle::area", {"Shape"}, false),
                                  cls_method("Shape::name", {}, false)});
  shapes.member_pointers = {{"handler", "Shape", "area"}, {"handler", "Shape", "area"}, {"handler", "Shape", "name"}};
  w.add("use.cpp", "cpp", {fn("use"), fn("Shape::area")},
        {call("->*", "handler", 50), call("->*", "nobody", 60), call("->*", "handler", 150), call("->*", "handler", 900)});
  w.build();
  // The site in use() reaches Shape::area (twice in the index: two definitions), its
  // override and Shape::name; the site inside use.cpp's Shape::area skips itself; a site
  // outside every callable and an unknown pointer give nothing.
  EXPECT_EQ(edges_text(w, run(w)),
            "use>Shape::area@50 use>Circle::area@50 use>Shape::name@50 use>Shape::area@50 "
            "Shape::area>Shape::area@150 Shape::area>Circle::area@150 Shape::area>Shape::name@150");
}

}  // namespace
}  // namespace qov
