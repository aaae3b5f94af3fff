// The Fortran plugin's extract operation on malformed, non-UTF-8, deeply nested and generated
// inputs. Its facts on small sources are the corpus under tests/fixtures/plugins/fortran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source) {
  return testing::extract_with("fortran", "fortran", source, {.path = "m.f90", .file = FileId{0}, .dead_code = true});
}

using testing::qualified_names;

TEST(FortranPlugin, RobustInput) {
  // A syntax error keeps the units the parser recovered, after it too.
  const FileExtraction broken = extract(
      "module m\ncontains\n  subroutine ok()\n    call run()\n    x = = 1\n  end subroutine ok\nend module m\n"
      "program p\n  call later()\nend program p\n");
  EXPECT_EQ(qualified_names(broken), (std::vector<std::string>{"m::ok", "m::p"}));
  ASSERT_EQ(broken.calls.size(), 2u);
  EXPECT_EQ(broken.calls[1].callee, "later");

  // Texts that are not valid UTF-8 read as empty: a unit whose text holds a stray byte keeps
  // its name but has no signature; the calls in it still count. (The parser never puts a
  // stray byte inside a name: it ends the name there.)
  const FileExtraction bad = extract(
      "subroutine good()\n  print *, \"\xff\"\n  call go(x)\nend subroutine good\nsubroutine ok()\nend subroutine\n");
  EXPECT_EQ(qualified_names(bad), (std::vector<std::string>{"good", "ok"}));
  EXPECT_EQ(bad.callables[0].signature, "");
  EXPECT_EQ(bad.callables[1].signature, "subroutine ok() end subroutine");
  ASSERT_EQ(bad.calls.size(), 1u);
  EXPECT_EQ(bad.calls[0].callee, "go");

  // Deep nesting costs no call stack: a 20,000-deep expression of calls and 1,000 nested
  // if blocks.
  std::string deep = "subroutine d()\n  x = ";
  deep += testing::nested("f(", 20000, "1", ")");
  deep += "\n";
  deep += testing::nested("  if (x > 0) then\n", 1000, "  call inner()\n", "  end if\n");
  deep += "end subroutine d\n";
  const FileExtraction nested = extract(deep);
  EXPECT_EQ(qualified_names(nested), (std::vector<std::string>{"d"}));
  EXPECT_EQ(nested.calls.size(), 20001u);
  EXPECT_EQ(nested.calls.back().callee, "inner");

  // A generated file of about 1 MB.
  std::string big = "module gen\n  use iso_c_binding\ncontains\n";
  int n = 0;
  while (big.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    big += "  subroutine s" + k + "(a, b)\n    real :: a, b\n    call helper(a)\n    b = f(a) + 1.0\n" +
           "  end subroutine s" + k + "\n";
    ++n;
  }
  big += "end module gen\n";
  const FileExtraction large = extract(big);
  ASSERT_EQ(large.callables.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(large.callables.back().qualified_name, "gen::s" + std::to_string(n - 1));
  EXPECT_EQ(large.calls.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(large.imports.size(), 1u);
}

}  // namespace
}  // namespace qov
