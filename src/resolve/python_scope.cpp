/*
 * Turns one file's import facts into a table from local name to dotted target, walking the facts
 * in order so that a later import of a name replaces an earlier one. The values are owned strings
 * but the keys are views, so the facts must outlive the table.
 */
#include "resolve/python_scope.hpp"

#include "core/byte_scan.hpp"
#include "core/unicode.hpp"

namespace qov {

std::unordered_map<std::string_view, std::string> python_import_bindings(const FileExtraction& ex) {
  std::unordered_map<std::string_view, std::string> bound;
  for (const ImportFact& fact : ex.imports) {
    const std::string_view target = trim_white_space(fact.target);
    if (fact.kind == "import") {
      const std::string_view alias = trim_white_space(fact.alias);
      if (!alias.empty()) {
        bound.insert_or_assign(alias, std::string(target));
      } else if (const std::string_view head = target.substr(0, target.find('.')); !head.empty()) {
        bound.insert_or_assign(head, std::string(head));
      }
      continue;
    }
    if (fact.kind != "from-import") continue;
    std::string_view names = fact.alias;
    while (!names.empty()) {
      const std::size_t comma = names.find(',');
      std::string_view item = trim_white_space(names.substr(0, comma));
      // The brackets of a parenthesised list stay on its outer items after the split: "(A, B as
      // C)" gives "(A" and "B as C)", stripped here to A and B as C.
      while (!item.empty() && (item.front() == '(' || item.back() == ')')) {
        item = trim_white_space(item.front() == '(' ? item.substr(1) : item.substr(0, item.size() - 1));
      }
      std::string_view imported = item;
      std::string_view local = item;
      if (const std::size_t as = item.find(" as "); as != std::string_view::npos) {
        imported = trim_white_space(item.substr(0, as));
        local = trim_white_space(item.substr(as + 4));
      }
      // A star import names nothing that could serve as a key, so it adds no entry.
      if (!local.empty() && local != "*") bound.insert_or_assign(local, std::string(target) + "." + std::string(imported));
      if (comma == std::string_view::npos) break;
      names.remove_prefix(comma + 1);
    }
  }
  return bound;
}

}  // namespace qov
