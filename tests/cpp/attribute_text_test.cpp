// The readers of attribute and decorator texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "resolve/deadcode/attributes.hpp"

namespace qov {
namespace {

TEST(AttributeText, Heads) {
  const std::pair<const char*, const char*> cases[] = {
      {"#[tokio::main]", "tokio::main"},
      {"#[cfg(test)]", "cfg"},
      {"[HttpGet(\"x\")]", "HttpGet"},
      {"  @app.route('/users')  ", "app.route"},
      {"@pytest.mark.parametrize(...)", "pytest.mark.parametrize"},
      {"#[unsafe(no_mangle)]", "unsafe"},
      {"#[export_name = \"f\"]", "export_name"},
      {"#[[x]]", "x]"},  // each strip happens at most once
      {"@@x", "@x"},
      {"", ""},
      {"#[", ""},
      {"@", ""},
  };
  for (const auto& [text, head] : cases) EXPECT_EQ(attribute_head(text), head) << text;
}

TEST(AttributeText, FirstStringArgument) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"@app.route('/users', methods=['GET'])", "/users"},
      {"[Route(Name = \"r\", Order = 1)]", "r"},
      {"@route('a\\'b')", "a\\'b"},  // escapes kept as written
      {"@get(x, \"y\")", "y"},       // anything before the quote is passed over
      {"@route(x)", std::nullopt},
      {"@route", std::nullopt},
      {"@route(\"open", std::nullopt},
      {"@route(\"a\\\")", std::nullopt},  // the escaped quote does not close it
  };
  for (const auto& [text, arg] : cases) EXPECT_EQ(attribute_first_string_arg(text), arg) << text;
}

}  // namespace
}  // namespace qov
