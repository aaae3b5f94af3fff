/*
 * Answers questions about qualified names by cutting text at "::" and probing tables it only
 * reads. The look-up goes from the most exact step to the loosest and stops at the first hit: the
 * name itself, Rust re-exports, Python's package module, then the sibling C languages. The
 * visibility check works the other way round, keeping a candidate unless the tests rule or the
 * privacy rule rejects it. The two path helpers read a leading segment, one against the known
 * crates and types, the other against the caller's own name.
 */
#include "resolve/qualified_lookup.hpp"

#include <algorithm>
#include <array>

#include "resolve/names.hpp"

namespace qov {
namespace {

constexpr std::array<std::string_view, 3> kCFamily = {"c", "cpp", "objc"};
constexpr std::array<std::string_view, 3> kStandardCrates = {"alloc", "core", "std"};
// The separators on both sides make this match a whole inner segment: "app::tests::f" holds it,
// "app::mytests::f" and "tests::f" do not.
constexpr std::string_view kTestsModule = "::tests::";

bool in_c_family(std::string_view language) {
  return std::find(kCFamily.begin(), kCFamily.end(), language) != kCFamily.end();
}

std::string_view before_first_double_colon(std::string_view text) { return text.substr(0, text.find("::")); }

// The text up to, not including, its last "::"; empty without one.
std::string_view module_of(std::string_view name) {
  const std::size_t at = name.rfind("::");
  return at == std::string_view::npos ? std::string_view{} : name.substr(0, at);
}

// The result has at least one part: text without "::" comes back whole, and empty text gives one
// empty part.
std::vector<std::string_view> double_colon_parts(std::string_view name) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = name.find("::");
    parts.push_back(name.substr(0, at));
    if (at == std::string_view::npos) return parts;
    name.remove_prefix(at + 2);
  }
}

std::string join_parts(std::span<const std::string_view> parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += "::";
    out += parts[i];
  }
  return out;
}

// An item of a tests module is visible from inside the module, or through a use that names
// it or glob-imports the module ("crate" standing for the caller's own crate).
bool test_item_visible(std::string_view name, std::optional<std::string_view> enclosing_name,
                       const ImportedNames& imported_names) {
  // The name must hold the marker, which candidate_visible checks first; otherwise npos plus the
  // length would wrap round. For "app::tests::util::f" the module is "app::tests::", its closing
  // "::" keeping "app::tests_util" from passing as a prefix match.
  const std::size_t at = name.find(kTestsModule);
  const std::string_view module = name.substr(0, at + kTestsModule.size());
  if (enclosing_name && enclosing_name->starts_with(module)) return true;
  const std::string glob = std::string(module) + "*";
  std::optional<std::string_view> crate;
  if (enclosing_name) crate = before_first_double_colon(*enclosing_name);
  std::string expanded;
  for (const auto& [local, targets] : imported_names) {
    for (const std::string_view t : targets) {
      std::string_view text = t;
      if (crate && t == "crate") {
        text = *crate;
      } else if (crate && t.starts_with("crate::")) {
        expanded = std::string(*crate);
        // Dropping five characters removes "crate" but keeps the "::": in crate app,
        // "crate::tests::f" becomes "app::tests::f".
        expanded += t.substr(5);
        text = expanded;
      }
      if (text == name || text == glob) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<CallableId> lookup_qualified_name(const CrossFileIndex& index, std::string_view language,
                                                std::string_view name) {
  std::string_view key = name;
  std::size_t links = 0;
  while (true) {
    if (const CallableId* id = map_get_by_name_pair(index.callable_by_qualified_name, language, key)) return *id;
    if (index.rust_reexports.empty()) break;
    ++links;
    const std::string* target = map_get_by_name_pair(index.rust_reexports, language, key);
    // The count is tested before the new target is tried, so the target found on the last link is
    // never looked up.
    if (target == nullptr || links == kReexportChainLimit) break;
    key = *target;
  }
  // A Python package's own names live in its "__init__" module: pkg.f is pkg.__init__.f.
  if (language == "python") {
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
      std::string in_init(name.substr(0, dot));
      in_init.append(".__init__").append(name.substr(dot));
      if (const CallableId* id = map_get_by_name_pair(index.callable_by_qualified_name, language, in_init)) return *id;
    }
  }
  if (in_c_family(language)) {
    // This goes back to the name as given, not to the last re-export target; the language itself
    // was already tried above.
    for (std::string_view member : kCFamily) {
      if (member == language) continue;
      if (const CallableId* id = map_get_by_name_pair(index.callable_by_qualified_name, member, name)) return *id;
    }
  }
  return std::nullopt;
}

// A false result lets callers skip the look-up, so this test must cover every step by which
// lookup_qualified_name could find such a name, the sibling languages included.
bool may_find_double_colon_names(const CrossFileIndex& index, std::string_view language) {
  if (language == "rust" && !index.rust_reexports.empty()) return true;
  if (index.languages_with_double_colons.contains(language)) return true;
  if (!in_c_family(language)) return false;
  return std::any_of(kCFamily.begin(), kCFamily.end(),
                     [&](std::string_view member) { return index.languages_with_double_colons.contains(member); });
}

bool candidate_visible(const Graph& graph, CallableId candidate, FileId referencing_file,
                       std::optional<std::string_view> enclosing_name, const ImportedNames& imported_names) {
  const CallableNode* node = graph.callables.find(candidate);
  if (node == nullptr) return true;
  const std::string_view name = node->qualified_name;
  // A name such as "<Foo as Bar>::run" stays before the tests and privacy rules are reached, and
  // so does a macro.
  if (name.find('<') != std::string_view::npos && name.find(" as ") != std::string_view::npos) return true;
  if (std::find(node->attributes.begin(), node->attributes.end(), "macro") != node->attributes.end()) return true;
  if (name.find(kTestsModule) != std::string_view::npos && !test_item_visible(name, enclosing_name, imported_names)) {
    return false;
  }
  if (node->vis == Visibility::Private && node->file != referencing_file) {
    const std::string_view module = module_of(name);
    if (module.empty()) return true;
    const std::string_view caller = enclosing_name ? module_of(*enclosing_name) : std::string_view{};
    // The "::" test after the prefix stops a sibling with a longer name: for module "app::net", a
    // caller in "app::net::tcp" passes and one in "app::network" does not.
    return caller == module || (caller.starts_with(module) && caller.substr(module.size()).starts_with("::"));
  }
  return true;
}

bool is_external_crate_path(std::string_view segment, const NameViewSet& rust_crates,
                            const NameViewSet& rust_method_types, const ImportedNames& imported_names,
                            const TextIndex<std::string>& module_aliases) {
  std::string_view head = type_head(segment);
  // A module alias wins over a use of the same name, and only the first target of a use is read. A
  // use binding fs to "std::fs" turns the head into std, which is external.
  if (const std::string* module = map_get_by_name(module_aliases, head)) {
    head = before_first_double_colon(*module);
  } else if (const auto* targets = map_get_by_name(imported_names, head); targets != nullptr && !targets->empty()) {
    head = before_first_double_colon(targets->front());
  }
  head = type_head(head);
  // The standard names are tested first, so an analysed crate called core still counts as
  // external.
  if (std::find(kStandardCrates.begin(), kStandardCrates.end(), head) != kStandardCrates.end()) return true;
  if (rust_crates.contains(head) || rust_method_types.contains(head)) return false;
  return true;
}

std::optional<std::string> rust_path_anchor(std::string_view segment, std::string_view enclosing_name) {
  const std::vector<std::string_view> parts = double_colon_parts(enclosing_name);
  const std::size_t n = parts.size();
  // The last part is the callable itself. From "app::net::open", self gives "app::net", while
  // super and crate both give "app"; from "app::open", super has no module left to name and gives
  // none.
  if (segment == "self" && n >= 2) return join_parts(std::span(parts).first(n - 1));
  if (segment == "super" && n >= 3) return join_parts(std::span(parts).first(n - 2));
  if (segment == "crate" && n >= 1) return std::string(parts.front());
  return std::nullopt;
}

}  // namespace qov
