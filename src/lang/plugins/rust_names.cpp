#include "lang/plugins/rust_names.hpp"

#include <algorithm>
#include <array>

#include "core/unicode.hpp"

namespace qov {
namespace {

// Where the '}' that closes the '{' at `open` stands; none when it is never closed.
std::optional<std::size_t> closing_brace(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

void flatten_into(std::string_view raw, std::vector<UsePath>& out) {
  const std::string_view text = trim_white_space(raw);
  if (text.empty()) return;
  std::optional<std::size_t> group;
  int depth = 0;
  for (std::size_t i = 0; i < text.size() && !group; ++i) {
    if (text[i] == '{') {
      if (depth == 0) group = i;
      ++depth;
    } else if (text[i] == '}') {
      --depth;
    }
  }
  if (!group) {
    const std::size_t as = text.find(" as ");
    if (as == std::string_view::npos) {
      out.push_back({std::string(text), ""});
    } else {
      out.push_back({std::string(trim_white_space(text.substr(0, as))), std::string(trim_white_space(text.substr(as + 4)))});
    }
    return;
  }
  // Colons go before the trim: "a:: {b}" keeps its colons in the prefix.
  std::string_view prefix = text.substr(0, *group);
  while (!prefix.empty() && prefix.back() == ':') prefix.remove_suffix(1);
  prefix = trim_white_space(prefix);
  const std::optional<std::size_t> close = closing_brace(text, *group);
  if (!close) {
    out.push_back({std::string(text), ""});
    return;
  }
  const std::string_view inner = text.substr(*group + 1, *close - *group - 1);
  std::size_t piece_start = 0;
  int inner_depth = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size()) {
      if (inner[i] == '{') ++inner_depth;
      if (inner[i] == '}') --inner_depth;
      if (inner[i] != ',' || inner_depth != 0) continue;
    }
    const std::string_view piece = trim_white_space(inner.substr(piece_start, i - piece_start));
    piece_start = i + 1;
    if (piece.empty()) continue;
    if (piece == "self") {
      out.push_back({std::string(prefix), ""});
      continue;
    }
    const std::size_t first = out.size();
    flatten_into(piece, out);
    if (prefix.empty()) continue;
    for (std::size_t k = first; k < out.size(); ++k) out[k].path = std::string(prefix) + "::" + out[k].path;
  }
}

std::string_view last_segment(std::string_view name) {
  const std::size_t at = name.rfind("::");
  return at == std::string_view::npos ? name : name.substr(at + 2);
}

// The text before the last '.', except for names without one, names whose only '.' is
// their first byte, and "..".
std::string_view file_stem(std::string_view name) {
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Modules of a path below src/ or the crate directory.
std::vector<std::string> modules_of(std::span<const std::string> segs) {
  if (segs.empty()) return {};
  if (segs.size() == 1 && (segs[0] == "main.rs" || segs[0] == "lib.rs")) return {};
  if (segs[0] == "bin") return {};
  std::vector<std::string> out(segs.begin(), segs.end() - 1);
  if (segs.back() != "mod.rs") out.emplace_back(file_stem(segs.back()));
  return out;
}

}  // namespace

std::string rust_qualified_name(std::span<const std::string> scope_texts, std::string_view name) {
  std::string out;
  for (const std::string& text : scope_texts) {
    out += text;
    out += "::";
  }
  out += name;
  return out;
}

std::vector<UsePath> flatten_use_tree(std::string_view text) {
  std::vector<UsePath> out;
  flatten_into(text, out);
  return out;
}

bool is_well_known_macro(std::string_view name) {
  static constexpr std::array<std::string_view, 31> kNames = {
      "vec",     "log",      "dbg",          "todo",         "info",          "warn",
      "span",    "bail",     "json",         "print",        "write",         "panic",
      "trace",   "debug",    "error",        "format",       "eprint",        "assert",
      "anyhow",  "ensure",   "println",      "writeln",      "matches",       "eprintln",
      "assert_eq", "assert_ne", "unreachable", "debug_assert", "unimplemented", "debug_assert_eq",
      "debug_assert_ne"};
  const std::string_view last = last_segment(name);
  for (const std::string_view known : kNames) {
    if (last == known) return true;
  }
  return false;
}

bool is_wrapper_type(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kWrappers = {"Rc",   "Arc",   "Box",    "Pin",    "Cow",
                                                                "Cell", "Mutex", "RwLock", "RefCell"};
  for (const std::string_view w : kWrappers) {
    if (name == w) return true;
  }
  return false;
}

std::optional<Reexport> next_pub_use_reexport(std::span<const ImportFact> imports, std::size_t& next) {
  while (next < imports.size()) {
    const ImportFact& fact = imports[next++];
    if (fact.kind != "pub-use") continue;
    const std::string_view name = fact.alias.empty() ? last_segment(fact.target) : std::string_view(fact.alias);
    if (name.empty() || name == "*") continue;
    return Reexport{std::string(name), "pub-use", fact.target};
  }
  return std::nullopt;
}

namespace {

// The first `key = "..."` line inside the manifest section headed exactly `section`, taken
// between its quotes without escapes, by a line scan.
std::optional<std::string> cargo_section_string(std::string_view manifest, std::string_view section,
                                                std::string_view key) {
  bool in_section = false;
  while (!manifest.empty()) {
    const std::size_t end = manifest.find('\n');
    std::string_view line = manifest.substr(0, end);
    manifest = end == std::string_view::npos ? std::string_view{} : manifest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_section = line == section;
      continue;
    }
    if (!in_section || !line.starts_with(key)) continue;
    std::string_view rest = line.substr(key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with('=')) continue;
    const std::string_view value = trim_white_space(rest.substr(1));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    return std::string(value.substr(1, value.size() - 2));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> cargo_package_name(std::string_view manifest) {
  return cargo_section_string(manifest, "[package]", "name");
}

std::vector<std::string> cargo_lib_root(std::string_view manifest) {
  const std::optional<std::string> path = cargo_section_string(manifest, "[lib]", "path");
  std::vector<std::string> out;
  if (!path) return out;
  std::string_view rest = *path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") return {};
    out.emplace_back(piece);
  }
  return out;
}

std::vector<std::string> rust_module_path(std::span<const std::string> segs) {
  if (segs.empty()) return {};
  const std::string& head = segs.front();
  if (head == "src") return modules_of(segs.subspan(1));
  if (head == "tests") {
    const std::size_t n = segs.size();
    if (n == 1) return {};
    const bool main_rs = n > 2 && segs.back() == "main.rs";
    return {"tests", main_rs ? segs[n - 2] : std::string(file_stem(segs.back()))};
  }
  if (head == "benches" || head == "examples") return {};
  return modules_of(segs);
}

std::vector<std::string> rust_module_path(std::span<const std::string> segs, std::span<const std::string> lib_root) {
  const std::size_t dirs = lib_root.empty() ? 0 : lib_root.size() - 1;
  if (lib_root.empty() || segs.size() <= dirs || !std::equal(lib_root.begin(), lib_root.end() - 1, segs.begin())) {
    return rust_module_path(segs);
  }
  const std::span<const std::string> below = segs.subspan(dirs);
  if (below.size() == 1 && below[0] == lib_root.back()) return {};
  // A root in the crate directory itself leaves src/, tests/ and the rest their usual rule.
  return dirs == 0 ? rust_module_path(segs) : modules_of(below);
}

}  // namespace qov
