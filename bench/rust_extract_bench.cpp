// What the Rust plugin's extraction costs beside parsing (rust_extract_bench [tree]): every
// ".rs" file under the tree (by default the crate sources of the cargo registry cache that
// the build's own `cargo fetch` fills, ~/.cache/qov/cargo-home/registry/src) is read once,
// then parsed and extracted on one thread, the two steps timed apart
// (bench/extract_timing.hpp). Extraction reads each file's nearest Cargo.toml, so its figure
// includes that lookup.
#include <cstdlib>
#include <string>

#include "extract_timing.hpp"

int main(int argc, char** argv) {
  std::string root;
  if (argc > 1) {
    root = argv[1];
  } else if (const char* home = std::getenv("HOME")) {
    root = std::string(home) + "/.cache/qov/cargo-home/registry/src";
  }
  return qov::bench::run_extract_timing("rust", ".rs", root);
}
