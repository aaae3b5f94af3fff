// The Erlang, Elixir, Haskell, Clojure, Nix and Lean plugins where a corpus case cannot show
// it: malformed, non-UTF-8, deeply nested and generated megabyte inputs, and registrar names
// that only the run's configuration gives. Their facts on small sources are the corpus under
// tests/fixtures/plugins/<id>.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(std::string_view id, std::string_view grammar, const std::string& source,
                       const NameSet& registrars = {}) {
  return testing::extract_with(id, grammar, source, {.path = "m", .file = FileId{1}, .registrars = &registrars, .dead_code = true});
}

using testing::contains;
using testing::qualified_names;

std::vector<std::string> callees(const FileExtraction& fx) { return testing::callee_names(fx); }

std::string repeat(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

struct Language {
  std::string id;
  std::string grammar;
  // A file with a syntax error, and callables and calls on both sides of it that must stay.
  std::string broken;
  std::vector<std::string> broken_callables;
  std::vector<std::string> broken_calls;
  // A file with bytes that are not UTF-8 inside names: exactly these callables and calls.
  std::string non_utf8;
  std::vector<std::string> non_utf8_callables;
  std::vector<std::string> non_utf8_calls;
  // A file nested `depth` levels deep, with the number of call records it holds.
  std::function<std::string(int depth)> deep;
  std::size_t deep_calls_per_level;
  // The n-th unit of a generated file, with the callables and call records of one unit.
  std::function<std::string(int n)> unit;
  std::size_t unit_callables;
  std::size_t unit_calls;
  std::string header;
};

void PrintTo(const Language& l, std::ostream* os) { *os << l.id; }

const std::vector<Language>& languages() {
  static const std::vector<Language> all = {
      {"erlang", "erlang",
       "-module(m).\nok() -> run().\nbad(X) -> X + + 1.\nlater() -> x:y(1).\n", {"m:ok", "m:later"}, {"run", "y"},
       "-module('m\xe9').\n'b\xe9'() -> 1.\nf() -> 'x\xe9':g(), 'caf\xe9'(1), ok().\n", {"f"}, {"ok"},
       [](int d) { return "-module(m).\nf() -> " + repeat("g(", d) + "1" + repeat(")", d) + ".\n"; }, 1,
       [](int n) {
         const std::string k = std::to_string(n);
         return "f" + k + "(X) -> lists:map(fun g/1, X), h" + k + "(X).\n";
       },
       1, 2, "-module(gen).\n-include(\"gen.hrl\").\n"},
      {"elixir", "elixir",
       "defmodule M do\n  def ok, do: run()\n  def bad(x), do: x + + ) 1\n  def later, do: X.y(1)\nend\n",
       {"M::ok", "M::later"}, {"run", "y"},
       "defmodule :\"M\xe9\" do\n  def f, do: caf\xe9(1) && ok()\n  def g, do: 1\nend\nalias \"caf\xe9\"\n", {"f", "g"},
       {"caf", "ok"},
       [](int d) { return "def f do\n  " + repeat("g(", d) + "1" + repeat(")", d) + "\nend\n"; }, 1,
       [](int n) {
         const std::string k = std::to_string(n);
         return "defmodule Gen" + k + " do\n  def f(x), do: Enum.map(x, &g/1)\n  defp g(y), do: y |> h" + k +
                "()\nend\n";
       },
       2, 2, "import Gen.Helpers\n"},
      {"haskell", "haskell",
       "module M where\nok = run 1\nbad x = x `\nlater y = go y\n", {"M.ok", "M.later"}, {"run", "go"},
       "module M where\nf x = caf\xe9 x + ok x\ng = 1\n", {"M.f", "M.g"}, {"caf", "ok"},
       // The grammar's layout scanner gives up on deep parentheses: a long operator chain
       // nests as deep.
       [](int d) { return "module M where\nf x = g x" + repeat(" + g x", d - 1) + "\n"; }, 1,
       [](int n) {
         const std::string k = std::to_string(n);
         return "f" + k + " :: Int -> Int\nf" + k + " x = g" + k + " (h x)\n  where g" + k + " y = y\n";
       },
       2, 2, "module Gen where\nimport qualified Data.Map as M\n"},
      {"clojure", "clojure_orchard",
       "(ns m)\n(defn ok [] (run))\n(defn bad [x] (x ]\n(defn later [] (x/y 1))\n", {"m/ok"}, {"run"},
       "(ns \"m\xe9\")\n(defn f [] (caf\xe9 1) (ok))\n(defn g [] 1)\n", {"f", "g"}, {"caf", "ok"},
       [](int d) { return "(defn f [] " + repeat("(g ", d) + "1" + repeat(")", d) + ")\n"; }, 1,
       [](int n) {
         const std::string k = std::to_string(n);
         return "(defn f" + k + " [x] (map g" + k + " x) (str/join \",\" x))\n";
       },
       1, 2, "(ns gen (:require [clojure.string :as str]))\n"},
      {"nix", "nix",
       "{\n  ok = x: run x;\n  bad = x: (x;\n  later = y: lib.go y;\n}\n", {"ok", "later"}, {"run", "go"},
       "{\n  \"h\xe9\" = x: x;\n  f = x: caf\xe9 x + ok x;\n  g = y: 1;\n}\n", {"f", "g"}, {"caf", "ok"},
       [](int d) { return "{\n  f = x: " + repeat("g (", d) + "x" + repeat(")", d) + ";\n}\n"; }, 1,
       [](int n) {
         const std::string k = std::to_string(n);
         return "  f" + k + " = x: lib.mkIf x (g" + k + " x);\n";
       },
       1, 3, "{ lib }: let h = import ./h.nix; in {\n"},
      {"lean", "lean",
       "namespace M\ndef ok := run 1\ndef bad := ) + 1\ndef later := go 2\nend M\n", {"M.ok", "M.later"},
       {"run", "go"},
       "def \u00abh\xe9\u00bb := 1\ndef f := caf\xe9 1 + ok 2\ndef g := 1\n", {"f", "g"}, {"caf", "ok"},
       [](int d) { return "def f := " + repeat("g (", d) + "1" + repeat(")", d) + "\n"; }, 1,
       [](int n) {
         const std::string k = std::to_string(n);
         return "def f" + k + " (x : Nat) : Nat := g" + k + " (h x) + x.succ\n";
       },
       1, 3, "import Gen.Base\nnamespace Gen\n"},
  };
  return all;
}

class FunctionalPlugins : public ::testing::TestWithParam<Language> {};

TEST_P(FunctionalPlugins, NoTreeGivesTheEmptyRecord) {
  const Language& l = GetParam();
  testing::expect_empty_record_without_tree(l.id, "a/b", "x");
}

TEST_P(FunctionalPlugins, SyntaxErrorsKeepTheWellFormedParts) {
  const Language& l = GetParam();
  const FileExtraction fx = extract(l.id, l.grammar, l.broken);
  for (const std::string& name : l.broken_callables) EXPECT_TRUE(contains(qualified_names(fx), name)) << name;
  for (const std::string& callee : l.broken_calls) EXPECT_TRUE(contains(callees(fx), callee)) << callee;
}

// A name that is not valid UTF-8 reads as empty and records nothing; nothing else is lost.
TEST_P(FunctionalPlugins, NonUtf8NamesRecordNothingElseIsKept) {
  const Language& l = GetParam();
  const FileExtraction fx = extract(l.id, l.grammar, l.non_utf8);
  EXPECT_EQ(qualified_names(fx), l.non_utf8_callables);
  std::vector<std::string> plain;
  for (const std::string& callee : callees(fx)) {
    if (callee != "+" && callee != "&&") plain.push_back(callee);
  }
  EXPECT_EQ(plain, l.non_utf8_calls);
}

// The walks keep their state on the heap: a tree thousands of levels deep costs no stack.
TEST_P(FunctionalPlugins, DeepNestingCostsNoCallStack) {
  const Language& l = GetParam();
  constexpr int kDepth = 5000;
  const FileExtraction fx = extract(l.id, l.grammar, l.deep(kDepth));
  ASSERT_EQ(fx.callables.size(), 1u);
  EXPECT_EQ(fx.calls.size(), l.deep_calls_per_level * kDepth);
}

TEST_P(FunctionalPlugins, GeneratedMegabyteFile) {
  const Language& l = GetParam();
  std::string src = l.header;
  int n = 0;
  while (src.size() < (1u << 20)) src += l.unit(n++);
  if (l.id == "nix") src += "}\n";
  const FileExtraction fx = extract(l.id, l.grammar, src);
  EXPECT_EQ(fx.callables.size(), l.unit_callables * n);
  EXPECT_EQ(fx.calls.size(), l.unit_calls * n);
  EXPECT_EQ(fx.imports.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Languages, FunctionalPlugins, ::testing::ValuesIn(languages()),
                         [](const ::testing::TestParamInfo<Language>& info) { return info.param.id; });

// Registrar names the run's configuration adds work like the built-in ones.
TEST(FunctionalPluginRegistrars, ConfiguredNamesCaptureHandlers) {
  const std::string ex = "subscribe \"topic\", Worker, :handle\n";
  EXPECT_EQ(extract("elixir", "elixir", ex).calls.size(), 1u);
  const FileExtraction elixir = extract("elixir", "elixir", ex, NameSet{"subscribe"});
  std::vector<std::string> refs;
  for (const CallSite& c : elixir.calls) {
    if (c.is_reference()) refs.push_back(c.callee + "@" + c.consumer + "@" + c.string_hint);
  }
  EXPECT_TRUE(contains(refs, "Worker::handle@subscribe@topic"));
  EXPECT_TRUE(contains(refs, "handle@subscribe@topic"));

  const std::string clj = "(on-event \"topic\" req (handle req))\n";
  EXPECT_EQ(qualified_names(extract("clojure", "clojure_orchard", clj)), std::vector<std::string>{});
  const FileExtraction clojure = extract("clojure", "clojure_orchard", clj, NameSet{"on-event"});
  EXPECT_EQ(qualified_names(clojure), std::vector<std::string>{"handler_at_1"});
}

// The head of a Nix application is looked for through at most 64 applications: with more
// arguments the outermost applications record nothing, the inner ones still do.
TEST(NixPlugin, HeadSearchIsBounded) {
  for (const auto& [arguments, calls] : {std::pair{64, 64u}, std::pair{65, 64u}, std::pair{70, 64u}}) {
    const FileExtraction fx = extract("nix", "nix", "{ x = f" + repeat(" a", arguments) + "; }\n");
    EXPECT_EQ(fx.calls.size(), calls) << arguments;
  }
}

}  // namespace
}  // namespace qov
