// What the Go plugin's extraction costs beside parsing (go_extract_bench [tree]): every ".go"
// file under the tree (Go's own source tree by default, found through `go env GOROOT`) is
// read once, then parsed and extracted on one thread, the two steps
// timed apart; the best of three rounds of each is printed with the ratio of extraction to
// parsing (the extraction overhead over pure parsing).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lang/parser.hpp"
#include "lang/plugins.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string go_source_dir() {
  FILE* p = popen("go env GOROOT 2>/dev/null", "r");
  if (p == nullptr) return {};
  char buf[4096] = {};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  std::string dir = got ? buf : "";
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
  return dir.empty() ? dir : dir + "/src";
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string root = argc > 1 ? argv[1] : go_source_dir();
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
    if (!it->is_regular_file() || it->path().extension() != ".go") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes += text.size();
    files.emplace_back(it->path().string(), std::move(text));
  }
  qov::PluginRegistry registry;
  qov::build_plugin_registry(registry);
  const qov::LanguagePlugin* go = qov::find_plugin(registry, "go");
  const qov::NameSet no_names;
  const qov::ExtractContext ctx{&no_names, "go", false};

  // Each file is parsed, then extracted, timing the two steps apart; the parse time is the
  // reference measured in the same run on the same bytes.
  double best_parse = 1e300;
  double best_extract = 1e300;
  std::size_t callables = 0;
  std::size_t calls = 0;
  std::size_t unparsed = 0;  // files the parser refused (Go's test data holds some on purpose)
  for (int round = 0; round < 3; ++round) {
    double parse_ms = 0.0;
    double extract_ms = 0.0;
    callables = calls = unparsed = 0;
    for (const auto& [path, text] : files) {
      const auto t0 = Clock::now();
      auto parsed = qov::parse_with_plugin(registry, "go", text);
      if (!parsed) {
        ++unparsed;
        continue;
      }
      const auto t1 = Clock::now();
      const qov::FileExtraction fx = go->extract(ctx, qov::FileId{0}, path, parsed.value().tree.get(), text);
      extract_ms += ms_since(t1);
      parse_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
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
