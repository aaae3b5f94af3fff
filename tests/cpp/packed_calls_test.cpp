// Unresolved calls held packed must come back exactly as they went in: every field, every
// optional part present or absent, texts with any bytes, numbers at their limits, and runs
// of one file beside changes of file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/packed_calls.hpp"

namespace qov {
namespace {

constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::vector<AuditUnresolvedCall> varied_calls() {
  std::vector<AuditUnresolvedCall> calls;
  const auto add = [&](std::uint64_t file, std::string name) -> AuditUnresolvedCall& {
    AuditUnresolvedCall& c = calls.emplace_back();
    c.file = FileId{file};
    c.name = std::move(name);
    return c;
  };
  add(7, "");  // nothing but a file
  {
    AuditUnresolvedCall& c = add(7, "obj.method");  // the same file again
    c.src = CallableId{std::numeric_limits<std::uint64_t>::max()};
    c.site_line = kMax32;
    c.site_byte = kMax32;
    c.receiver_hint = "self.items";
    c.reason.kind = UnresolvedReasonKind::FanoutCapExceeded;
    c.reason.count = kMax32;
    c.receiver_provenance = ReceiverProvenance::Initializer;
  }
  {
    AuditUnresolvedCall& c = add(0, std::string(300, 'n') + std::string("\0\xff", 2));  // file 0, long text
    c.src = CallableId{0};
    c.reason.kind = UnresolvedReasonKind::Other;
    c.reason.detail = "a detail";
    c.candidates.package = 3;
  }
  {
    AuditUnresolvedCall& c = add(0, "screened");
    c.name_screen_applied = std::string();  // present and empty stays apart from absent
    c.candidates = CandidateCounts{1, 0, 128};
  }
  {
    AuditUnresolvedCall& c = add(1ULL << 63, "run");
    c.name_screen_applied = std::string("Widget");
    c.site_byte = 128;
    c.site_line = 127;
  }
  return calls;
}

TEST(PackedCalls, RecordsComeBackAsTheyWent) {
  const std::vector<AuditUnresolvedCall> calls = varied_calls();
  const PackedCalls packed(calls);
  EXPECT_EQ(packed.size(), calls.size());
  std::vector<AuditUnresolvedCall> out;
  packed.unpack_into(out);
  EXPECT_EQ(out, calls);
  // Each record alone too: the first of a list never takes an earlier one's file.
  for (const AuditUnresolvedCall& c : calls) {
    std::vector<AuditUnresolvedCall> one;
    PackedCalls(std::vector<AuditUnresolvedCall>{c}).unpack_into(one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], c);
  }
}

TEST(PackedCalls, UnpackingAppendsAfterWhatTheListHolds) {
  std::vector<AuditUnresolvedCall> out = varied_calls();
  const std::vector<AuditUnresolvedCall> first = out;
  PackedCalls(first).unpack_into(out);
  ASSERT_EQ(out.size(), 2 * first.size());
  EXPECT_EQ(std::vector<AuditUnresolvedCall>(out.begin() + static_cast<std::ptrdiff_t>(first.size()), out.end()), first);
  const PackedCalls none;
  EXPECT_TRUE(none.empty());
  none.unpack_into(out);
  EXPECT_EQ(out.size(), 2 * first.size());
}

}  // namespace
}  // namespace qov
