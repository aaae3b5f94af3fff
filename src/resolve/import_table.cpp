/*
 * Turns one file's import facts into a table that later lookups use to tell what a name, alias or
 * whole-module import may refer to. TableBuilder sends each fact by its kind, and by the
 * language's rules, to a handler that looks up files, binds names, records aliases or notes whole
 * modules. Once all facts are in, the modules are turned into lowered path patterns. GlobCallables
 * then uses these patterns to find callables that a whole-module import may bring in, remembering
 * its verdict on each file. The table keeps its own storage for texts it composes, while other
 * names borrow from the extraction record, which must stay alive.
 */
#include "resolve/import_table.hpp"

#include <algorithm>

#include "core/byte_scan.hpp"
#include "core/unicode.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/orderings.hpp"

namespace qov {
namespace {

// A static using gives a type, not a local name, so the targets of all of them gather in
// imported_names under this one key. It is a constant because the table borrows its keys.
constexpr std::string_view kUsingStaticKey = "__using_static__";

// The text after the last of `seps`; the whole text without one.
std::string_view last_segment(std::string_view text, std::string_view seps) { return after_last_byte_of(text, seps); }

std::string_view first_dot_segment(std::string_view text) { return text.substr(0, text.find('.')); }

std::string with_suffix(std::string_view text, std::string_view suffix) {
  std::string out(text);
  out += suffix;
  return out;
}

std::string replaced(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Takes `chars` as a set, not as a sequence: any of them goes from either end, in any order and
// number, while those inside the text stay.
std::string_view strip_chars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// Fills one table for one file and is used once, since build() moves the table out. It keeps
// references to the file, the index and the language's rules, so these must outlive it.
class TableBuilder {
 public:
  TableBuilder(const FileExtraction& file, const CrossFileIndex& index)
      : file_(file), index_(index), rules_(resolve_rules_for(file.language)) {}

  ImportTable build() {
    // The order matters: Rust use facts need the crate name and module path found here, and
    // module_patterns() reads the aliases and whole modules that the import facts leave behind.
    rust_crate();
    variable_types();
    linked_declarations(file_, table_.imported_names);
    for (const ImportFact& fact : file_.imports) import_fact(fact);
    module_patterns();
    return std::move(table_);
  }

 private:
  void rust_crate() {
    if (!rules_.rust_paths) return;
    // Only the first crate-root fact counts. Without one, has_crate_ stays false and rust_use
    // keeps paths as they are written.
    for (const ImportFact& fact : file_.imports) {
      if (fact.kind != "crate-root") continue;
      crate_name_ = fact.target;
      module_path_ = common_module_path(file_.callables, crate_name_);
      has_crate_ = true;
      return;
    }
  }

  // A variable seen with two different types never enters the map.
  void variable_types() {
    // Remembers variables already dropped. With bindings x:A, x:B, x:A, the second erases x, and
    // without this set the third would enter it again as A.
    TextSet rejected;
    for (const TypeBinding& b : file_.type_bindings) {
      // A binding without a type (a Python function's own variable) says nothing of one.
      if (b.type_name.empty() || string_set_contains(rejected, b.variable)) continue;
      const auto it = table_.variable_types.find(std::string_view(b.variable));
      if (it == table_.variable_types.end()) {
        table_.variable_types.emplace(b.variable, b.type_name);
      } else if (it->second != b.type_name) {
        table_.variable_types.erase(it);
        rejected.insert(b.variable);
      }
    }
  }

  void resolve(std::string_view text, std::uint8_t depth) {
    // Every lookup of the build shares the same imported_names and visited_files, so what one
    // import has reached is known to the next.
    resolve_module_path(text, file_, index_, table_.imported_names, table_.visited_files, depth);
  }
  void resolve_each(std::string_view text, std::initializer_list<std::string_view> suffixes) {
    // The text as written is looked up first, then with each suffix. No result stops the series,
    // so every form is tried.
    resolve(text, kFileImportDepth);
    for (std::string_view s : suffixes) resolve(with_suffix(text, s), kFileImportDepth);
  }

  void alias(std::string_view key, std::string_view module) {
    // A later import under the same key replaces the earlier one, unlike name(), which keeps all
    // targets.
    table_.module_aliases.insert_or_assign(std::string(key), std::string(module));
  }
  // The text kept in the table's own store, for a name or target the table made.
  std::string_view own(std::string text) { return table_.own_texts.emplace_back(std::move(text)); }
  // `local` borrows from the file's facts (or a constant); `target` is the table's own.
  void name(std::string_view local, std::string target) {
    // Targets are appended, so one local name can have several candidates, in the order of the
    // imports.
    table_.imported_names[local].push_back(own(std::move(target)));
  }
  void whole(std::string_view module) { table_.whole_module_imports.emplace_back(module); }

  void import_fact(const ImportFact& fact) {
    // The first branch that fits takes the fact. A kind that the language's rules do not provide
    // for falls through them all and adds nothing. The target is trimmed here for every handler,
    // the alias is not.
    const std::string_view kind = fact.kind;
    const std::string_view t = trim_white_space(fact.target);
    const std::string_view a = fact.alias;
    if (kind == "use" || kind == "pub-use") {
      // In Rust both kinds bind a name; in other languages "use" stands for a whole module and
      // "pub-use" adds nothing.
      if (rules_.rust_paths) return rust_use(t, a);
      if (kind == "use" && !t.empty()) whole(t);
    } else if (kind == "load") {
      // "//tools:defs.bzl" loses its slashes and becomes "tools/defs.bzl", a path that can be
      // looked up. A label without the extension is found through the added ".bzl".
      std::string_view s = t;
      while (s.starts_with("//")) s.remove_prefix(2);
      s = strip_chars(s, "\"");
      const std::string path = replaced(s, ':', "/");
      resolve_each(path, {".bzl"});
    } else if (kind == "open") {
      if (t.empty()) return;
      // Opening "A.B" makes its members visible without a qualifier and also lets code write "B"
      // for the module, so both forms are recorded.
      whole(t);
      alias(last_segment(t, "."), t);
    } else if (kind == "using" && rules_.using_rule == UsingRule::NamespaceAlias) {
      alias(a.empty() ? last_segment(t, ".") : a, t);
    } else if (kind == "using" && rules_.using_rule == UsingRule::WholeModule) {
      if (!t.empty()) whole(t);
    } else if (kind == "using" && rules_.using_rule == UsingRule::LikeImport) {
      import_rule(t, a);
    } else if (kind == "alias") {
      const std::string_view key = a.empty() ? last_segment(t, ".") : a;
      if (!key.empty()) alias(key, t);
    } else if (kind == "import") {
      import_rule(t, a);
    } else if (kind == "source") {
      if (!t.empty()) resolve(t, kFileImportDepth);
    } else if (kind == "include" && rules_.include_rule == IncludeRule::CHeader) {
      if (!t.empty()) resolve(t, kCIncludeDepth);
    } else if ((kind == "include" || kind == "find_package" || kind == "add_subdirectory") &&
               rules_.include_rule == IncludeRule::BuildFile) {
      resolve_each(t, {".cmake", ".v", ".hrl", ".f90", ".f95"});
      resolve("CMakeLists.txt", kFileImportDepth);
    } else if (kind == "require") {
      require(t, a);
    } else if (kind == "from-import") {
      from_import(t, a);
    } else if (kind == "using-static") {
      name(kUsingStaticKey, std::string(t));
    } else if (kind == "system-include" && rules_.include_rule == IncludeRule::CHeader) {
      // A standard header is not looked up, so a file of the project with the same name is not
      // taken for it.
      if (!is_c_standard_header(t)) resolve(t, kCIncludeDepth);
    } else if (kind == "import qualified") {
      const std::string_view key = a.empty() ? t : a;
      if (!key.empty()) alias(key, t);
    } else if (kind == "dot-source" || kind == "import-module") {
      resolve_each(t, {".psm1", ".ps1"});
      whole(t);
    } else if (kind == "using-namespace") {
      if (!t.empty()) whole(t);
    } else if (kind.starts_with("using-") && rules_.using_rule == UsingRule::WholeModule) {
      // Only the remaining "using-" kinds get here, since "using-static" and "using-namespace"
      // have branches of their own above.
      if (!t.empty()) whole(t);
    }
  }

  void rust_use(std::string_view t, std::string_view a) {
    // The key is taken from the resolved path: "a::b::C" without an alias binds "C", and a path
    // without "::" binds itself.
    std::string p = has_crate_ ? resolve_rust_use_path(t, crate_name_, module_path_) : std::string(t);
    std::string key;
    if (!a.empty()) {
      key = a;
    } else {
      const std::size_t at = p.rfind("::");
      key = at == std::string::npos ? p : p.substr(at + 2);
    }
    // The key is a local string and name() only borrows its first argument, so it has to move into
    // the table's store first.
    name(own(std::move(key)), std::move(p));
  }

  void require(std::string_view t, std::string_view a) {
    if (t.empty()) return;
    // Several languages share this kind, so their file forms are all tried. "a.b" is looked up as
    // written, as "a.b.rb", "a.b.lua" and "a.b.clj", then as "a/b.lua" and "a/b.clj". It also gets
    // the alias "b" and counts as a whole module.
    resolve_each(t, {".rb", ".lua", ".clj"});
    const std::string slashed = replaced(t, '.', "/");
    resolve(with_suffix(slashed, ".lua"), kFileImportDepth);
    resolve(with_suffix(slashed, ".clj"), kFileImportDepth);
    // A target that ends in a separator has an empty last segment and gets no alias, but it is
    // still recorded as a whole module below.
    const std::string_view key = a.empty() ? last_segment(t, "./:") : a;
    if (!key.empty()) alias(key, t);
    whole(t);
  }

  void from_import(std::string_view t, std::string_view names) {
    // With target "m" and names "(x, y as z)", the pieces are "x" and "y as z" once the
    // parentheses are stripped, which binds x to "m.x" and z to "m.y". After the last comma
    // `start` is set past the end, which stops the loop; an empty list makes one pass and binds
    // nothing.
    std::size_t start = 0;
    while (start <= names.size()) {
      const std::size_t comma = names.find(',', start);
      std::string_view item = names.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      start = comma == std::string_view::npos ? names.size() + 1 : comma + 1;
      item = strip_chars(trim_white_space(item), "()");
      std::string_view imported = trim_white_space(item);
      std::string_view local = imported;
      if (const std::size_t as = item.find(" as "); as != std::string_view::npos) {
        imported = trim_white_space(item.substr(0, as));
        local = trim_white_space(item.substr(as + 4));
      }
      if (imported.empty()) continue;
      // `local` is a view into the fact's alias text and can be borrowed; the joined target is new
      // text, which name() stores.
      name(local, std::string(t) + "." + std::string(imported));
      // A relative module the plugin left relative (Python's: it names nothing of the tree)
      // binds the name to nothing else.
      if (!t.empty() && (t.front() == '.' || t.front() == '/') && !rules_.imports_bind_module_names) {
        name(local, std::string(imported));
      }
    }
  }

  void import_rule(std::string_view t, std::string_view alias_text) {
    switch (rules_.import_rule) {
      case ImportRule::AliasedModule: {
        const std::string_view a = trim_white_space(alias_text);
        // An alias of "_" names nothing that code can use, so the import is treated as if it had
        // none.
        if (!a.empty() && a != "_") {
          alias(a, t.find('/') != std::string_view::npos ? last_segment(t, "/") : t);
          return;
        }
        std::string_view key = t;
        std::string_view module = t;
        // The slash is tested before the dot because a path may start with a domain:
        // "example.com/m" must give "m", not "example". A dotted "os.path" is reached by its first
        // segment, so the key is "os" while the module stays "os.path". A plain name stands for
        // itself.
        if (t.find('/') != std::string_view::npos) {
          key = module = last_segment(t, "/");
        } else if (t.find('.') != std::string_view::npos) {
          key = first_dot_segment(t);
        }
        if (!key.empty()) alias(key, module);
        return;
      }
      case ImportRule::FileModule: {
        if (t.empty()) return;
        // The quotes or angle brackets belong to the import's syntax and would keep the path from
        // matching a file. Without an alias the lookup is all that happens; "lib/a.sol" with alias
        // x also maps x to "a".
        const std::string_view s = strip_chars(t, "\"'<>");
        resolve_each(s, {".sol", ".dart", ".nix"});
        if (alias_text.empty()) return;
        std::string_view m = last_segment(s, "/");
        for (std::string_view ext : {".dart", ".sol", ".nix"}) {
          while (m.ends_with(ext)) m.remove_suffix(ext.size());
        }
        alias(alias_text, m);
        return;
      }
      case ImportRule::JvmPackage: {
        // "a.b.{C, D => E}" splits at the last dot into the package "a.b" and the tail "C, D =>
        // E", which binds C to "a.b.C" and E to "a.b.D". A tail of "_" or "*" takes in the whole
        // package. A name without a dot has no package and is left out.
        const std::size_t dot = t.rfind('.');
        if (dot == std::string_view::npos) return;
        const std::string_view package = t.substr(0, dot);
        const std::string_view tail = strip_chars(t.substr(dot + 1), "{}");
        if (tail == "_" || tail == "*") {
          whole(package);
        } else {
          std::size_t start = 0;
          while (start <= tail.size()) {
            const std::size_t comma = tail.find(',', start);
            const std::string_view piece =
                trim_white_space(tail.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            start = comma == std::string_view::npos ? tail.size() + 1 : comma + 1;
            if (piece.empty()) continue;
            std::string_view imported = piece;
            std::string_view local = piece;
            if (const std::size_t arrow = piece.find("=>"); arrow != std::string_view::npos) {
              imported = trim_white_space(piece.substr(0, arrow));
              local = trim_white_space(piece.substr(arrow + 2));
            }
            name(local, std::string(package) + "." + std::string(imported));
          }
        }
        // The package can also be used as a qualifier, so "a.b" gets the alias "b" whether or not
        // single names were bound.
        alias(last_segment(package, "."), package);
        return;
      }
      case ImportRule::WholeModule:
        if (t.empty()) return;
        whole(t);
        alias(last_segment(t, "."), t);
        return;
      case ImportRule::LastSegment: {
        if (t.empty()) return;
        // Only an alias is made, with no whole-module entry, but module_patterns() still reads its
        // target.
        const std::string_view key = last_segment(t, "./:");
        if (!key.empty()) alias(key, t);
        return;
      }
    }
  }

  void module_patterns() {
    std::vector<std::string>& patterns = table_.module_patterns;
    auto add = [&](std::string_view module) {
      // Puts a module name in the form of a lowered path, "App.Util" becoming "app/util", because
      // it is compared with lower_paths. An empty text is dropped: it would be found in every path
      // and make every file of the language match.
      std::string p = replaced(module, '.', "/");
      for (char& c : p) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (!p.empty()) patterns.push_back(std::move(p));
    };
    for (const std::string& w : table_.whole_module_imports) add(w);
    for (const auto& [key, module] : table_.module_aliases) add(module);
    by_text(patterns);
    dedup_strings(patterns);
  }

  const FileExtraction& file_;
  const CrossFileIndex& index_;
  const ResolveLanguageRules& rules_;
  ImportTable table_;
  bool has_crate_ = false;
  std::string crate_name_;
  std::string module_path_;
};

}  // namespace

ImportTable build_import_table(const FileExtraction& file, const CrossFileIndex& index) {
  return TableBuilder(file, index).build();
}

std::vector<CallableId> GlobCallables::named(std::string_view name, std::size_t limit) const {
  SameNamedEntry entry(index_, language_, name);
  return named(entry, limit);
}

std::vector<CallableId> GlobCallables::named(SameNamedEntry& same_named, std::size_t limit) const {
  std::vector<CallableId> out;
  // Without patterns no file can match, so the name is not even looked up.
  if (table_.module_patterns.empty()) return out;
  const std::size_t entry = same_named.position();
  if (entry == index_.callables_by_simple_name.kNone) return out;
  for (const GlobCandidate& c : index_.glob_candidates_of(entry)) {
    // The missing position is tested first because file_matches uses the position as an index into
    // its table.
    if (c.file_position == kNoFilePosition || !file_matches(c.file_position)) continue;
    // Where overloads are told apart by their parameter lists, each one stands for itself;
    // elsewhere a later definition of a qualified name replaces the earlier ones.
    out.push_back(overloads_ ? c.id : c.by_qualified_name);
    // Stops one past the limit so that a caller can tell "too many" from "exactly that many": with
    // a limit of 1, two results mean the name is ambiguous.
    if (out.size() > limit) break;
  }
  return out;
}

bool GlobCallables::file_matches(std::uint32_t position) const {
  // The verdicts are allocated at the first question, one per file, and filled in as files are
  // asked about. This const method therefore writes to the object, so threads must not share one
  // without a lock.
  if (matched_.empty()) matched_.assign(index_.files.size(), kUnknown);
  std::uint8_t& known = matched_[position];
  if (known != kUnknown) return known == kMatches;
  bool matches = false;
  // The language is checked first, which spares files of other languages the search. One pattern
  // found anywhere in the path is enough: "app/util" is found in "src/app/util/read.kt".
  if (index_.files[position].language == language_) {
    const std::string_view path = index_.lower_paths[position];
    matches = std::any_of(table_.module_patterns.begin(), table_.module_patterns.end(),
                          [&](const std::string& p) { return path.find(p) != std::string_view::npos; });
  }
  known = matches ? kMatches : kNoMatch;
  return matches;
}

}  // namespace qov
