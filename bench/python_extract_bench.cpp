// What the Python plugin's extraction costs beside parsing (python_extract_bench [tree]): every
// ".py" file under the tree (the interpreter's standard library directory by default, found
// through `python3`; its site-packages left out) is read once, then parsed and extracted on
// one thread, the two steps timed apart (bench/extract_timing.hpp).
#include <cstdio>
#include <string>

#include "extract_timing.hpp"

namespace {

std::string stdlib_dir() {
  FILE* p = popen("python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])'", "r");
  if (p == nullptr) return {};
  char buf[4096] = {};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  std::string dir = got ? buf : "";
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  return qov::bench::run_extract_timing("python", ".py", argc > 1 ? argv[1] : stdlib_dir(), "site-packages");
}
