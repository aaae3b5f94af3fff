/*
 * Derives import paths, module paths, re-exports and parameter types from raw Rust and Cargo
 * manifest text, by byte scans with depth counters rather than a syntax tree. The private helpers
 * pass views into the caller's text to one another, and text is copied when it enters a result.
 * cargo_lib_root yields components in the form the two-argument rust_module_path takes, and that
 * overload falls back on the one-argument rule where the library root does not apply.
 * rust_parameter_types gathers generic names and bounds before it reads any parameter, because
 * each parameter's type is looked up among them.
 */
#include "lang/plugins/rust_names.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/byte_scan.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

// Where the '}' that closes the '{' at `open` stands; none when it is never closed.
std::optional<std::size_t> closing_brace(std::string_view text, std::size_t open) {
  // `open` must stand on a '{': that brace raises the unsigned depth to 1 before any '}' can lower
  // it. In "a::{b::{c}}" with open 3, the inner pair goes to 2 and back, and 10 is returned.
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

// Appends the paths of one tree to `out`. A text without a group is a leaf; otherwise the group's
// pieces are flattened by recursion and each level puts its own prefix in front, so prefixes build
// up from the inside out.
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
    // "b as c" splits at 1 into path "b" and alias "c"; the 4 skipped bytes are " as " itself.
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
  // An unclosed group is kept whole as one path, so the import is not lost.
  const std::optional<std::size_t> close = closing_brace(text, *group);
  if (!close) {
    out.push_back({std::string(text), ""});
    return;
  }
  const std::string_view inner = text.substr(*group + 1, *close - *group - 1);
  std::size_t piece_start = 0;
  int inner_depth = 0;
  // The step at i == inner.size() acts as a final comma and ends the last piece. Commas inside a
  // nested group are passed over here and split by the recursive call.
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size()) {
      if (inner[i] == '{') ++inner_depth;
      if (inner[i] == '}') --inner_depth;
      if (inner[i] != ',' || inner_depth != 0) continue;
    }
    const std::string_view piece = trim_white_space(inner.substr(piece_start, i - piece_start));
    piece_start = i + 1;
    // Blank pieces come from a trailing comma, as in "{a, b,}", and import nothing.
    if (piece.empty()) continue;
    // `self` in a group means the prefix itself, so no "::self" is appended.
    if (piece == "self") {
      out.push_back({std::string(prefix), ""});
      continue;
    }
    // Marks where this piece's results begin, so that only they get the prefix; earlier entries
    // already have theirs. For "a::{b::{c, d}, e}" the recursion adds b::c and b::d, which become
    // a::b::c and a::b::d, and e then becomes a::e alone.
    const std::size_t first = out.size();
    flatten_into(piece, out);
    // A bare "{a, b}" has no prefix; joining would put a stray "::" in front of each path.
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
  // Without this test the last dot of "..", at 1, would cut the name to ".".
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Modules of a path below src/ or the crate directory.
std::vector<std::string> modules_of(std::span<const std::string> segs) {
  if (segs.empty()) return {};
  // Only a main.rs or lib.rs at the very top is the root: `a/main.rs` gives a, main.
  if (segs.size() == 1 && (segs[0] == "main.rs" || segs[0] == "lib.rs")) return {};
  if (segs[0] == "bin") return {};
  std::vector<std::string> out(segs.begin(), segs.end() - 1);
  // A mod.rs stands for its directory, so `a/mod.rs` gives just a, while `a/b.rs` gives a, b.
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
  // The array size has to follow the list: a larger size would leave empty entries at the end, and
  // those would match a name with an empty last segment.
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

// Meant to be called again with the same `next` until it returns none. Skipped imports are
// consumed as well as returned ones, so each call makes progress and no import is seen twice.
std::optional<Reexport> next_pub_use_reexport(std::span<const ImportFact> imports, std::size_t& next) {
  while (next < imports.size()) {
    const ImportFact& fact = imports[next++];
    if (fact.kind != "pub-use") continue;
    // The exported name is what users of the module see: `a::B as C` gives the name C with the
    // target a::B, and without the alias the name is B.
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
  // True only between the wanted header and the next line that starts with '['.
  bool in_section = false;
  while (!manifest.empty()) {
    const std::size_t end = manifest.find('\n');
    std::string_view line = manifest.substr(0, end);
    manifest = end == std::string_view::npos ? std::string_view{} : manifest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // The whole trimmed line has to equal the header, so a subsection such as [package.metadata]
      // also ends [package].
      in_section = line == section;
      continue;
    }
    if (!in_section || !line.starts_with(key)) continue;
    std::string_view rest = line.substr(key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // starts_with(key) also accepts longer keys. For the key "name", a line `name-x = "y"` leaves
    // "-x = ..." here and is passed over.
    if (!rest.starts_with('=')) continue;
    const std::string_view value = trim_white_space(rest.substr(1));
    // The length test keeps a lone '"' from counting as both opening and closing quote, which
    // would make the size below wrap around. A line that fails goes by and the scan continues.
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
    // Leading or doubled slashes give empty pieces: "./src//lib.rs" becomes src, lib.rs.
    if (piece.empty() || piece == ".") continue;
    // Discards the pieces gathered so far too; the empty result makes rust_module_path use its
    // usual rule.
    if (piece == "..") return {};
    out.emplace_back(piece);
  }
  return out;
}

// The first component picks the rule, and any path outside the four known directories is mapped
// from the crate directory itself.
std::vector<std::string> rust_module_path(std::span<const std::string> segs) {
  if (segs.empty()) return {};
  const std::string& head = segs.front();
  if (head == "src") return modules_of(segs.subspan(1));
  if (head == "tests") {
    const std::size_t n = segs.size();
    if (n == 1) return {};
    // `tests/foo/main.rs` is named after its directory, tests::foo. The n > 2 test keeps
    // `tests/main.rs` at tests::main, since its directory is `tests` itself. Directories between
    // do not count otherwise: `tests/a/b.rs` is tests::b.
    const bool main_rs = n > 2 && segs.back() == "main.rs";
    return {"tests", main_rs ? segs[n - 2] : std::string(file_stem(segs.back()))};
  }
  if (head == "benches" || head == "examples") return {};
  return modules_of(segs);
}

std::vector<std::string> rust_module_path(std::span<const std::string> segs, std::span<const std::string> lib_root) {
  // The number of directories above the root file: 1 for binding_rust/lib.rs.
  const std::size_t dirs = lib_root.empty() ? 0 : lib_root.size() - 1;
  // The order of these tests matters: the first keeps `end() - 1` valid, and the second ensures
  // that `segs` has `dirs` components for std::equal to read and at least one left for `below`.
  if (lib_root.empty() || segs.size() <= dirs || !std::equal(lib_root.begin(), lib_root.end() - 1, segs.begin())) {
    return rust_module_path(segs);
  }
  const std::span<const std::string> below = segs.subspan(dirs);
  // The root file may have any name, so it is compared with lib_root rather than with lib.rs. For
  // the root binding_rust/lib.rs that file gives no modules, and binding_rust/a/b.rs gives a, b.
  if (below.size() == 1 && below[0] == lib_root.back()) return {};
  // A root in the crate directory itself leaves src/, tests/ and the rest their usual rule.
  return dirs == 0 ? rust_module_path(segs) : modules_of(below);
}

namespace {

// Bytes outside ASCII fail the test, as do brackets, blanks and the empty text, so callers use it
// to reject anything but a plain name.
bool is_ascii_word(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The first ':' of a piece that is not half of a "::".
std::size_t single_colon(std::string_view piece) {
  for (std::size_t at = piece.find(':'); at != std::string_view::npos; at = piece.find(':', at + 1)) {
    // Both halves of a "::" are rejected, the first by the byte after it and the second by the
    // byte before it. In `e: io::Error` the result is 1.
    const bool doubled = (at > 0 && piece[at - 1] == ':') || (at + 1 < piece.size() && piece[at + 1] == ':');
    if (!doubled) return at;
  }
  return std::string_view::npos;
}

// The pieces of a list at its top-level commas ('<', '(', '[' and '{' nest).
std::vector<std::string_view> top_level_pieces(std::string_view list) {
  std::vector<std::string_view> out;
  std::int32_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    // A virtual comma past the end closes the last piece.
    const char c = i < list.size() ? list[i] : ',';
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    // The '>' of an arrow closes nothing: in `F: Fn(u8) -> T, U` it would otherwise upset the
    // depth.
    if ((c == '>' && (i == 0 || list[i - 1] != '-')) || c == ')' || c == ']' || c == '}') --depth;
    if (c != ',' || depth > 0) continue;
    const std::string_view piece = trim_white_space(list.substr(start, i - start));
    if (!piece.empty()) out.push_back(piece);
    start = i + 1;
  }
  return out;
}

// The text between the '<' at `open` and its matching '>'; empty when unmatched.
std::string_view angle_group(std::string_view text, std::size_t open) {
  std::int32_t depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '<') ++depth;
    // Skips the '>' of "->", so `<F: Fn() -> T>` gives `F: Fn() -> T` and does not end at the
    // arrow.
    if (text[i] == '>' && (i == 0 || text[i - 1] != '-') && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return {};
}

// A type parameter and the trait its first bound names (empty: none, or a closure's `Fn`).
struct GenericParameter {
  // Both members are views into the texts given to rust_parameter_types and hold only as long as
  // those do.
  std::string_view name;
  std::string_view bound;
};

// The trait of a bound list (`OpsStore + ?Sized`, `IndexMut<isize>`): the first that is no
// lifetime, no `?Sized` and no closure trait, its path and arguments dropped.
std::string_view first_trait(std::string_view bounds) {
  std::size_t at = 0;
  while (at <= bounds.size()) {
    const std::size_t plus = bounds.find('+', at);
    std::string_view b = trim_white_space(bounds.substr(at, plus == std::string_view::npos ? std::string_view::npos : plus - at));
    // One past the size ends the loop after the last bound.
    at = plus == std::string_view::npos ? bounds.size() + 1 : plus + 1;
    if (b.empty() || b.starts_with('\'') || b.starts_with('?') || b.starts_with('(')) continue;
    // Arguments go before the path, because they may hold a "::" of their own: `Index<io::Error>`
    // must give Index, while cutting the path first would leave `Error>`.
    b = b.substr(0, first_byte_of(b, "<("));
    if (const std::size_t cut = b.rfind("::"); cut != std::string_view::npos) b = b.substr(cut + 2);
    b = trim_white_space(b);
    // A closure trait ends the search instead of moving on to the next bound: `Fn(u8) + Clone`
    // gives none.
    if (b == "Fn" || b == "FnMut" || b == "FnOnce" || !is_ascii_word(b)) return {};
    return b;
  }
  return {};
}

// The type parameters declared in a generic list (`'a, T: Clone, const N: usize`), or bound
// in a `where` clause (`D: DiffHook + ?Sized`), with their first trait bounds.
void add_generic_names(std::string_view list, std::vector<GenericParameter>& names) {
  for (std::string_view piece : top_level_pieces(list)) {
    if (piece.starts_with('\'')) continue;
    if (piece.starts_with("const ")) piece = trim_white_space(piece.substr(6));
    const std::size_t end = first_byte_of(piece, ":= ");
    const std::string_view name = trim_white_space(piece.substr(0, end));
    if (!is_ascii_word(name)) continue;
    std::string_view bound;
    if (end != std::string_view::npos && piece[end] != '=') {
      const std::size_t colon = piece.find(':', end);
      if (colon != std::string_view::npos) {
        std::string_view rest = piece.substr(colon + 1);
        // Drops a default type, as in `T: Clone = u8`. An associated type such as `Iterator<Item =
        // u8>` is cut short too, but first_trait still reads Iterator from what is left.
        rest = rest.substr(0, rest.find('='));
        bound = first_trait(rest);
      }
    }
    // Each name is kept once and its first non-empty bound wins. For `fn f<T>(..) where T: Clone`
    // the generic list enters T without a bound and the where clause fills it in.
    const auto known = std::find_if(names.begin(), names.end(), [&](const GenericParameter& g) { return g.name == name; });
    if (known == names.end()) {
      names.push_back({name, bound});
    } else if (known->bound.empty()) {
      known->bound = bound;
    }
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> rust_parameter_types(std::string_view generics_text,
                                                                     std::string_view parameters,
                                                                     std::string_view where_clause,
                                                                     std::string_view qualified_name) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<GenericParameter> generics;
  {
    if (generics_text.starts_with('<')) add_generic_names(angle_group(generics_text, 0), generics);
    // The impl's own parameters are written in the owner's text: `TextDiff<'old, 'new, T>`.
    std::string_view owner;
    if (const std::size_t last = qualified_name.rfind("::"); last != std::string_view::npos) {
      // For "m::Grid<io::Error>::get" this is "m::Grid<io::Error>". The scan below takes the "::"
      // after m as the last one at depth 0, which leaves "Grid<io::Error>".
      owner = qualified_name.substr(0, last);
      // The last segment at bracket depth 0: `<Order as fmt::Display>`, `Grid<io::Error>`.
      std::int32_t angle = 0;
      std::size_t segment = 0;
      for (std::size_t i = 0; i + 1 < owner.size(); ++i) {
        if (owner[i] == '<') ++angle;
        if (owner[i] == '>' && (i == 0 || owner[i - 1] != '-')) --angle;
        if (angle == 0 && owner[i] == ':' && owner[i + 1] == ':') segment = i + 2;
      }
      owner = owner.substr(segment);
      if (owner.starts_with('<')) {
        // `<Order as fmt::Display>` becomes Order, the type that implements the trait.
        owner.remove_prefix(1);
        owner = owner.substr(0, owner.find(" as "));
      }
      if (const std::size_t lt = owner.find('<'); lt != std::string_view::npos) {
        // The arguments must be read before the next line cuts them off; what remains is the plain
        // name that `Self` stands for.
        add_generic_names(angle_group(owner, lt), generics);
        owner = owner.substr(0, lt);
      }
      owner = trim_white_space(owner);
    }
    if (where_clause.starts_with("where")) add_generic_names(where_clause.substr(5), generics);
    if (parameters.starts_with('(') && parameters.ends_with(')')) parameters = parameters.substr(1, parameters.size() - 2);
    for (std::string_view piece : top_level_pieces(parameters)) {
      const std::size_t colon = single_colon(piece);
      if (colon == std::string_view::npos) continue;  // self, &self, &mut self
      std::string_view name = trim_white_space(piece.substr(0, colon));
      if (name.starts_with("mut ")) name = trim_white_space(name.substr(4));
      // A destructuring pattern such as `(a, b): Pair` is no word and gives no single name to
      // type.
      if (!is_ascii_word(name) || name == "_") continue;
      std::string_view written = trim_white_space(piece.substr(colon + 1));
      // `bare` serves only to recognise the kinds that are skipped; the type itself is read from
      // `written`. For `&'a mut dyn Hook` the steps leave "'a mut dyn Hook", "mut dyn Hook" and
      // "dyn Hook", which is skipped.
      std::string_view bare = written;
      while (bare.starts_with('&')) bare = trim_start_white_space(bare.substr(1));
      if (bare.starts_with('\'')) bare = trim_start_white_space(bare.substr(bare.find(' ') == std::string_view::npos ? bare.size() : bare.find(' ')));
      if (bare.starts_with("mut ")) bare = trim_start_white_space(bare.substr(4));
      if (bare.starts_with("impl ") || bare.starts_with("dyn ") || bare.starts_with('(') || bare.starts_with("fn") ||
          bare.starts_with("Fn")) {
        continue;
      }
      // A sequence keeps its element, itself read through the generic parameters.
      const std::string sequence = rust_declared_type(written);
      if (const auto element = rust_element_type(sequence)) {
        const auto generic =
            std::find_if(generics.begin(), generics.end(), [&](const GenericParameter& g) { return g.name == *element; });
        if (generic == generics.end()) {
          out.emplace_back(std::string(name), sequence);
        } else if (!generic->bound.empty()) {
          // Swaps the element for its bound and keeps the brackets: with `T: Hook`, `Vec<T>`
          // becomes `Vec<Hook>` and `[T]` becomes `[Hook]`. An element whose parameter has no
          // bound gives no pair.
          const std::size_t open = sequence.find_first_of("<[");
          out.emplace_back(std::string(name), sequence.substr(0, open + 1) + std::string(generic->bound) + sequence.back());
        }
        continue;
      }
      std::string head = rust_field_type_head(written);
      if (const std::size_t cut = head.rfind("::"); cut != std::string::npos) head = head.substr(cut + 2);
      if (head.empty() || !is_ascii_word(head)) continue;
      // Replaced before the generic lookup, so an owner that is itself a type parameter is still
      // read as its bound.
      if (head == "Self") {
        if (owner.empty()) continue;
        head = std::string(owner);
      }
      // A value of a generic type is one of its bound trait's: the trait's method is called.
      const auto generic =
          std::find_if(generics.begin(), generics.end(), [&](const GenericParameter& g) { return g.name == head; });
      // With `D: DiffHook`, a parameter `d: &mut D` gives (d, DiffHook); an unbounded D names no
      // trait, so d is left out.
      if (generic != generics.end()) {
        if (generic->bound.empty()) continue;
        head = std::string(generic->bound);
      }
      out.emplace_back(std::string(name), std::move(head));
    }
  }
  return out;
}

// Works in two passes: the first drops lifetimes and collapses blanks, the second removes the
// blank after a '&'.
std::string plain_rust_type(std::string_view written) {
  std::string out;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '\'') {
      // A lifetime and the blank after it.
      while (i + 1 < written.size() && (std::isalnum(static_cast<unsigned char>(written[i + 1])) != 0 || written[i + 1] == '_')) ++i;
      while (i + 1 < written.size() && written[i + 1] == ' ') ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // Leading blanks are dropped and a run leaves one, so the second pass never meets two in a
      // row.
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // `& str`, `&mut  T`: no blank after the `&`, one after `mut`.
  std::string tidy;
  // This needs the finished first pass, since removing a lifetime can leave such a blank: `& 'a
  // str` is `& str` by now and becomes `&str`.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ' && i > 0 && out[i - 1] == '&') continue;
    tidy += out[i];
  }
  return tidy;
}

}  // namespace qov
