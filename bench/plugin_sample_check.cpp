// Sampling check of one plugin over real sources (plugin_sample_check PLUGIN_ID DIR...): every
// file under the directories with one of the plugin's extensions is read once, parsed and
// extracted on one thread (the two steps timed apart, best of three rounds), and every
// callable found is checked against the source: its start byte lies on its start line, and
// its name occurs as a whole word in the declaration's text (for a name the source does not
// spell, the line alone). Prints the counts, the times of extraction beside pure parsing of
// the same bytes, each callable that fails the check (the exit status is 1 when one does),
// and every file whose tree holds an error node. For C, C++ and Objective-C the records of
// the first round then go through the declaration linker, and the declarations it folds
// are counted. A file the parser gives up on is counted and passed over.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lang/parser.hpp"
#include "lang/plugins/c_family_linker.hpp"
#include "lang/plugins.hpp"

namespace {

using Clock = std::chrono::steady_clock;

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether `word` occurs in `text` with no word character on either side.
bool has_word(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool left = at == 0 || !is_word_char(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool right = end >= text.size() || !is_word_char(text[end]);
    if (left && right) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: plugin_sample_check PLUGIN_ID DIR...\n");
    return 2;
  }
  qov::PluginRegistry registry;
  qov::build_plugin_registry(registry);
  const std::string id = argv[1];
  const qov::LanguagePlugin* plugin = qov::find_plugin(registry, id);
  if (plugin == nullptr) {
    std::fprintf(stderr, "no plugin %s\n", id.c_str());
    return 2;
  }
  const auto wanted = [&](const fs::path& p) {
    const std::string ext = p.extension().string();
    if (id == "cpp" && ext == ".h") return true;  // a C++ tree's headers are read as C++ there
    for (const std::string_view e : plugin->extensions()) {
      if (e == ext) return true;
    }
    return false;
  };
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  std::size_t bytes = 0;
  for (int a = 2; a < argc; ++a) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(argv[a], fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file() || !wanted(it->path())) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bytes += text.size();
      files.emplace_back(it->path().string(), std::move(text));
    }
  }
  std::sort(files.begin(), files.end());
  static const qov::NameSet no_names;
  const qov::ExtractContext ctx{&no_names, plugin->id(), false};

  const bool c_family = id == "c" || id == "cpp" || id == "objc";
  std::vector<qov::FileExtraction> kept;  // the first round's records, for the linker
  double best_parse = 1e300;
  double best_extract = 1e300;
  std::size_t callables = 0, calls = 0, imports = 0, bindings = 0, checked = 0, failed = 0, error_files = 0,
              unparsed = 0;
  for (int round = 0; round < 3; ++round) {
    double parse_ms = 0.0;
    double extract_ms = 0.0;
    callables = calls = imports = bindings = 0;  // the check itself runs in the first round only
    for (const auto& [path, text] : files) {
      const auto t0 = Clock::now();
      auto parsed = qov::parse_with_plugin(registry, id, text);
      if (!parsed) {
        // A file the parser gives up on (its work budget) is a skip in a real run too.
        if (round == 0) ++unparsed;
        continue;
      }
      const auto t1 = Clock::now();
      const qov::FileExtraction fx = plugin->extract(ctx, qov::FileId{0}, path, parsed.value().tree.get(), text);
      const auto t2 = Clock::now();
      parse_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
      extract_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
      callables += fx.callables.size();
      calls += fx.calls.size();
      imports += fx.imports.size();
      bindings += fx.type_bindings.size();
      if (round != 0) continue;
      if (ts_node_has_error(ts_tree_root_node(parsed.value().tree.get()))) {
        ++error_files;
        std::printf("ERROR NODES %s\n", path.c_str());
      }
      for (const qov::ExtractedCallable& c : fx.callables) {
        ++checked;
        // Callables the plugin names itself (a Kivy rule or unparsed stretch) have no
        // declaration text: only their start line is checked.
        const bool synthesized_name = id == "kivy" && (c.name == "kv_rule" || c.name == "kv_suite");
        const std::uint32_t line =
            1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + c.start_byte, '\n'));
        const std::string_view decl = std::string_view(text).substr(c.start_byte, c.end_byte - c.start_byte);
        // Names the source does not spell: synthesized handlers ("handler_at_N"), C#'s
        // add/remove accessors ("accessor"); their start line is still checked.
        const bool unspelt = synthesized_name || c.name == "accessor" ||
                             std::find(c.attributes.begin(), c.attributes.end(), "synthetic") != c.attributes.end();
        // An Objective-C selector ("insert:atIndex:") is written apart: its first part is the word.
        const std::string_view word =
            id == "objc" ? std::string_view(c.name).substr(0, c.name.find(':')) : std::string_view(c.name);
        if (line == c.start_line && (unspelt || has_word(decl, word))) continue;
        ++failed;
        if (failed <= 20) {
          std::printf("MISMATCH %s:%u %s (byte %u is on line %u)\n", path.c_str(), c.start_line,
                      c.qualified_name.c_str(), c.start_byte, line);
        }
      }
      if (c_family) kept.push_back(fx);
    }
    best_parse = std::min(best_parse, parse_ms);
    best_extract = std::min(best_extract, extract_ms);
  }
  std::printf("%s: %zu files, %.1f MB, %zu callables, %zu call records, %zu imports, %zu type bindings\n",
              id.c_str(), files.size(), bytes / 1e6, callables, calls, imports, bindings);
  std::printf("callables checked: %zu, start line without its declaration: %zu, files not parsed: %zu\n", checked,
              failed, unparsed);
  std::printf("files with error nodes: %zu\n", error_files);
  if (c_family) {
    std::size_t declarations = 0;
    std::size_t before = 0;
    for (const qov::FileExtraction& fx : kept) {
      before += fx.callables.size();
      for (const qov::ExtractedCallable& c : fx.callables) declarations += c.is_definition == 0 ? 1 : 0;
    }
    std::vector<qov::FileExtraction*> records;
    for (qov::FileExtraction& fx : kept) records.push_back(&fx);
    qov::link_c_family_declarations(records);
    std::size_t after = 0;
    std::size_t name_links = 0;
    for (const qov::FileExtraction& fx : kept) {
      after += fx.callables.size();
      name_links += fx.declaration_links.size();
    }
    std::printf("declarations: %zu, linked to their definitions: %zu, cross-file name links: %zu\n", declarations,
                before - after, name_links);
  }
  std::printf("%-24s %10s\n", "one thread, best of 3", "ms");
  std::printf("%-24s %10.1f\n", "parse (reference)", best_parse);
  std::printf("%-24s %10.1f\n", "extract", best_extract);
  std::printf("%-24s %10.3f\n", "extract / parse", best_extract / best_parse);
  return failed == 0 ? 0 : 1;
}
