// The plugin corpus: tests/fixtures/plugins/<id>/*.txt, each file a series of cases, each
// case a title, a source and the facts that plugin <id> must extract from it, dumped as
// fact_dump.hpp writes them:
//
//   === what the case shows
//   --- source                     (or: --- source path=pkg/m.py dead-code)
//   ...the file's text, every line up to the facts marker...
//   --- facts
//   ...one line per fact...
//
// The source is extracted as the file "m" + the plugin's first extension unless `path=`
// names another (its extension also picks the grammar); `dead-code` runs the extraction
// of a dead-code run. One test per plugin: --gtest_filter='Plugins/PluginCorpus.Cases/python'.
// QOV_REGEN_CORPUS=1 rewrites the facts from the current plugins instead of comparing
// (tests/fixtures/plugins/regen.sh); review the diff before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fact_dump.hpp"
#include "lang/parser.hpp"
#include "lang/plugins.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

fs::path corpus_root() { return fs::path(QOV_FIXTURES_DIR) / "plugins"; }

struct CorpusCase {
  std::string title;
  std::string options;  // the rest of the "--- source" line
  std::string source;
  std::string facts;
};

constexpr std::string_view kTitle = "=== ";
constexpr std::string_view kSource = "--- source";
constexpr std::string_view kFacts = "--- facts";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The cases of one file; a malformed file is a test failure naming the line.
std::vector<CorpusCase> parse_corpus(const std::string& text, const std::string& name) {
  std::vector<CorpusCase> cases;
  enum class In { Nothing, Header, Source, Facts } in = In::Nothing;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (line.starts_with(kTitle)) {
      cases.push_back({line.substr(kTitle.size()), "", "", ""});
      in = In::Header;
    } else if (in == In::Header && line.starts_with(kSource)) {
      cases.back().options = line.substr(kSource.size());
      in = In::Source;
    } else if (in == In::Source && line == kFacts) {
      in = In::Facts;
    } else if (in == In::Source) {
      cases.back().source += line + "\n";
    } else if (in == In::Facts) {
      if (!line.empty()) cases.back().facts += line + "\n";
    } else if (!line.empty()) {
      ADD_FAILURE() << name << ":" << number << ": expected \"=== title\" or \"--- source\", got: " << line;
    }
  }
  if (in == In::Header || in == In::Source) ADD_FAILURE() << name << ": the last case has no \"--- facts\"";
  return cases;
}

std::string write_corpus(const std::vector<CorpusCase>& cases) {
  std::string out;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) out += '\n';
    out += std::string(kTitle) + cases[i].title + "\n" + std::string(kSource) + cases[i].options + "\n" +
           cases[i].source + std::string(kFacts) + "\n" + cases[i].facts;
  }
  return out;
}

// The words of the options: "path=..." and "dead-code".
struct CaseOptions {
  std::string path;
  bool dead_code = false;
};

CaseOptions parse_options(const LanguagePlugin& plugin, const std::string& text) {
  CaseOptions o;
  o.path = "m" + std::string(plugin.extensions().front());
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (word.starts_with("path=")) {
      o.path = word.substr(5);
    } else if (word == "dead-code") {
      o.dead_code = true;
    } else {
      ADD_FAILURE() << "unknown case option: " << word;
    }
  }
  return o;
}

std::string extract_dump(const PluginRegistry& registry, const LanguagePlugin& plugin, const CorpusCase& c) {
  const CaseOptions o = parse_options(plugin, c.options);
  auto parsed = parse_with_plugin(registry, plugin.id(), c.source, o.path);
  if (!parsed) return "parse failed: " + parsed.error().to_line() + "\n";
  static const NameSet kNoNames;
  const ExtractContext ctx{&kNoNames, plugin.id(), o.dead_code, nullptr};
  return testing::dump_facts(plugin.extract(ctx, FileId{0}, o.path, parsed.value().tree.get(), c.source));
}

bool regenerating() {
  const char* v = std::getenv("QOV_REGEN_CORPUS");
  return v != nullptr && std::string_view(v) == "1";
}

// The plugin ids that have a corpus directory.
std::vector<std::string> corpus_ids() {
  std::vector<std::string> ids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(corpus_root(), ec)) {
    if (entry.is_directory()) ids.push_back(entry.path().filename().string());
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

const PluginRegistry& registry() {
  static const PluginRegistry plugins = [] {
    PluginRegistry r;
    build_plugin_registry(r);
    return r;
  }();
  return plugins;
}

class PluginCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(PluginCorpus, Cases) {
  const std::string& id = GetParam();
  const LanguagePlugin* plugin = find_plugin(registry(), id);
  ASSERT_NE(plugin, nullptr) << "tests/fixtures/plugins/" << id << " names no plugin";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpus_root() / id)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no cases in tests/fixtures/plugins/" << id;
  for (const fs::path& file : files) {
    const std::string name = id + "/" + file.filename().string();
    std::vector<CorpusCase> cases = parse_corpus(read_text(file), name);
    EXPECT_FALSE(cases.empty()) << name;
    for (CorpusCase& c : cases) {
      const std::string got = extract_dump(registry(), *plugin, c);
      if (regenerating()) {
        c.facts = got;
      } else {
        EXPECT_EQ(got, c.facts) << name << ": " << c.title;
      }
    }
    if (regenerating()) std::ofstream(file, std::ios::binary | std::ios::trunc) << write_corpus(cases);
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginCorpus, ::testing::ValuesIn(corpus_ids()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The corpus format itself: what a reader gets back from what the writer wrote.
TEST(PluginCorpusFormat, ReadsBackWhatItWrites) {
  const std::vector<CorpusCase> cases = {
      {"first", " dead-code", "def f():\n\n    pass\n", "callable x\ncall y\n"},
      {"second", "", "", ""},
  };
  const std::string text = write_corpus(cases);
  const std::vector<CorpusCase> back = parse_corpus(text, "format");
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].title, cases[i].title);
    EXPECT_EQ(back[i].options, cases[i].options);
    EXPECT_EQ(back[i].source, cases[i].source);
    EXPECT_EQ(back[i].facts, cases[i].facts);
  }
}

}  // namespace
}  // namespace qov
