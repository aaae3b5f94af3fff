/*
 * Turns a file's import facts into two lookup tables, one for plain imports and one for
 * from-imports. Facts of another kind, or with a blank module, add nothing.
 */
#include "driver/import_tables.hpp"

#include "core/unicode.hpp"

namespace qov {

FileImportMaps import_facts_per_file(const FileExtraction& record) {
  FileImportMaps tables;
  for (const auto& fact : record.imports) {
    if (fact.kind == "import") {
      const std::string_view module = trim_white_space(fact.target);
      if (module.empty()) continue;
      std::string local;
      if (!fact.alias.empty()) {
        local = std::string(trim_white_space(fact.alias));
      } else {
        // Without an alias the first segment is the local name, but the full path is stored: "a.b"
        // gives "a" mapped to "a.b".
        local = std::string(module.substr(0, module.find('.')));
      }
      tables.module_aliases[local] = std::string(module);
    } else if (fact.kind == "from-import") {
      const std::string_view module = trim_white_space(fact.target);
      if (module.empty()) continue;
      std::string_view names = fact.alias;
      while (true) {
        const std::size_t comma = names.find(',');
        std::string_view piece = trim_white_space(names.substr(0, comma));
        // Only the name after " as " is kept: "x as y, z" from module m maps both y and z to m.
        const std::size_t as = piece.find(" as ");
        if (as != std::string_view::npos) piece = trim_white_space(piece.substr(as + 4));
        if (!piece.empty() && piece != "*") tables.imported_names[std::string(piece)] = std::string(module);
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
      }
    }
  }
  return tables;
}

}  // namespace qov
