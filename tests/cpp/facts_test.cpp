#include <gtest/gtest.h>

#include "core/audit.hpp"
#include "core/facts.hpp"
#include "core/name_text.hpp"
#include "driver/worker_count.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

ExtractedCallable callable(std::string name, std::string qualified) {
  ExtractedCallable c;
  c.name = std::move(name);
  c.qualified_name = std::move(qualified);
  return c;
}

TEST(Facts, CollectDefinedNames) {
  std::vector<FileExtraction> recs(2);
  recs[0].callables = {callable("hello", "pkg.mod.Greeter.hello"), callable("send", "crate::net::Client::send")};
  recs[1].callables = {callable("bar", "com.acme.Foo.bar"), callable("", "x::Foo.bar"),
                       callable("f", "m::\xc3\x89tat.f")};
  const StringSet names = collect_defined_names(recs);
  const StringSet want = {"hello", "Greeter", "send", "Client", "bar", "Foo", "", "Foo.bar", "f", "\xc3\x89tat.f"};
  EXPECT_EQ(names, want);
  // The members of one owner, named with capitals (Protocol Buffers' rpcs): the owner, each
  // name and each whole qualified name, once each; the set holds views into the records.
  std::vector<FileExtraction> service(1);
  service[0].callables = {callable("S", "pkg.S"),     callable("M0", "pkg.S.M0"), callable("M1", "pkg.S.M1"),
                          callable("m2", "pkg.S.m2"), callable("Get", "a::S::Get"), callable("N0", "T.N0"),
                          callable("N1", "T.N1")};
  const StringSet members = collect_defined_names(service);
  EXPECT_EQ(members, (StringSet{"S", "M0", "M1", "m2", "Get", "N0", "N1", "T.N0", "T.N1", "T"}));
  EXPECT_FALSE(members.contains("pkg"));
  EXPECT_EQ(members.size(), 10u);
  // Equal sets in another order are equal; a set with one text more or another is not.
  EXPECT_EQ((StringSet{"a", "b", "a"}), (StringSet{"b", "a"}));
  EXPECT_NE((StringSet{"a", "b"}), (StringSet{"a", "b", "c"}));
  EXPECT_NE((StringSet{"a", "b"}), (StringSet{"a", "c"}));
}

TEST(Facts, SplitGenericArgs) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"Vec<Foo>", "Foo"},
      {"HashMap<String, Vec<Item>>", "String"},
      {"Option<Box<dyn Fn(A, B)>>", "Box<dyn Fn(A, B)>"},
      {"Map< K , V>", "K"},
      {"Vec<>", std::nullopt},
      {"Vec<Foo", std::nullopt},
      {"Foo", std::nullopt},
      {"Vec<\xe3\x80\x80T\xe3\x80\x80>", "T"},  // ideographic spaces are white space too
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(split_generic_args(text), want) << text;
}

TEST(Facts, DoubleColonPositions) {
  EXPECT_EQ(find_double_colon("a::b::c"), 1u);
  EXPECT_EQ(rfind_double_colon("a::b::c"), 4u);
  EXPECT_EQ(find_double_colon(":::"), 0u);
  EXPECT_EQ(rfind_double_colon(":::"), 1u);
  EXPECT_FALSE(find_double_colon("a.b").has_value());
  EXPECT_FALSE(rfind_double_colon("a.b").has_value());
}

TEST(Facts, UnresolvedReasonTexts) {
  EXPECT_EQ(parse_unresolved_reason_text("ambiguous").kind, UnresolvedReasonKind::AmbiguousInFile);
  EXPECT_EQ(parse_unresolved_reason_text("ambiguous-in-file").kind, UnresolvedReasonKind::AmbiguousInFile);
  EXPECT_EQ(parse_unresolved_reason_text("no-candidate-in-scope").kind, UnresolvedReasonKind::NoCandidateInFile);
  EXPECT_EQ(parse_unresolved_reason_text("no-enclosing-callable").kind, UnresolvedReasonKind::NoEnclosingCallable);
  for (const char* other : {"stack-graphs", "", "Ambiguous"}) {
    const auto r = parse_unresolved_reason_text(other);
    EXPECT_EQ(r.kind, UnresolvedReasonKind::Other);
    EXPECT_EQ(r.detail, other);
    EXPECT_EQ(r.text(), "other");
  }
}

TEST(Facts, DefaultWorkerCount) {
  const std::pair<std::size_t, std::size_t> table[] = {{0, 1},   {1, 1},   {7, 1},   {8, 2},    {12, 3},   {16, 4},
                                                       {32, 8},  {48, 8},  {63, 8},  {64, 16},  {96, 24},  {128, 32},
                                                       {256, 32}};
  for (const auto& [p, w] : table) EXPECT_EQ(default_worker_count_for(p), w) << p;
  EXPECT_GE(default_worker_count(), 1u);
}

TEST(Unicode, LossyTextAndWhiteSpace) {
  EXPECT_EQ(to_lossy_text("a\xff" "b"), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(to_lossy_text("\xe2\x82"), "\xef\xbf\xbd");  // a truncated sequence is one replacement
  EXPECT_EQ(to_lossy_text("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // surrogates are invalid
  EXPECT_EQ(trim_white_space("\xc2\xa0 x\xe2\x80\xa9"), "x");
  EXPECT_EQ(trim_white_space("\xe2\x80\x8b"), "\xe2\x80\x8b");  // zero-width space is not White_Space
  // ASCII and other white space mixed at both ends; a control byte that is no white space
  // stops the trim, and so does a lone byte of 0x80 or more (U+0085 is two bytes).
  EXPECT_EQ(trim_white_space("\t\v\f\r\n \xc2\x85\tx y\t\xe3\x80\x80\n\r \xc2\xa0"), "x y");
  EXPECT_EQ(trim_white_space("\x1f x \x1f"), "\x1f x \x1f");
  EXPECT_EQ(trim_white_space(" \x85x\x85 "), "\x85x\x85");
  EXPECT_EQ(trim_white_space(" \t\n"), "");
  EXPECT_EQ(to_lower_full("\xce\x9f\xce\xa3 \xce\xa3"), "\xce\xbf\xcf\x82 \xcf\x83");  // final sigma
}

}  // namespace
}  // namespace qov
