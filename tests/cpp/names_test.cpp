/*
 * Pins how qualified names are taken apart, using tables of ordinary and malformed names. The
 * helpers build on each other's notion of a separator, which is "::" or "." but not a single ":".
 * Results that are absent and results that are empty are kept distinct throughout, and the last
 * test holds the combined reader to the answers of the separate helpers.
 */
#include <gtest/gtest.h>

#include "resolve/names.hpp"

namespace qov {
namespace {

using Opt = std::optional<std::string_view>;

TEST(Names, SplitQualifiedName) {
  // The split is at the rightmost separator of either kind, and overlapping colons count from the
  // right: in ":::" the last "::" starts at index 1, which leaves ":" and "".
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"a::B::m", "a::B", "m"}, {"pkg.mod.f", "pkg.mod", "f"}, {"a::B.m", "a::B", "m"},
      {"a.b::c.d", "a.b::c", "d"}, {"pkg.mod::f", "pkg.mod", "f"}, {"a..b", "a.", "b"},
      {"::m", "", "m"}, {"m::", "m", ""}, {":::", ":", ""}, {"a:::b", "a:", "b"}, {"a::.b", "a::", "b"},
      {"a.::b", "a.", "b"}, {"a:b.c", "a:b", "c"}, {"a.b:c", "a", "b:c"}};
  for (const auto& [name, q, s] : cases) {
    auto split = split_qualified_name(name);
    ASSERT_TRUE(split) << name;
    EXPECT_EQ(split->first, q) << name;
    EXPECT_EQ(split->second, s) << name;
  }
  // Without a separator there is no split at all, unlike "::m", which splits into an empty
  // qualifier and "m".
  for (const char* name : {"m", "a:b", ":", ""}) EXPECT_FALSE(split_qualified_name(name)) << name;
}

TEST(Names, QualifierOf) {
  // A leading bracketed "<T as Tr>" stays whole, but type arguments are not skipped:
  // "a::b::C<x::Y>" is cut at its last "::", giving "Y>".
  const std::pair<const char*, Opt> cases[] = {
      {"a::B::m", "B"}, {"B::m", "B"}, {"pkg.mod.Class.method", "Class"}, {"m", std::nullopt},
      {"<T as Tr>::m", "<T as Tr>"}, {"a::<T as Tr>::m", "<T as Tr>"}, {"T as Tr::m", std::nullopt},
      {"Vec<T>::push", "Vec<T>"}, {"a::b::C<x::Y>::m", "Y>"}, {"::m", ""}};
  for (const auto& [name, want] : cases) EXPECT_EQ(qualifier_of(name), want) << name;
}

TEST(Names, TypeHead) {
  // A closing ">" is dropped before spaces are trimmed, so "Foo> " keeps it. The path goes only in
  // the "as" form: "<a::Foo as Trait>" gives "Foo", "a::B<T>" gives "a::B".
  const std::pair<const char*, const char*> cases[] = {
      {"Vec<String>", "Vec"}, {"<a::Foo as Trait>", "Foo"}, {"a::B<T>", "a::B"}, {"<T>", "T"}, {"Foo>", "Foo"},
      {"Foo> ", "Foo>"}, {" Foo ", "Foo"}, {"&mut Foo", "&mut Foo"}, {"", ""}, {"<", ""}, {">>", ""}};
  for (const auto& [text, want] : cases) EXPECT_EQ(type_head(text), want) << text;
  EXPECT_EQ(type_head(*qualifier_of("<Foo as Display>::fmt")), "Foo");
}

TEST(Names, QualifierSelfTypeAndSegments) {
  // Here the path is kept, "a::T", and an empty qualifier counts as none.
  EXPECT_EQ(qualifier_self_type("<a::T as b::Tr>::m"), Opt("a::T"));
  EXPECT_EQ(qualifier_self_type("HashMap<K, V>::new"), Opt("HashMap"));
  EXPECT_EQ(qualifier_self_type("::m"), std::nullopt);
  EXPECT_TRUE(has_name_segment("os", "os.path.join"));
  // A segment must match whole and cannot span a separator. Where "::" occurs, points do not
  // separate, so "a::b.c" has the segments "a" and "b.c".
  EXPECT_FALSE(has_name_segment("os.path", "os.path.join"));
  EXPECT_FALSE(has_name_segment("b", "a::b.c"));
  EXPECT_TRUE(has_name_segment("", "a::"));
  EXPECT_EQ(trim_leading_underscores("__init__"), "init__");
  EXPECT_EQ(trim_leading_underscores("___"), "");
  EXPECT_EQ(rfind_double_colon_xfile("a"), std::nullopt);
  EXPECT_EQ(rfind_double_colon_xfile(":::"), 1u);
  EXPECT_EQ(dots_to_double_colons("a.b.c"), "a::b::c");
}

TEST(Names, PartsOfANameAgreeWithTheSeparateHelpers) {
  // What the index reads of every callable in one go must be what the helpers give apart.
  for (std::string_view name : {"a::B::m", "pkg.mod.Class.method", "m", "<T as Tr>::m", "a::<a::S as T>::f",
                                "T as Tr::m", "Vec<T>::push", "HashMap<K, V>::new", "a::b::C<x::Y>::m", "::m",
                                "m::", "<>::m", "< as T>::f", "a.<b>.c"}) {
    const QualifiedNameParts parts = qualified_name_parts(name);
    EXPECT_EQ(parts.split, split_qualified_name(name)) << name;
    EXPECT_EQ(parts.owner_type, owner_type_of(name)) << name;
    EXPECT_EQ(parts.self_type, qualifier_self_type(name)) << name;
  }
  // The loop shows only agreement, so these lines fix actual values: the owner type drops the path
  // that the self type keeps.
  EXPECT_EQ(qualified_name_parts("a::<a::S as T>::f").owner_type, Opt("S"));
  EXPECT_EQ(qualified_name_parts("a::<a::S as T>::f").self_type, Opt("a::S"));
}

}  // namespace
}  // namespace qov
