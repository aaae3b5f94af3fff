// What the dead-code analysis knows about each language, one row per plugin id: the names
// the runtime calls as entry points and lifecycle hooks, the test-name convention, whether
// double-underscore names are runtime hooks, the trust tier a language gets regardless of
// its plugin's capabilities, and the known blind spots of its extraction. A language
// without a row gets the default row (no extra names, the generic test-name convention).
// Rows are compared with the language text exactly, case included.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qov {

// How a language names its tests (prefixes compared on bytes, case-sensitive).
enum class TestNameRule : std::uint8_t {
  TestPrefix,  // "test_" or "Test"
  Go,          // "Test"/"Fuzz" followed by more, or "Benchmark"/"Example" with or without more
  Python,      // "test_", or exactly "setUp" or "tearDown"
  Ruby,        // "test_"
  None,        // no convention (Rust: tests are found by their attributes)
};

// A tier fixed by the language itself; otherwise the capabilities decide it.
enum class TierRule : std::uint8_t { ByCapabilities, ScriptDriven, Descriptor };

struct DeadCodeLanguageRow {
  std::string_view id;
  std::span<const std::string_view> main_names;       // entry points besides "main"
  std::span<const std::string_view> lifecycle_names;
  TestNameRule test_names = TestNameRule::TestPrefix;
  bool dunder_hooks = false;  // names of 5+ bytes that begin and end with "__" are runtime hooks
  TierRule tier = TierRule::ByCapabilities;
  std::span<const std::string_view> notes;            // limitation notes, in report order
  bool runtime_bound = false;    // every callable is bound and invoked by the runtime (Kivy rules)
  bool rust_items = false;       // implicit trait methods and `pub use` re-exports are roots
};

// The rows, ascending by id.
std::span<const DeadCodeLanguageRow> deadcode_language_rows();

// The row of `language`, or the default row (empty id). Thread-safe; the result lives as
// long as the module.
const DeadCodeLanguageRow& deadcode_language_row(std::string_view language);

}  // namespace qov
