// What a plugin's extraction costs beside parsing, shared by the per-language extract
// benches: every file of one extension under a tree is read once, then parsed and extracted
// on one thread, the two steps timed apart; the best of three rounds of each is printed with
// the ratio of extraction to parsing (the extraction overhead over pure parsing).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/parser.hpp"
#include "lang/plugins.hpp"

namespace qov::bench {

// Runs the bench for plugin `lang` over the files with `extension` under `root`, not
// descending into directories named `skip_dir`. Returns the process exit code.
inline int run_extract_timing(std::string_view lang, std::string_view extension, const std::string& root,
                              std::string_view skip_dir = {}) {
  namespace fs = std::filesystem;
  using Clock = std::chrono::steady_clock;
  if (root.empty() || !fs::is_directory(root)) {
    std::fprintf(stderr, "no tree to read (give a directory)\n");
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  std::size_t bytes = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!skip_dir.empty() && it->is_directory() && it->path().filename() == skip_dir) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() != extension) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes += text.size();
    files.emplace_back(it->path().string(), std::move(text));
  }
  PluginRegistry registry;
  build_plugin_registry(registry);
  const LanguagePlugin* plugin = find_plugin(registry, lang);
  if (plugin == nullptr) return 2;
  const NameSet no_names;
  const ExtractContext ctx{&no_names, lang, false};

  // Each file is parsed, then extracted, timing the two steps apart; the parse time is the
  // reference measured in the same run on the same bytes.
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double best_parse = 1e300;
  double best_extract = 1e300;
  std::size_t callables = 0;
  std::size_t calls = 0;
  std::size_t unparsed = 0;  // files the parser refused (test data holds some on purpose)
  for (int round = 0; round < 3; ++round) {
    double parse_ms = 0.0;
    double extract_ms = 0.0;
    callables = calls = unparsed = 0;
    for (const auto& [path, text] : files) {
      const auto t0 = Clock::now();
      auto parsed = parse_with_plugin(registry, lang, text, path);
      if (!parsed) {
        ++unparsed;
        continue;
      }
      const auto t1 = Clock::now();
      const FileExtraction fx = plugin->extract(ctx, FileId{0}, path, parsed.value().tree.get(), text);
      extract_ms += ms(Clock::now() - t1);
      parse_ms += ms(t1 - t0);
      callables += fx.callables.size();
      calls += fx.calls.size();
    }
    best_parse = std::min(best_parse, parse_ms);
    best_extract = std::min(best_extract, extract_ms);
  }
  std::printf("%zu files (%zu not parsed), %.1f MB, %zu callables, %zu call records\n", files.size(), unparsed,
              bytes / 1e6, callables, calls);
  std::printf("%-24s %10s\n", "one thread, best of 3", "ms");
  std::printf("%-24s %10.1f\n", "parse (reference)", best_parse);
  std::printf("%-24s %10.1f\n", "extract", best_extract);
  std::printf("%-24s %10.3f\n", "extract / parse", best_extract / best_parse);
  return 0;
}

}  // namespace qov::bench
