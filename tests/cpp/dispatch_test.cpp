// The dynamic-dispatch passes over hand-made programs: which declared methods reach which
// implementations and overrides, and in what order the edges come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linker_fixture.hpp"
#include "resolve/dispatch.hpp"

namespace qov {
namespace {

using linker_testing::Fn;
using linker_testing::Program;
using linker_testing::XKind;
using V = std::vector<std::string>;

// An edge text gives source, target, pass, confidence and site. The site is the declaring method's
// own start, so both Shape::area edges carry @230 L9. Drawable sorts before Shape and area before
// name; inside one group the implementations keep the order they were added, so Sq comes before
// Ci.
TEST(DispatchFanout, TraitMethodsReachTheirImplementationsInKeyOrder) {
  Program p;
  const FileId a = p.file("a.rs", "rust");
  const FileId b = p.file("b.rs", "rust");
  const FileId g = p.file("c.go", "go");
  // Groups are added in reverse of their key order.
  p.add(a, {.qualified = "crate::<Sq as Shape>::name", .kind = XKind::TraitMethod, .trait = "Shape"});
  const CallableId sq_area =
      p.add(a, {.qualified = "crate::<Sq as Shape>::area", .kind = XKind::TraitMethod, .trait = "Shape"});
  // Shape::name, added next in this file without a span, starts at 260 where this one ends, which
  // gives the @260 L27 in the expected text.
  const CallableId area = p.add(a, {.qualified = "crate::Shape::area", .kind = XKind::TraitDefaultMethod,
                                    .start = 230, .end = 260, .line = 9});
  p.add(a, {.qualified = "crate::Shape::name", .kind = XKind::TraitDefaultMethod});
  p.add(b, {.qualified = "crate::Shape::area", .kind = XKind::TraitDefaultMethod});  // a second owner: not a source
  p.add(b, {.qualified = "crate::<Ci as Shape>::area", .kind = XKind::TraitMethod, .trait = "Shape"});
  // The trait text is compared as it stands: a::Shape does not equal Shape, so no declared method
  // reaches this implementation.
  p.add(b, {.qualified = "crate::<Ci as a::Shape>::area", .kind = XKind::TraitMethod, .trait = "a::Shape"});
  p.add(b, {.qualified = "crate::<P as fmt::Display>::fmt", .kind = XKind::TraitMethod, .trait = "Display"});
  p.add(b, {.qualified = "crate::Drawable::draw", .kind = XKind::TraitDefaultMethod});
  p.add(b, {.qualified = "crate::<Sq as Drawable>::draw", .kind = XKind::TraitMethod, .trait = "Drawable"});
  p.add(g, {.qualified = "main.<T as Shape>::area", .kind = XKind::TraitMethod, .trait = "Shape"});  // other language
  p.edge(area, sq_area, 5);  // another pass's edge does not stop the pass's own

  const std::vector<CallEdge> edges = dispatch_fanout(p.graph);
  EXPECT_EQ(p.texts(edges), (V{
      "crate::Drawable::draw -> crate::<Sq as Drawable>::draw dispatch:fanout low @400 L41",
      "crate::Shape::area -> crate::<Sq as Shape>::area dispatch:fanout low @230 L9",
      "crate::Shape::area -> crate::<Ci as Shape>::area dispatch:fanout low @230 L9",
      "crate::Shape::name -> crate::<Sq as Shape>::name dispatch:fanout low @260 L27",
  }));
  ASSERT_FALSE(edges.empty());
  EXPECT_EQ(edges[0].via, (Via{ViaKind::Dynamic, {}}));
  EXPECT_EQ(edges[0].weight, 1u);
}

// Many groups, added in reverse: the edges still come in (language, trait, name) order.
TEST(DispatchFanout, GroupsComeInKeyOrderWhateverTheHashOrder) {
  // Twelve traits, Tl down to Ta, each declare run in a Rust and a Go file with one implementation
  // apiece: 24 groups of one edge. With so many groups, an order leaking from hash iteration would
  // hardly match by chance.
  Program p;
  const FileId f = p.file("a.rs", "rust");
  const FileId g = p.file("b.go", "go");
  V want;
  for (int i = 11; i >= 0; --i) {
    const std::string trait = "T" + std::string(1, static_cast<char>('a' + i));
    for (const FileId file : {f, g}) {
      p.add(file, {.qualified = "m::" + trait + "::run", .kind = XKind::TraitDefaultMethod});
      p.add(file, {.qualified = "m::<S as " + trait + ">::run", .kind = XKind::TraitMethod, .trait = trait});
    }
  }
  // a.rs was added first and also sorts first by path, so b.go leading shows that the language
  // decides and not the file.
  for (const char* language : {"b.go", "a.rs"}) {  // "go" < "rust"
    for (int i = 0; i < 12; ++i) want.push_back(std::string(language) + " m::T" + std::string(1, static_cast<char>('a' + i)));
  }
  V got;
  for (const CallEdge& e : dispatch_fanout(p.graph)) {
    const CallableNode* src = p.graph.callables.find(e.src);
    got.push_back(p.graph.files.find(src->file)->path + " " + src->qualified_name.substr(0, 5));
  }
  EXPECT_EQ(got, want);
}

// Leading underscores are skipped, and the next character must be an uppercase letter, É included.
// A bare underscore or an empty name leaves nothing to test, and a digit fails. Generic, ABC,
// Protocol, Exception and BaseException start with a capital yet are refused by name, while Object
// passes because case counts.
TEST(DispatchInheritance, BaseNameRules) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Base", true},   {"_Base", true},   {"__Élan", true},   {"base", false},    {"_", false},
      {"", false},      {"object", false}, {"Generic", false}, {"ABC", false},     {"Object", true},
      {"Exception", false}, {"BaseException", false}, {"Protocol", false}, {"9Lives", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(is_candidate_base_name(name), want) << name;
}

TEST(DispatchInheritance, OverridesLinkFromTheNearestAncestorThatDefinesTheName) {
  Program p;
  const FileId base = p.file("base.py", "python");
  const FileId kids = p.file("kids.py", "python");
  const FileId more = p.file("more.py", "python");
  const FileId rb = p.file("x.rb", "ruby");
  p.files[0].class_bases.push_back({"base.Base", {}, 1});
  p.add(base, {.qualified = "base.Base.render", .kind = XKind::InherentMethod, .line = 2});
  p.add(base, {.qualified = "base.Base.__init__", .kind = XKind::Constructor});
  p.add(base, {.qualified = "base.Base.helper", .kind = XKind::InherentMethod});

  // Child(Base) overrides render; GrandChild(Child) overrides it again; Leaf(Child) does not.
  p.add(kids, {.qualified = "kids.Child.render", .kind = XKind::InherentMethod, .bases = {"base.Base"}});
  p.add(kids, {.qualified = "kids.Child.__init__", .kind = XKind::Constructor, .bases = {"base.Base"}});
  p.add(kids, {.qualified = "kids.GrandChild.render", .kind = XKind::InherentMethod, .bases = {"Child"}});
  p.add(kids, {.qualified = "kids.Leaf.other", .kind = XKind::InherentMethod, .bases = {"Child"}});
  // Excluded bases are dropped, a dotted or "::" base is its last segment; object names none.
  p.add(kids, {.qualified = "kids.Gen.render", .kind = XKind::StaticMethod, .bases = {"Generic[T]", "mod::Base"}});
  // abc.ABC is cut to ABC and dropped, which leaves Base. A property takes part like a method, so
  // Base.helper reaches it.
  p.add(kids, {.qualified = "kids.Abc.helper", .kind = XKind::Property, .bases = {"abc.ABC", "Base"}});
  p.add(kids, {.qualified = "kids.Plain.render", .kind = XKind::InherentMethod, .bases = {"object"}});
  // A plain function and a closure never override, whatever their bases.
  p.add(kids, {.qualified = "kids.Child.render_helper", .kind = XKind::FreeFunction, .bases = {"Base"}});
  // Base defines helper too, so without the rule on kinds this closure would get an edge from
  // base.Base.helper, as kids.Abc.helper does.
  p.add(kids, {.qualified = "kids.Child.helper", .kind = XKind::NamedClosure, .bases = {"Base"}});

  // A cycle: A(B), B(A), each defining run.
  p.add(more, {.qualified = "more.A.run", .kind = XKind::InherentMethod, .bases = {"B"}});
  // Each class finds run in the other as its nearest ancestor, so there is one edge in each
  // direction and none from a method to itself.
  p.add(more, {.qualified = "more.B.run", .kind = XKind::InherentMethod, .bases = {"A"}});
  // A second Base elsewhere shares the entry: both its render and the first reach Child2's.
  p.add(more, {.qualified = "other.Base.render", .kind = XKind::InherentMethod});
  p.add(more, {.qualified = "more.Child2.render", .kind = XKind::InherentMethod, .bases = {"Base"}});
  // Not Python: no part in it.
  p.add(rb, {.qualified = "Kid.render", .kind = XKind::InherentMethod, .bases = {"Base"}});

  // Sources come in the order they were added, and so do the targets of each source.
  // GrandChild.render is reached from Child.render alone, since the nearest definition ends the
  // search. The two __init__ methods get no edge, and neither does Leaf.other, whose name no
  // ancestor defines.
  const std::vector<CallEdge> edges = dispatch_inheritance(p.graph, p.files);
  EXPECT_EQ(p.texts(edges), (V{
      "base.Base.render -> kids.Child.render dispatch:inheritance low @0 L2",
      "base.Base.render -> kids.Gen.render dispatch:inheritance low @0 L2",
      "base.Base.render -> more.Child2.render dispatch:inheritance low @0 L2",
      "base.Base.helper -> kids.Abc.helper dispatch:inheritance low @200 L21",
      "kids.Child.render -> kids.GrandChild.render dispatch:inheritance low @0 L1",
      "more.A.run -> more.B.run dispatch:inheritance low @0 L1",
      "more.B.run -> more.A.run dispatch:inheritance low @100 L11",
      "other.Base.render -> kids.Child.render dispatch:inheritance low @200 L21",
      "other.Base.render -> kids.Gen.render dispatch:inheritance low @200 L21",
      "other.Base.render -> more.Child2.render dispatch:inheritance low @200 L21",
  }));
}

// Classes are keyed by their last segment, so one.Child and two.Child share an entry. The record
// in one.py comes first and names only object, which is dropped; the later bases of two.Child are
// not merged in. If they were, one.Base.save -> two.Child.save would appear.
TEST(DispatchInheritance, TheFirstRecordOfAClassDecidesItsBases) {
  Program p;
  const FileId one = p.file("one.py", "python");
  const FileId two = p.file("two.py", "python");
  p.add(one, {.qualified = "one.Base.save", .kind = XKind::InherentMethod});
  p.files[0].class_bases.push_back({"one.Child", {"object"}, 1});  // no candidate base
  p.add(two, {.qualified = "two.Child.save", .kind = XKind::InherentMethod, .bases = {"Base"}});
  EXPECT_TRUE(dispatch_inheritance(p.graph, p.files).empty());
}

// Base.go is the one method Kid.go could override, and being synthetic it is no source. The copied
// record keeps Kid.go's name and bases but starts at 999, so the lookup by position finds no graph
// callable and the record is passed over.
TEST(DispatchInheritance, CallablesNotInTheGraphAndSyntheticOnesAddNothing) {
  Program p;
  const FileId f = p.file("m.py", "python");
  p.add(f, {.qualified = "m.Base.go", .kind = XKind::InherentMethod, .synthetic = true});
  p.add(f, {.qualified = "m.Kid.go", .kind = XKind::InherentMethod, .bases = {"Base"}});
  p.files[0].callables.push_back(p.files[0].callables.back());
  p.files[0].callables.back().start_byte = 999;  // a record whose start matches no graph callable
  EXPECT_TRUE(dispatch_inheritance(p.graph, p.files).empty());
}

}  // namespace
}  // namespace qov
