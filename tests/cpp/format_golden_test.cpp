// Whole documents compared byte for byte with the expected files under
// tests/fixtures/format/. Set QOV_REGEN_GOLDENS=1 (tests/fixtures/format/regen.sh does) to
// rewrite the expected files from the current writers instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "format/render.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using namespace format_fixture;

// Renders fixed graphs through render() and hands each text to expect_golden, which finds the file
// of that name under QOV_FIXTURES_DIR. There the two modes part: a normal run reads the file and
// compares, while a rewriting run stores the text and returns before any comparison. A rewriting
// run therefore accepts whatever text the writers give, and the change shows up in the fixture
// files instead.
std::string golden_path(const std::string& name) { return std::string(QOV_FIXTURES_DIR) + "/format/" + name; }

bool regenerating() {
  // getenv gives a null pointer for an unset variable, which must be ruled out before a string is
  // built from it. Values such as "true" or "0" leave the comparison on.
  const char* v = std::getenv("QOV_REGEN_GOLDENS");
  return v != nullptr && std::string(v) == "1";
}

void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = golden_path(name);
  if (regenerating()) {
    // Binary mode stops platforms that translate line ends from changing the bytes; the read below
    // opens the file the same way.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << actual;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // A fatal assertion leaves this function but not the calling test, which goes on to its next
  // file.
  ASSERT_TRUE(in.good()) << "missing golden " << path << " (run tests/fixtures/format/regen.sh)";
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(actual, expected) << "output differs from " << name;
}

std::string render(const Graph& g, OutputFormat format, NodeIdScheme scheme, bool locations) {
  Result<std::string> r = render_graph(g, format, scheme, locations);
  // Fatal assertions need a function returning void, so the error is recorded as a non-fatal
  // failure and an empty text is returned.
  if (!r.ok()) {
    ADD_FAILURE() << r.error().to_line();
    return {};
  }
  return std::move(r).value();
}

struct GoldenCase {
  const char* file;
  OutputFormat format;
  NodeIdScheme scheme;
  bool locations;
};

TEST(FormatGolden, SampleGraphInEveryFormat) {
  const Graph g = sample_graph();
  const GoldenCase cases[] = {
      {"sample.json", OutputFormat::Json, NodeIdScheme::Hash, false},
      {"sample.dot", OutputFormat::Dot, NodeIdScheme::Hash, false},
      {"sample.locations.dot", OutputFormat::Dot, NodeIdScheme::Short, true},
      {"sample.graphml", OutputFormat::Graphml, NodeIdScheme::Hash, false},
      {"sample.locations.graphml", OutputFormat::Graphml, NodeIdScheme::Short, true},
      {"sample.mmd", OutputFormat::Mermaid, NodeIdScheme::Short, false},
      {"sample.locations.mmd", OutputFormat::Mermaid, NodeIdScheme::Hash, true},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.file);
    expect_golden(c.file, render(g, c.format, c.scheme, c.locations));
  }
}

// The complete outputs the format descriptions give as examples.
TEST(FormatGolden, DocumentedExamples) {
  const Graph empty = graph_new();
  expect_golden("empty.json", render(empty, OutputFormat::Json, NodeIdScheme::Hash, false));
  expect_golden("empty.dot", render(empty, OutputFormat::Dot, NodeIdScheme::Hash, false));
  expect_golden("empty.graphml", render(empty, OutputFormat::Graphml, NodeIdScheme::Hash, false));
  expect_golden("empty.mmd", render(empty, OutputFormat::Mermaid, NodeIdScheme::Short, false));
  expect_golden("two_calls.mmd", render(two_call_graph(), OutputFormat::Mermaid, NodeIdScheme::Short, false));
}

}  // namespace
}  // namespace qov
