// Sampling check of one plugin over real sources (plugin_sample_check PLUGIN_ID DIR...): every
// file under the directories with one of the plugin's extensions is read once, parsed and
// extracted on one thread (the two steps timed apart, best of three rounds), and every
// callable found is checked against the source: its start byte lies on its start line, and
// its name occurs as a whole word in the declaration's text. Prints the counts, the times of
// extraction beside pure parsing of the same bytes, and each callable that fails the check
// (the exit status is 1 when one does). A file the parser gives up on is counted and passed
// over.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lang/parser.hpp"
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

  double best_parse = 1e300;
  double best_extract = 1e300;
  std::size_t callables = 0, calls = 0, imports = 0, bindings = 0, checked = 0, failed = 0, unparsed = 0;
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
      for (const qov::ExtractedCallable& c : fx.callables) {
        ++checked;
        const std::uint32_t line =
            1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + c.start_byte, '\n'));
        const std::string_view decl = std::string_view(text).substr(c.start_byte, c.end_byte - c.start_byte);
        if (line == c.start_line && has_word(decl, c.name)) continue;
        ++failed;
        if (failed <= 20) {
          std::printf("MISMATCH %s:%u %s (byte %u is on line %u)\n", path.c_str(), c.start_line,
                      c.qualified_name.c_str(), c.start_byte, line);
        }
      }
    }
    best_parse = std::min(best_parse, parse_ms);
    best_extract = std::min(best_extract, extract_ms);
  }
  std::printf("%s: %zu files, %.1f MB, %zu callables, %zu call records, %zu imports, %zu type bindings\n",
              id.c_str(), files.size(), bytes / 1e6, callables, calls, imports, bindings);
  std::printf("callables checked: %zu, start line without its declaration: %zu, files not parsed: %zu\n", checked,
              failed, unparsed);
  std::printf("%-24s %10s\n", "one thread, best of 3", "ms");
  std::printf("%-24s %10.1f\n", "parse (reference)", best_parse);
  std::printf("%-24s %10.1f\n", "extract", best_extract);
  std::printf("%-24s %10.3f\n", "extract / parse", best_extract / best_parse);
  return failed == 0 ? 0 : 1;
}
