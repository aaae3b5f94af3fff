// What the Go plugin's extraction costs beside parsing (go_extract_bench [tree]): every ".go"
// file under the tree (Go's own source tree by default, found through `go env GOROOT`) is
// read once, then parsed and extracted on one thread, the two steps timed apart
// (bench/extract_timing.hpp).
#include <cstdio>
#include <string>

#include "extract_timing.hpp"

namespace {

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
  return qov::bench::run_extract_timing("go", ".go", argc > 1 ? argv[1] : go_source_dir());
}
