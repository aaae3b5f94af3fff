// The PHP plugin's extract operation where a corpus case cannot show it: registrar names
// from the run's configuration, malformed, generated, deeply nested and non-UTF-8 inputs.
// Its facts on small sources are the corpus under tests/fixtures/plugins/php.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source, const NameSet& registrars = {}) {
  return testing::extract_with("php", "php", source,
                               {.path = "m.php", .file = FileId{7}, .registrars = &registrars, .dead_code = true});
}

using testing::qualified_names;

std::vector<std::string> callees(const FileExtraction& fx) { return testing::direct_calls(fx, "::"); }

TEST(PhpPlugin, NoTreeGivesTheEmptyRecord) {
  testing::expect_empty_record_without_tree("php", "a/b.php", "<?php f();\n");
}

// A registrar named only by the run's configuration captures the handler it is given;
// without it the call is only a call. Dead-code runs add no pass.
TEST(PhpPlugin, ConfiguredRegistrarNamesCaptureHandlers) {
  const std::string src = "<?php\n$bus->subscribe('orders', 'on_order');\n";
  const FileExtraction plain = extract(src);
  EXPECT_EQ(plain.calls.size(), 1u);
  EXPECT_TRUE(plain.unreachable.empty());
  EXPECT_TRUE(plain.dynamic_uses.empty());

  const FileExtraction configured = extract(src, NameSet{"subscribe"});
  const auto ref = std::find_if(configured.calls.begin(), configured.calls.end(),
                                [](const CallSite& c) { return c.is_reference(); });
  ASSERT_NE(ref, configured.calls.end());
  EXPECT_EQ(ref->callee, "on_order");
  EXPECT_EQ(ref->consumer, "$bus::subscribe");
}

TEST(PhpPlugin, SyntaxErrorsKeepTheWellFormedParts) {
  const FileExtraction fx = extract(
      "<?php\nclass A {\n  public function ok() { run(); }\n  public function broken( { $x = ; }\n}\n"
      "function later() { Helper::go(1); }\n");
  // The broken method swallows the rest of the file; what stands before it is kept, and the
  // calls after it are still found.
  const std::vector<std::string> names = qualified_names(fx);
  EXPECT_TRUE(testing::contains(names, "A::ok")) << ::testing::PrintToString(names);
  EXPECT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
  const std::vector<std::string> calls = callees(fx);
  EXPECT_TRUE(testing::contains(calls, "run")) << ::testing::PrintToString(calls);
  EXPECT_TRUE(testing::contains(calls, "Helper::go")) << ::testing::PrintToString(calls);
}

TEST(PhpPlugin, NonUtf8BytesLoseNothingElse) {
  const FileExtraction fx = extract(
      "<?php\nnamespace Caf\xe9;\nuse Lib\\Caf\xe9;\nuse Lib\\Ok;\nrequire 'caf\xe9.php';\n"
      "class Caf\xe9 { function m() { caf\xe9(); ok(); } }\nfunction g() {}\n");
  // The parser ends a name at the stray byte; unreadable use and require texts are no
  // imports; a declaration holding the byte keeps an empty signature.
  EXPECT_EQ(qualified_names(fx), (std::vector<std::string>{"Caf::m", "g"}));
  EXPECT_EQ(fx.callables[0].signature, "");
  EXPECT_EQ(fx.callables[1].signature, "function g()");
  std::vector<std::string> targets;
  for (const ImportFact& i : fx.imports) targets.push_back(i.kind + ":" + i.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"package:Caf", "use:Lib\\Ok"}));
  const std::vector<std::string> calls = callees(fx);
  EXPECT_TRUE(testing::contains(calls, "ok")) << ::testing::PrintToString(calls);
}

TEST(PhpPlugin, DeepNestingCostsNoCallStack) {
  std::string src = "<?php\n$x = ";
  src += testing::nested("f(", 20000, "1", ")");
  src += ";\nclass K {\n  function m() {\n";
  src += testing::nested("if ($a) {\n", 2000, "deep();\n", "}\n");
  src += "  }\n}\nfunction after() {}\n";
  const FileExtraction fx = extract(src);
  EXPECT_EQ(qualified_names(fx), (std::vector<std::string>{"K::m", "after"}));
  EXPECT_EQ(fx.calls.size(), 20001u);
  EXPECT_EQ(fx.calls.back().callee, "deep");
}

TEST(PhpPlugin, GeneratedMegabyteFile) {
  std::string src = "<?php\nnamespace Gen;\n\nuse Lib\\Base;\n\n";
  int n = 0;
  while (src.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    src += "class C" + k + " extends Base {\n    public function get($a) {\n        $s = new Store($a);\n" +
           "        return $this->helper" + k + "($s) . Util::fmt($a);\n    }\n}\n\nfunction f" + k +
           "() { return strlen('x'); }\n\n";
    ++n;
  }
  const FileExtraction fx = extract(src);
  ASSERT_EQ(fx.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(fx.callables[0].qualified_name, "C0::get");
  EXPECT_EQ(fx.callables[0].implemented_traits, (std::vector<std::string>{"Base"}));
  EXPECT_EQ(fx.callables.back().qualified_name, "f" + std::to_string(n - 1));
  EXPECT_EQ(fx.calls.size(), static_cast<std::size_t>(4 * n));  // `new Store` is a call too
  EXPECT_EQ(fx.imports.size(), 2u);
}

}  // namespace
}  // namespace qov
