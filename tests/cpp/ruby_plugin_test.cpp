// The Ruby plugin's extract operation where a corpus case cannot show it: registrar names
// from the run's configuration, malformed, generated, deeply nested and non-UTF-8 inputs.
// Its facts on small sources are the corpus under tests/fixtures/plugins/ruby.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source, const NameSet& registrars = {}) {
  return testing::extract_with("ruby", "ruby", source,
                               {.path = "m.rb", .file = FileId{7}, .registrars = &registrars, .dead_code = true});
}

using testing::qualified_names;

std::vector<std::string> callees(const FileExtraction& fx) { return testing::direct_calls(fx); }

TEST(RubyPlugin, NoTreeGivesTheEmptyRecord) {
  testing::expect_empty_record_without_tree("ruby", "a/b.rb", "def f; end\n");
}

// A registrar named only by the run's configuration synthesizes the block handler too;
// without it the same call is an ordinary call with a block. Dead-code runs add no
// unreachable-code pass; they record each name the file calls or reads once, which keeps
// accessors of those names alive.
TEST(RubyPlugin, ConfiguredRegistrarNamesSynthesizeHandlers) {
  const std::string src = "module Jobs\n  bus.subscribe \"orders\" do |m|\n    ack(m)\n  end\nend\n";
  const FileExtraction plain = extract(src);
  EXPECT_TRUE(plain.callables.empty());
  EXPECT_EQ(callees(plain), (std::vector<std::string>{"bus.subscribe", "ack"}));
  EXPECT_TRUE(plain.unreachable.empty());
  std::vector<std::string> used;
  for (const DynamicUse& use : plain.dynamic_uses) {
    EXPECT_EQ(use.callee, kPropertyAccess);
    used.push_back(use.name);
  }
  std::sort(used.begin(), used.end());
  EXPECT_EQ(used, (std::vector<std::string>{"ack", "bus", "m", "subscribe"}));

  const FileExtraction configured = extract(src, NameSet{"subscribe"});
  ASSERT_EQ(qualified_names(configured), (std::vector<std::string>{"Jobs::handler_at_2"}));
  EXPECT_EQ(configured.callables[0].kind, ExtractedCallableKind::NamedClosure);
  EXPECT_EQ(configured.callables[0].attributes, (std::vector<std::string>{"synthetic"}));
  const auto ref = std::find_if(configured.calls.begin(), configured.calls.end(),
                                [](const CallSite& c) { return c.receiver == kValueRefMarker; });
  ASSERT_NE(ref, configured.calls.end());
  EXPECT_EQ(ref->callee, "handler_at_2");
  EXPECT_EQ(ref->consumer, "bus.subscribe");
  EXPECT_EQ(ref->string_hint, "orders");
  EXPECT_EQ(configured.calls.back().callee, "ack");
}

TEST(RubyPlugin, SyntaxErrorsKeepTheWellFormedParts) {
  const FileExtraction fx =
      extract("class A\n  def ok\n    run\n    go(1)\n  end\n\n  def broken(\n    x = \n  end\nend\n\n"
              "module M\n  def self.later; helper(2); end\nend\n");
  const std::vector<std::string> names = qualified_names(fx);
  // The broken method takes the class's end with it; the methods themselves are kept.
  EXPECT_TRUE(testing::contains(names, "ok")) << ::testing::PrintToString(names);
  EXPECT_TRUE(testing::contains(names, "M::later")) << ::testing::PrintToString(names);
  const std::vector<std::string> calls = callees(fx);
  EXPECT_TRUE(testing::contains(calls, "go")) << ::testing::PrintToString(calls);
  EXPECT_TRUE(testing::contains(calls, "helper")) << ::testing::PrintToString(calls);
}

// Text that is not valid UTF-8 reads as empty: the fact it names is not recorded (or keeps
// an empty text), and nothing else of the file is lost.
TEST(RubyPlugin, NonUtf8BytesLoseNothingElse) {
  const FileExtraction fx = extract(
      "class Caf\xe9 < Base\n  def m\xe9; end\n  def ok; end\nend\nrequire 'caf\xe9'\nrequire 'json'\n"
      "puts \"caf\xe9\"\nlater\nfinish(1)\n");
  // The parser ends a name at the stray byte, and the signature (the header, up to the name
  // here) with it; an unreadable require is no import.
  EXPECT_EQ(qualified_names(fx), (std::vector<std::string>{"Caf::m", "Caf::ok"}));
  EXPECT_EQ(fx.callables[0].signature, "def m");
  EXPECT_EQ(fx.callables[1].signature, "def ok");
  ASSERT_EQ(fx.imports.size(), 1u);
  EXPECT_EQ(fx.imports[0].target, "json");
  const std::vector<std::string> calls = callees(fx);
  EXPECT_TRUE(testing::contains(calls, "finish")) << ::testing::PrintToString(calls);
}

TEST(RubyPlugin, DeepNestingCostsNoCallStack) {
  std::string src = "x = ";
  src += testing::nested("f(", 20000, "1", ")");
  src += "\n";
  for (int i = 0; i < 2000; ++i) src += "module M" + std::to_string(i) + "\n";
  src += "def deep; inner(1); end\n";
  for (int i = 0; i < 2000; ++i) src += "end\n";
  src += "def after; end\n";
  const FileExtraction fx = extract(src);
  ASSERT_EQ(fx.callables.size(), 2u);
  EXPECT_TRUE(fx.callables[0].qualified_name.starts_with("M0::M1::"));
  EXPECT_TRUE(fx.callables[0].qualified_name.ends_with("::M1999::deep"));
  // Every scope was closed again: the method after the modules is top-level.
  EXPECT_EQ(fx.callables[1].qualified_name, "after");
  EXPECT_EQ(fx.calls.size(), 20001u);
  EXPECT_EQ(fx.calls.back().callee, "inner");
}

TEST(RubyPlugin, GeneratedMegabyteFile) {
  std::string src = "require 'json'\n\nmodule Gen\n";
  int n = 0;
  while (src.size() < (1u << 20)) {
    const std::string k = std::to_string(n);
    src += "  class C" + k + " < Base\n    include Mixin\n    def initialize(a)\n      @a = Store.new(a)\n    end\n\n" +
           "    def self.get" + k + "(b)\n      helper" + k + "(b).to_s\n    end\n  end\n\n";
    ++n;
  }
  src += "end\n";
  const FileExtraction fx = extract(src);
  ASSERT_EQ(fx.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(fx.callables[0].qualified_name, "Gen::C0::initialize");
  EXPECT_EQ(fx.callables[0].kind, ExtractedCallableKind::Constructor);
  EXPECT_EQ(fx.callables[0].implemented_traits, (std::vector<std::string>{"Base", "Mixin"}));
  EXPECT_EQ(fx.callables.back().qualified_name, "Gen::C" + std::to_string(n - 1) + "::get" + std::to_string(n - 1));
  // include, new, helper, to_s per class.
  EXPECT_EQ(fx.calls.size(), static_cast<std::size_t>(4 * n));
  EXPECT_EQ(fx.imports.size(), 1u);
}

}  // namespace
}  // namespace qov
