#include <gtest/gtest.h>

#include "core/error.hpp"
#include "driver/stable_ids.hpp"

namespace qov {
namespace {

using namespace std::string_literals;

TEST(StableIds, KeyTextsHaveOneNulBetweenFields) {
  EXPECT_EQ(file_key("src/app.py"), "file\0src/app.py"s);
  EXPECT_EQ(file_key("src/app.py").size(), 15u);
  // An absent owner and signature still contribute their separators.
  EXPECT_EQ(callable_key("python", "src/app.py", "", "main", ""), "callable\0python\0src/app.py\0\0main\0"s);
}

TEST(StableIds, CandidatesAreLittleEndian52BitSlicesOfTheStream) {
  // BLAKE3 of the empty input begins af1349b9f5f9a1 a6a0404dea36dc ...; byte 6 (0xa1)
  // contributes only its low four bits.
  EXPECT_EQ(stable_id_candidate("", 0), 0x1f9f5b94913afULL);
  EXPECT_EQ(stable_id_candidate("", 1), 0xc36ea4d40a0a6ULL);
  EXPECT_EQ(stable_id_candidate("", 2), 0xdc925cb9b49c9ULL);
}

TEST(StableIds, CollisionsTakeTheNextSevenBytes) {
  std::unordered_set<std::uint64_t> used{stable_id_candidate("", 0)};
  EXPECT_EQ(allocate_stable_id("", used), stable_id_candidate("", 1));

  // Walk well past the first output block, reading the stream exactly as the single reads do.
  const std::string key = callable_key("rust", "src/lib.rs", "Client", "crate::Client::send", "fn send(&self)");
  std::unordered_set<std::uint64_t> seen;
  for (std::uint64_t k = 0; k < 40; ++k) {
    const std::uint64_t v = allocate_stable_id(key, seen);
    EXPECT_EQ(v, stable_id_candidate(key, k)) << k;
    EXPECT_LT(v, kStableIdLimit);
  }
}

TEST(StableIds, DeterministicAndIndependentOfUnrelatedKeys) {
  StableIdAllocator a, b;
  const CallableId first = callable_stable_id(a, "python", "src/app.py", "", "main", "");
  callable_stable_id(b, "go", "x.go", "", "other", "");
  callable_stable_id(b, "go", "y.go", "", "other", "");
  EXPECT_EQ(callable_stable_id(b, "python", "src/app.py", "", "main", ""), first);

  // The same key again in the same run: the next candidate of the same stream.
  const CallableId second = callable_stable_id(a, "python", "src/app.py", "", "main", "");
  const std::string key = callable_key("python", "src/app.py", "", "main", "");
  EXPECT_EQ(first.value, stable_id_candidate(key, 0));
  EXPECT_EQ(second.value, stable_id_candidate(key, 1));

  // Files and callables never share a set.
  StableIdAllocator c;
  c.used_callable_ids.insert(stable_id_candidate(file_key("a.py"), 0));
  EXPECT_EQ(file_stable_id(c, "a.py").value, stable_id_candidate(file_key("a.py"), 0));

  // Only key fields matter: the signature does.
  StableIdAllocator d;
  EXPECT_NE(callable_stable_id(d, "python", "a.py", "", "f", "(x)"),
            callable_stable_id(d, "python", "a.py", "", "f", "(x, y)"));
}

TEST(StableIds, OwnerFieldOfTheMergeKey) {
  EXPECT_EQ(callable_owner_for_key("a::B::m"), "B");
  EXPECT_EQ(callable_owner_for_key("<Foo as Bar>::m"), "Foo");
  EXPECT_EQ(callable_owner_for_key("Vec<T>::push"), "Vec");
  EXPECT_EQ(callable_owner_for_key("main"), "");
  EXPECT_EQ(callable_owner_for_key("T as Tr::m"), "");
}

TEST(StableIds, ExhaustedStreamBreaksTheInvariant) {
  std::unordered_set<std::uint64_t> used;
  for (std::uint64_t k = 0; k < kMaxStableIdCollisions; ++k) used.insert(stable_id_candidate("k", k));
  EXPECT_THROW(allocate_stable_id("k", used), InvariantViolation);
}

}  // namespace
}  // namespace qov
