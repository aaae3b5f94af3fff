/*
 * Pins the text form of 64-bit ids: a C or F letter followed by lower-case base-36 digits. The
 * parsers return a variant that holds the id or, for refused text, the original string. Parsing is
 * looser than printing, since it takes upper-case digits and leading zeros.
 */
#include <gtest/gtest.h>

#include <variant>

#include "core/ids.hpp"

namespace qov {
namespace {

TEST(Ids, Base36TextForms) {
  EXPECT_EQ(to_base36(0), "0");
  EXPECT_EQ(to_base36(35), "z");
  EXPECT_EQ(to_base36(36), "10");
  EXPECT_EQ(to_base36((std::uint64_t{1} << 52) - 1), "18ce53un18f");
  EXPECT_EQ(to_base36(~std::uint64_t{0}), "3w5e11264sgsf");
  // 46655 is 36^3 - 1, the largest value of three digits, so each one prints as z.
  EXPECT_EQ(callable_id_text(CallableId{46655}), "Czzz");
  EXPECT_EQ(file_id_text(FileId{46655}), "Fzzz");
}

TEST(Ids, ParsesValidTexts) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"C0", 0}, {"C007", 7}, {"CZZ", 1295}, {"Czz", 1295}, {"C3w5e11264sgsf", ~std::uint64_t{0}}};
  for (const auto& [text, value] : cases) {
    auto parsed = parse_callable_id(text);
    ASSERT_TRUE(std::holds_alternative<CallableId>(parsed)) << text;
    EXPECT_EQ(std::get<CallableId>(parsed).value, value) << text;
  }
  auto f = parse_file_id("F10");
  ASSERT_TRUE(std::holds_alternative<FileId>(f));
  EXPECT_EQ(std::get<FileId>(f).value, 36u);
}

TEST(Ids, RejectsInvalidTextsUnchanged) {
  // C3w5e11264sgsg is one above the largest 64-bit value, so it must be refused and not wrap to 0.
  for (const char* text : {"", "C", "c1", "F1", "C-1", "C+1", "C 1", "C1_", "C3w5e11264sgsg", "C\xc3\xa9"}) {
    auto parsed = parse_callable_id(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_EQ(std::get<std::string>(parsed), text);
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_file_id("C1")));
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_file_id("f1")));
}

TEST(Ids, TextRoundTrip) {
  for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{123456789}, (std::uint64_t{1} << 52) - 1,
                          ~std::uint64_t{0}}) {
    // std::get throws on the other alternative, so a refused text fails the test here too.
    EXPECT_EQ(std::get<CallableId>(parse_callable_id(callable_id_text(CallableId{v}))).value, v);
    EXPECT_EQ(std::get<FileId>(parse_file_id(file_id_text(FileId{v}))).value, v);
  }
}

}  // namespace
}  // namespace qov
