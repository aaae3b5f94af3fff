// What the JavaScript and TypeScript plugins' extraction costs beside parsing, and how many
// TypeScript files parse with errors under each grammar choice
// (javascript_extract_bench tree...):
// every JavaScript (.js .mjs .cjs .jsx) and TypeScript (.ts .mts .cts .tsx) file under the
// trees is read once, then parsed and extracted on one thread, the two steps timed apart;
// the best of three rounds of each is printed with the ratio of extraction to parsing.
// TypeScript files are also parsed once with the TSX grammar alone (every TypeScript file
// parsed as TSX), so the share of error trees is printed for both choices.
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

struct SourceFile {
  std::string path;
  std::string text;
  const char* plugin;  // "javascript" or "typescript"
};

const char* plugin_of(const std::filesystem::path& p) {
  const std::string ext = p.extension().string();
  if (ext == ".js" || ext == ".mjs" || ext == ".cjs" || ext == ".jsx") return "javascript";
  if (ext == ".ts" || ext == ".mts" || ext == ".cts" || ext == ".tsx") return "typescript";
  return nullptr;
}

bool has_error(const qov::ParsedTree& parsed) { return ts_node_has_error(ts_tree_root_node(parsed.tree.get())); }

struct Totals {
  std::size_t files = 0;
  std::size_t bytes = 0;
  std::size_t callables = 0;
  std::size_t calls = 0;
  std::size_t imports = 0;
  std::size_t errors = 0;
  double parse_ms = 0.0;
  double extract_ms = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: javascript_extract_bench tree...\n");
    return 2;
  }
  std::vector<SourceFile> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(argv[i], fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const char* plugin = it->is_regular_file() ? plugin_of(it->path()) : nullptr;
      if (plugin == nullptr) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.size() > 10u * 1024 * 1024) continue;  // the walk's size limit
      files.push_back({it->path().string(), std::move(text), plugin});
    }
  }
  qov::PluginRegistry registry;
  qov::build_plugin_registry(registry);
  const qov::NameSet no_names;

  Totals best[2];  // javascript, typescript
  for (Totals& t : best) t.parse_ms = t.extract_ms = 1e300;
  Totals round_totals[2];
  for (int round = 0; round < 3; ++round) {
    Totals now[2];
    for (const SourceFile& f : files) {
      const bool ts = std::string_view(f.plugin) == "typescript";
      const qov::LanguagePlugin* plugin = qov::find_plugin(registry, f.plugin);
      const qov::ExtractContext ctx{&no_names, plugin->id(), false};
      const auto t0 = Clock::now();
      auto parsed = qov::parse_with_plugin(registry, f.plugin, f.text, f.path);
      if (!parsed) return 1;
      const auto t1 = Clock::now();
      const qov::FileExtraction fx = plugin->extract(ctx, qov::FileId{0}, f.path, parsed.value().tree.get(), f.text);
      const auto t2 = Clock::now();
      Totals& t = now[ts ? 1 : 0];
      t.files += 1;
      t.bytes += f.text.size();
      t.callables += fx.callables.size();
      t.calls += fx.calls.size();
      t.imports += fx.imports.size();
      t.errors += has_error(parsed.value()) ? 1 : 0;
      t.parse_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
      t.extract_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    for (int k = 0; k < 2; ++k) {
      best[k].parse_ms = std::min(best[k].parse_ms, now[k].parse_ms);
      best[k].extract_ms = std::min(best[k].extract_ms, now[k].extract_ms);
      round_totals[k] = now[k];
    }
  }
  // Before the per-extension grammar: every TypeScript file parsed with TSX.
  std::size_t tsx_errors = 0;
  for (const SourceFile& f : files) {
    if (std::string_view(f.plugin) != "typescript") continue;
    auto parsed = qov::parse_with_plugin(registry, "typescript", f.text);
    if (!parsed) return 1;
    tsx_errors += has_error(parsed.value()) ? 1 : 0;
  }

  const char* names[2] = {"javascript", "typescript"};
  for (int k = 0; k < 2; ++k) {
    const Totals& t = round_totals[k];
    if (t.files == 0) continue;
    std::printf("%s: %zu files, %.1f MB, %zu callables, %zu call records, %zu imports, %zu error trees (%.2f%%)\n",
                names[k], t.files, t.bytes / 1e6, t.callables, t.calls, t.imports, t.errors,
                100.0 * static_cast<double>(t.errors) / static_cast<double>(t.files));
    std::printf("  %-26s %10s\n", "one thread, best of 3", "ms");
    std::printf("  %-26s %10.1f\n", "parse (reference)", best[k].parse_ms);
    std::printf("  %-26s %10.1f\n", "extract", best[k].extract_ms);
    std::printf("  %-26s %10.3f\n", "extract / parse", best[k].extract_ms / best[k].parse_ms);
  }
  if (round_totals[1].files > 0) {
    const double n = static_cast<double>(round_totals[1].files);
    std::printf("typescript error trees: %zu (%.2f%%) all parsed as TSX, %zu (%.2f%%) by extension\n", tsx_errors,
                100.0 * static_cast<double>(tsx_errors) / n, round_totals[1].errors,
                100.0 * static_cast<double>(round_totals[1].errors) / n);
  }
  return 0;
}
