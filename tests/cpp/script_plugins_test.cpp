// The script-language plugins (Bash, PowerShell, Perl, Lua, R, Julia) on inputs a corpus
// case cannot show: broken syntax, a generated megabyte, deep nesting and bytes that are not
// UTF-8. Their facts on small sources are the corpora under tests/fixtures/plugins/<id>.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(std::string_view id, const std::string& source) {
  // these plugins' grammars carry their ids
  return testing::extract_with(id, id, source, {.path = "m", .file = FileId{1}});
}

std::vector<std::string> names(const FileExtraction& fx) { return testing::callable_names(fx); }
std::vector<std::string> callees(const FileExtraction& fx) { return testing::callee_names(fx); }

using testing::contains;

// One language's inputs. `unit(k)` is a function f<k> calling helper<k>; `open`/`close`
// nest one level around a call of `deep`.
struct ScriptCase {
  std::string id;
  std::string (*unit)(const std::string& k);
  std::string open;
  std::string close;
  int depth;               // the R grammar's scanner keeps at most about a thousand open brackets
  std::string broken;      // holds functions ok and later, a call of run, and broken syntax between
  std::string non_utf8;    // holds functions good and caf\xe9 (or a call of caf\xe9), and a call of run
};

const ScriptCase kCases[] = {
    {"bash", [](const std::string& k) { return "f" + k + "() {\n  helper" + k + " arg\n}\n"; }, "( ", " )", 3000,
     "ok() { run; }\nfoo ) bar\nlater() { :; }\n", "good() { run; }\ncaf\xe9() { x; }\n"},
    {"powershell", [](const std::string& k) { return "function f" + k + " {\n  helper" + k + " -x 1\n}\n"; }, "(",
     ")", 3000, "function ok {\n  run\n}\n$x = 1 +* 2\nfunction later {\n}\n",
     "function good {\n  run\n}\nfunction caf\xe9 {\n}\n"},
    {"perl", [](const std::string& k) { return "sub f" + k + " {\n  helper" + k + "(1);\n}\n"; }, "f(", ")", 3000,
     "sub ok { run(); }\nmy $x = ( { ] ;\nsub later { 1 }\n", "sub good { run(); }\nsub caf\xe9 { 1 }\n"},
    {"lua", [](const std::string& k) { return "function f" + k + "()\n  helper" + k + "(1)\nend\n"; }, "f(", ")", 3000,
     "function ok() run() end\nlocal x = = 1\nfunction later() end\n",
     "function good() run() end\nfunction caf\xe9() end\n"},
    {"r", [](const std::string& k) { return "f" + k + " <- function(x) {\n  helper" + k + "(x)\n}\n"; }, "f(", ")", 1000,
     "ok <- function() run()\nx <- ( { ] )\nlater <- function() 1\n",
     "good <- function() run()\ncaf\xe9 <- function() 1\n"},
    {"julia", [](const std::string& k) { return "function f" + k + "(x)\n  helper" + k + "(x)\nend\n"; }, "f(",
     ")", 3000, "function ok()\n  run()\nend\nx = ( [ } )\nfunction later()\nend\n",
     "function good()\n  run()\nend\nfunction caf\xe9()\nend\n"},
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.id; }

class ScriptPlugin : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptPlugin, SyntaxErrorsKeepTheWellFormedParts) {
  const ScriptCase& c = GetParam();
  const FileExtraction fx = extract(c.id, c.broken);
  EXPECT_EQ(fx.language, c.id);
  EXPECT_TRUE(contains(names(fx), "ok")) << ::testing::PrintToString(names(fx));
  EXPECT_TRUE(contains(names(fx), "later")) << ::testing::PrintToString(names(fx));
  EXPECT_TRUE(contains(callees(fx), "run")) << ::testing::PrintToString(callees(fx));
}

// A name that is not valid UTF-8 reads as empty and records nothing; the rest of the file
// is kept, and every recorded text is valid UTF-8.
TEST_P(ScriptPlugin, NonUtf8BytesLoseNothingElse) {
  const ScriptCase& c = GetParam();
  const FileExtraction fx = extract(c.id, c.non_utf8);
  EXPECT_TRUE(contains(names(fx), "good")) << ::testing::PrintToString(names(fx));
  EXPECT_TRUE(contains(callees(fx), "run")) << ::testing::PrintToString(callees(fx));
  testing::expect_clean_texts(fx, c.id);
}

TEST_P(ScriptPlugin, DeepNestingCostsNoCallStack) {
  const ScriptCase& c = GetParam();
  std::string src;
  for (int i = 0; i < c.depth; ++i) src += c.open;
  src += c.id == "bash" || c.id == "powershell" ? "deep" : "deep()";
  for (int i = 0; i < c.depth; ++i) src += c.close;
  src += "\n";
  const FileExtraction fx = extract(c.id, src);
  ASSERT_FALSE(fx.calls.empty());
  EXPECT_EQ(fx.calls.back().callee, "deep");
}

TEST_P(ScriptPlugin, GeneratedMegabyteFile) {
  const ScriptCase& c = GetParam();
  std::string src;
  int n = 0;
  while (src.size() < (1u << 20)) src += c.unit(std::to_string(n++));
  const auto started = std::chrono::steady_clock::now();
  const FileExtraction fx = extract(c.id, src);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(fx.callables.size(), static_cast<std::size_t>(n));
  ASSERT_EQ(fx.calls.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(fx.callables.back().name, "f" + std::to_string(n - 1));
  EXPECT_EQ(fx.calls.back().callee, "helper" + std::to_string(n - 1));
  // The last callable spans the last unit: lines are counted through the whole file.
  EXPECT_EQ(fx.callables.back().end_line, static_cast<std::uint32_t>(std::count(src.begin(), src.end(), '\n')));
  EXPECT_LT(seconds, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Plugins, ScriptPlugin, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.id; });

}  // namespace
}  // namespace qov
