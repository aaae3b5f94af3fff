// The framework matchers' index of callables by simple name: each name's callables come
// back in graph order, however the names fall over the shards, and the look-ups by owner
// and by module keep only their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resolve/frameworks/match_context.hpp"

namespace qov {
namespace {

TEST(CallableNameIndex, EachNameInGraphOrderOverManyShards) {
  // 40 names, each taken by every 40th callable (so each name's callables are far apart in
  // graph order), with two owners and two stems taking turns; ids count up.
  constexpr std::size_t kNames = 40;
  constexpr std::size_t kCallables = 1000;
  std::vector<std::string> names;
  for (std::size_t k = 0; k < kNames; ++k) names.push_back("handler_" + std::to_string(k));
  const std::string owners[] = {"Views", ""};
  const std::string stems[] = {"app", "urls"};
  std::vector<NamedCallable> entries;
  for (std::size_t i = 0; i < kCallables; ++i) {
    const std::size_t turn = i / kNames;
    entries.push_back({FileId{1 + turn % 3}, CallableId{1000 + i}, names[i % kNames], owners[turn % 2],
                       turn % 5 == 4 ? std::nullopt : std::optional<std::string_view>(stems[turn % 2])});
  }
  CallableNameIndex index;
  index.build(entries);
  ASSERT_FALSE(index.empty());
  for (std::size_t k = 0; k < kNames; ++k) {
    std::vector<CallableId> all, owned, in_app;
    for (const NamedCallable& e : entries) {
      if (e.simple_name != names[k]) continue;
      all.push_back(e.id);
      if (e.owner_head == "Views") owned.push_back(e.id);
      if (e.stem && *e.stem == "app") in_app.push_back(e.id);
    }
    ASSERT_EQ(all.size(), kCallables / kNames);
    EXPECT_EQ(index.named(names[k]), all) << names[k];
    EXPECT_EQ(index.by_owner("Views", names[k]), owned) << names[k];
    EXPECT_EQ(index.by_module("app", names[k]), in_app) << names[k];
    EXPECT_TRUE(index.by_owner("", names[k]).empty()) << "an empty owner head is no owner";
  }
  EXPECT_TRUE(index.named("handler_").empty());
  EXPECT_TRUE(index.named("missing").empty());

  CallableNameIndex none;
  none.build({});
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.named("handler_0").empty());
}

}  // namespace
}  // namespace qov
