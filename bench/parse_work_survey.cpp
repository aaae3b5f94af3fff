// The parse work of real source trees, to place the parse work budget.
//
//   parse_work_survey [--jobs N] [--top K] [--budgeted] TREE...
//
// Walks the trees as an analysis does, detects each file's language, and parses it with
// no budget, counting its work (parse operations and bytes read by the lexer). Prints, per
// language, the files, bytes, total work, the highest work per byte and the highest work
// of any file; then the K files with the highest work per byte and with the highest work,
// each beside the budget the analysis gives a file of its size and the margin between the
// two (budget / work). A margin below 1 means the analysis would abandon that file.
//
// With --budgeted the files are parsed within the analysis's budget instead, and the
// abandoned ones are listed with the time their parse took until it was given up (for
// crafted inputs: how long the budget lets them run).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/facts.hpp"
#include "driver/pool.hpp"
#include "driver/worker_count.hpp"
#include "lang/detect.hpp"
#include "lang/parser.hpp"
#include "lang/plugins/structured.hpp"
#include "walk/walker.hpp"

namespace {

struct Sample {
  std::string path;
  std::string language;
  std::size_t bytes = 0;
  std::uint64_t work = 0;
  qov::ParseWork parts;
  bool abandoned = false;
  double ms = 0;
  double per_byte() const { return bytes == 0 ? 0.0 : static_cast<double>(work) / static_cast<double>(bytes); }
  double margin() const {
    return work == 0 ? 1e300 : static_cast<double>(qov::parse_work_budget(bytes)) / static_cast<double>(work);
  }
};

struct Totals {
  std::size_t files = 0, bytes = 0;
  std::uint64_t work = 0;
  double max_per_byte = 0;
  std::uint64_t max_work = 0;
};

void print_sample(const Sample& s) {
  const double b = s.bytes == 0 ? 1.0 : static_cast<double>(s.bytes);
  std::printf("  %-12s %10zu B %14llu work %8.2f /B (ops %.2f, read %.2f, alloc %.1f /B)  budget %14llu  margin %8.1fx  %s\n",
              s.language.c_str(), s.bytes, static_cast<unsigned long long>(s.work), s.per_byte(),
              static_cast<double>(s.parts.operations) / b, static_cast<double>(s.parts.bytes_read) / b,
              static_cast<double>(s.parts.bytes_allocated) / b,
              static_cast<unsigned long long>(qov::parse_work_budget(s.bytes)), s.margin(), s.path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t jobs = qov::default_worker_count();
  std::size_t top = 10;
  bool budgeted = false;
  std::vector<std::string> trees;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--budgeted") == 0) {
      budgeted = true;
    } else if (std::strcmp(argv[i], "--top") == 0 && i + 1 < argc) {
      top = std::strtoull(argv[++i], nullptr, 10);
    } else {
      trees.emplace_back(argv[i]);
    }
  }
  if (trees.empty()) {
    std::fprintf(stderr, "usage: parse_work_survey [--jobs N] [--top K] TREE...\n");
    return 2;
  }

  qov::WalkOptions w;
  w.max_file_size = 26'214'400;
  w.roots = trees;
  auto walked = qov::walk_roots(w);
  if (!walked) {
    std::fprintf(stderr, "walk failed: %s\n", walked.error().to_line().c_str());
    return 1;
  }
  qov::PluginRegistry registry;
  qov::build_plugin_registry(registry);
  auto pool = qov::WorkerPool::build(jobs);
  if (!pool) {
    std::fprintf(stderr, "%s\n", pool.error().to_line().c_str());
    return 1;
  }
  const auto& files = walked.value().files;
  auto samples = pool.value()->run([&] {
    return qov::parallel_map_indexed<Sample>(files.size(), [&](std::size_t i) {
      Sample s;
      const auto det = qov::detect_language(registry, files[i].path);
      if (!det.plugin_id) return s;
      std::ifstream in(files[i].path, std::ios::binary);
      std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (*det.plugin_id == "python" && qov::is_notebook_path(files[i].path)) {
        auto text = qov::notebook_to_python(src);
        if (!text) return s;
        src = std::move(*text);
      }
      const std::uint64_t budget = budgeted ? qov::parse_work_budget(src.size()) : qov::kUnlimitedParseWork;
      auto parsed = qov::parse_with_plugin(registry, *det.plugin_id, src, budget);
      if (!parsed) return s;
      s.path = files[i].path;
      s.language = std::string(*det.plugin_id);
      s.bytes = src.size();
      s.work = parsed.value().work;
      s.parts = parsed.value().parts;
      s.abandoned = parsed.value().abandoned();
      s.ms = parsed.value().parse_ms;
      return s;
    });
  });
  samples.erase(std::remove_if(samples.begin(), samples.end(), [](const Sample& s) { return s.path.empty(); }),
                samples.end());

  std::map<std::string, Totals> by_language;
  for (const auto& s : samples) {
    auto& t = by_language[s.language];
    t.files++;
    t.bytes += s.bytes;
    t.work += s.work;
    if (s.bytes >= 1024) t.max_per_byte = std::max(t.max_per_byte, s.per_byte());
    t.max_work = std::max(t.max_work, s.work);
  }
  std::printf("budget: max(%llu, %llu x bytes) units of work (parse operations + bytes read + bytes allocated / %llu)\n\n",
              static_cast<unsigned long long>(qov::kParseWorkFloor),
              static_cast<unsigned long long>(qov::kParseWorkPerByte),
              static_cast<unsigned long long>(qov::kParseAllocatedBytesPerUnit));
  std::printf("%-12s %7s %12s %16s %10s %14s\n", "language", "files", "bytes", "work", "max work/B", "max work");
  for (const auto& [lang, t] : by_language) {
    std::printf("%-12s %7zu %12zu %16llu %10.2f %14llu\n", lang.c_str(), t.files, t.bytes,
                static_cast<unsigned long long>(t.work), t.max_per_byte, static_cast<unsigned long long>(t.max_work));
  }

  auto show = [&](const char* title, auto key) {
    std::vector<const Sample*> order;
    for (const auto& s : samples) order.push_back(&s);
    std::sort(order.begin(), order.end(), [&](const Sample* a, const Sample* b) { return key(*a) > key(*b); });
    std::printf("\n%s\n", title);
    for (std::size_t i = 0; i < std::min(top, order.size()); ++i) print_sample(*order[i]);
  };
  show("highest work per byte (files of 1 KiB or more):",
       [](const Sample& s) { return s.bytes >= 1024 ? s.per_byte() : 0.0; });
  show("highest work:", [](const Sample& s) { return static_cast<double>(s.work); });
  show("smallest margin:", [](const Sample& s) { return -s.margin(); });

  std::size_t over = 0;
  for (const auto& s : samples) over += s.margin() < 1.0 || s.abandoned ? 1 : 0;
  if (budgeted) {
    std::printf("\nabandoned at the budget:\n");
    for (const auto& s : samples) {
      if (s.abandoned) std::printf("  %-12s %10zu B  abandoned after %.0f ms  %s\n", s.language.c_str(), s.bytes, s.ms, s.path.c_str());
    }
    std::printf("\nslowest parses:\n");
    std::vector<const Sample*> order;
    for (const auto& s : samples) order.push_back(&s);
    std::sort(order.begin(), order.end(), [](const Sample* a, const Sample* b) { return a->ms > b->ms; });
    for (std::size_t i = 0; i < std::min(top, order.size()); ++i) {
      std::printf("  %8.0f ms", order[i]->ms);
      print_sample(*order[i]);
    }
  }
  std::printf("\n%zu files, %zu over the budget\n", samples.size(), over);
  return over == 0 ? 0 : 1;
}
