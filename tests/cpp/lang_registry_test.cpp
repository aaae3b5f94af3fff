#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "lang/detect.hpp"
#include "lang/grammars.hpp"
#include "lang/parser.hpp"
#include "lang_fixture.hpp"

namespace qov {
namespace {

using namespace lang_testing;

TEST(LangRegistry, ListsTheFortySixIdsInRegistryOrder) {
  const std::vector<std::string_view> expected = {
      "rust",    "python",     "kivy",     "javascript", "typescript", "go",      "java",    "kotlin",
      "c",       "cpp",        "csharp",   "bash",       "ruby",       "swift",   "lua",     "php",
      "dart",    "scala",      "hcl",      "zig",        "objc",       "r",       "groovy",  "julia",
      "perl",    "elixir",     "erlang",   "fortran",    "clojure",    "haskell", "ocaml",   "powershell",
      "solidity", "fsharp",    "starlark", "cmake",      "nix",        "verilog", "vhdl",    "asm",
      "smithy",  "proto",      "graphql",  "openapi",    "asyncapi",   "lean"};
  EXPECT_EQ(list_plugin_ids(), expected);

  PluginRegistry a;
  build_plugin_registry(a);
  PluginRegistry b;
  build_plugin_registry(b);
  EXPECT_EQ(a, b) << "one object per plugin type";

  EXPECT_EQ(find_plugin(a, "cpp"), a[9]);
  EXPECT_EQ(find_plugin(a, "Cpp"), nullptr);
  EXPECT_EQ(find_plugin(a, ""), nullptr);
}

TEST(LangRegistry, IdentityAnswersFollowTheTable) {
  std::set<std::string_view> names;
  std::vector<std::string_view> with_capabilities;
  for (const LanguagePlugin* p : registry()) {
    SCOPED_TRACE(std::string(p->id()));
    EXPECT_TRUE(p->debug_name().ends_with("Plugin"));
    EXPECT_TRUE(names.insert(p->debug_name()).second);
    EXPECT_FALSE(p->extensions().empty());
    for (std::string_view ext : p->extensions()) EXPECT_TRUE(ext.starts_with('.'));
    EXPECT_NE(p->language(), nullptr);
    if (p->capabilities() != PluginCapabilities{}) with_capabilities.push_back(p->id());
    if (p->id() == "kivy") {
      EXPECT_EQ(p->max_line_len(), std::optional<std::size_t>(32768));
    } else {
      EXPECT_EQ(p->max_line_len(), std::nullopt);
    }
  }
  EXPECT_EQ(with_capabilities, (std::vector<std::string_view>{"rust", "python", "javascript", "typescript", "go",
                                                              "java", "kotlin", "c", "cpp", "csharp", "ruby", "php",
                                                              "perl", "elixir", "solidity"}));

  const auto& python = plugin("python");
  EXPECT_EQ(python.debug_name(), "PythonPlugin");
  EXPECT_EQ(std::vector<std::string_view>(python.shebangs().begin(), python.shebangs().end()),
            (std::vector<std::string_view>{"python3", "python", "python2"}));
  EXPECT_EQ(python.capabilities(), (PluginCapabilities{true, true, true, true, true, true, true, true}));
  EXPECT_EQ(plugin("rust").capabilities(), (PluginCapabilities{.has_visibility = true,
                                                               .captures_attributes = true,
                                                               .records_reexports = true,
                                                               .records_module_paths = true,
                                                               .records_value_references = true,
                                                               .runs_unreachable_pass = true,
                                                               .records_base_types = true}));
  EXPECT_EQ(plugin("go").capabilities(), (PluginCapabilities{.has_visibility = true,
                                                             .records_module_paths = true,
                                                             .records_value_references = true,
                                                             .runs_unreachable_pass = true}));
  EXPECT_EQ(plugin("c").capabilities(), (PluginCapabilities{.runs_unreachable_pass = true}));
  EXPECT_EQ(plugin("solidity").capabilities(), (PluginCapabilities{.has_visibility = true}));

  // Every plugin parses with the grammar of its own id, but for these.
  const std::pair<std::string_view, std::string_view> other_grammar[] = {
      // A ruling replaces this pin: ".ts", ".mts" and ".cts" go to the TypeScript grammar and
      // only ".tsx" to TSX. The JavaScript/TypeScript work changes this row (and
      // test_typescript_files_parse_with_the_typescript_grammar in tests/py stops failing).
      {"typescript", "tsx"},
      {"openapi", "yaml"},
      {"asyncapi", "yaml"},
      {"clojure", "clojure_orchard"},
      {"csharp", "c_sharp"},
  };
  for (const LanguagePlugin* p : registry()) {
    std::string_view grammar = p->id();
    for (const auto& [plugin_id, grammar_id] : other_grammar) {
      if (plugin_id == p->id()) grammar = grammar_id;
    }
    EXPECT_EQ(p->language(), grammar_language(grammar)) << p->id() << " should parse with " << grammar;
  }
}

TEST(LangRegistry, ExtensionsAreClaimedAsTheTableSays) {
  auto owners = [](std::string_view ext) {
    std::vector<std::string_view> ids;
    for (const LanguagePlugin* p : registry()) {
      for (std::string_view e : p->extensions()) {
        if (e == ext) ids.push_back(p->id());
      }
    }
    return ids;
  };
  using Ids = std::vector<std::string_view>;
  for (std::string_view ext : {".yaml", ".yml", ".json"}) EXPECT_EQ(owners(ext), (Ids{"openapi", "asyncapi"})) << ext;
  EXPECT_EQ(owners(".h"), Ids{"c"});
  EXPECT_EQ(owners(".C"), Ids{"cpp"});
  EXPECT_EQ(owners(".c"), Ids{"c"});
  EXPECT_EQ(owners(".S"), Ids{"asm"});
  EXPECT_EQ(owners(".s"), Ids{"asm"});
  EXPECT_EQ(owners(".r"), Ids{"r"});
  EXPECT_EQ(owners(".R"), Ids{"r"});
  EXPECT_EQ(owners(".ipynb"), Ids{"python"});
  EXPECT_EQ(owners(".ts"), Ids{"typescript"});
  EXPECT_EQ(owners(".kv"), Ids{"kivy"});
  EXPECT_EQ(owners(".H"), Ids{});
}

// Every row's grammars are linked, and every plugin's grammar table resolves against each
// of them: a kind or field a grammar lacks (a misspelling, a grammar that names it
// differently) fails here instead of silently yielding no facts.
TEST(LangRegistry, EveryGrammarTableResolvesAgainstEachOfItsGrammars) {
  std::size_t tables = 0;
  for (const PluginRow* row : plugin_rows()) {
    SCOPED_TRACE(std::string(row->id));
    std::vector<const TSLanguage*> grammars{grammar_language(row->grammar)};
    for (const ExtensionGrammar& g : row->grammar_by_extension) grammars.push_back(grammar_language(g.grammar));
    for (const TSLanguage* language : grammars) {
      ASSERT_NE(language, nullptr) << "a grammar id the row names is not linked";
      if (row->grammar_gaps != nullptr) {
        EXPECT_EQ(row->grammar_gaps(language), std::vector<std::string>{});
      }
    }
    tables += row->grammar_gaps != nullptr ? 1 : 0;
  }
  EXPECT_GE(tables, 1u);  // Python's at least
  // The check itself: a grammar without the plugin's kinds is reported, not accepted.
  const PluginRow* python = plugin_rows()[1];
  ASSERT_EQ(python->id, "python");
  const std::vector<std::string> gaps = python->grammar_gaps(grammar_language("rust"));
  EXPECT_NE(std::find(gaps.begin(), gaps.end(), "kind function_definition"), gaps.end());
}

// A row may name a grammar per extension (TypeScript's .ts beside .tsx): the file's
// extension picks it, without regard to ASCII case; every other file takes the row's own.
TEST(LangRegistry, ARowPicksItsGrammarByExtension) {
  static constexpr std::string_view kExtensions[] = {".ts", ".tsx"};
  static constexpr ExtensionGrammar kByExtension[] = {{".ts", "javascript"}};
  const PluginRow row{.debug_name = "TestPlugin", .id = "test", .extensions = kExtensions, .grammar = "tsx",
                      .grammar_by_extension = kByExtension};
  const RowPlugin plugin(row);
  EXPECT_EQ(plugin.language(), grammar_language("tsx"));
  EXPECT_EQ(plugin.language_for("src/a.ts"), grammar_language("javascript"));
  EXPECT_EQ(plugin.language_for("src/A.TS"), grammar_language("javascript"));
  EXPECT_EQ(plugin.language_for("src/a.tsx"), grammar_language("tsx"));
  EXPECT_EQ(plugin.language_for("src/.ts"), grammar_language("tsx"));
  EXPECT_EQ(plugin.language_for("ts"), grammar_language("tsx"));
  // A row without facts yet answers with the file's identity.
  const FileExtraction rec = plugin.extract(ExtractContext{}, FileId{3}, "src/a.ts", nullptr, "");
  EXPECT_EQ(rec.language, "test");
  EXPECT_EQ(rec.file, FileId{3});
}

// A plugin whose facts are not extracted yet still answers with the file's identity.
TEST(LangRegistry, ExtractAlwaysReturnsTheFilesRecord) {
  const NameSet no_registrars;
  for (const LanguagePlugin* p : registry()) {
    SCOPED_TRACE(std::string(p->id()));
    ExtractContext ctx{&no_registrars, p->id(), false};
    auto parsed = parse_with_plugin(registry(), p->id(), "");
    ASSERT_TRUE(parsed.ok());
    const FileExtraction rec = p->extract(ctx, FileId{7}, "dir/file.x", parsed.value().tree.get(), "");
    EXPECT_EQ(rec.path, "dir/file.x");
    EXPECT_EQ(rec.language, p->id());
    EXPECT_EQ(rec.file, FileId{7});
    EXPECT_TRUE(rec.callables.empty());
    EXPECT_TRUE(rec.calls.empty());
    // An empty file imports nothing; a plugin that names its file's package or crate in a
    // root fact ("package-root", "crate-root") still does.
    for (const ImportFact& f : rec.imports) EXPECT_TRUE(f.kind.ends_with("-root")) << f.kind;

    const FileExtraction no_tree = p->extract(ctx, FileId{0}, "x", nullptr, "");
    EXPECT_EQ(no_tree.language, p->id());
  }
}

// The sample of each plugin: its own file under fixtures/plugins when the registry implies
// a file kind of its own, else the sample of its grammar. (Directories there hold the
// plugins' corpora.)
std::vector<fs::path> samples_of(const LanguagePlugin& p) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fixtures_dir() / "plugins")) {
    if (entry.is_regular_file() && entry.path().stem() == p.id()) found.push_back(entry.path());
  }
  if (!found.empty()) return found;
  for (const LinkedGrammar& g : linked_grammars()) {
    if (g.language() != p.language()) continue;
    for (const auto& entry : fs::directory_iterator(fixtures_dir() / "grammars")) {
      if (entry.path().stem() == g.id) found.push_back(entry.path());
    }
  }
  return found;
}

// Every plugin detects and parses a real sample of its language without error nodes.
TEST(LangRegistry, EveryPluginDetectsAndParsesItsSample) {
  const NameSet no_registrars;
  for (const LanguagePlugin* p : registry()) {
    const std::vector<fs::path> samples = samples_of(*p);
    ASSERT_FALSE(samples.empty()) << "no sample for " << p->id();
    for (const fs::path& sample : samples) {
      SCOPED_TRACE(sample.filename().string());
      EXPECT_EQ(detect_language(registry(), sample).plugin_id, std::optional(p->id()));
      const std::string source = read_bytes(sample);
      auto parsed = parse_with_plugin(registry(), p->id(), source);
      ASSERT_TRUE(parsed.ok()) << parsed.error().to_line();
      const TSTree* tree = parsed.value().tree.get();
      EXPECT_EQ(first_error(tree), "");
      EXPECT_GT(ts_node_named_child_count(ts_tree_root_node(tree)), 0u);
      EXPECT_FALSE(tree_depth_exceeds(tree, 4000));
      ExtractContext ctx{&no_registrars, p->id(), false};
      EXPECT_EQ(p->extract(ctx, FileId{0}, sample.string(), tree, source).language, p->id());
    }
  }
}

}  // namespace
}  // namespace qov
