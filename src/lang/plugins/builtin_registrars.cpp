#include "lang/plugins/builtin_registrars.hpp"

#include <vector>

#include "resolve/frameworks/builtin_rules.hpp"

namespace qov {

std::span<const BuiltinRegistrarRow> builtin_registrar_rows() {
  // Built once: the rows that name registrars, in table order.
  static const std::vector<BuiltinRegistrarRow> rows = [] {
    std::vector<BuiltinRegistrarRow> out;
    for (const BuiltinFrameworkRule& rule : builtin_rule_table()) {
      if (!rule.registrars.empty()) out.push_back({rule.language, rule.registrars});
    }
    return out;
  }();
  return rows;
}

std::span<const std::string_view> builtin_registrar_names() { return registrar_name_set(); }

}  // namespace qov
