/*
 * Resolves a plugin's kind and field names into dense id tables while the table is built, so later
 * lookups are plain array reads. A missing name does not stop the work: it is recorded as a gap,
 * and require_complete turns the first gap into a broken invariant.
 */
#include "lang/grammar_table.hpp"

namespace qov {

ResolvedGrammar::ResolvedGrammar(const TSLanguage* language, std::span<const std::string_view> kind_names,
                                 std::span<const std::string_view> field_names)
    : language_(language) {
  if (language == nullptr) {
    gaps_.push_back("grammar not linked");
    // Every field keeps a slot, so indexing by field value stays in range even without a grammar.
    field_ids_.assign(field_names.size(), 0);
    return;
  }
  kind_of_symbol_.assign(ts_language_symbol_count(language), 0);
  for (std::size_t i = 0; i < kind_names.size(); ++i) {
    const std::string_view name = kind_names[i];
    const auto length = static_cast<std::uint32_t>(name.size());
    bool found = false;
    // One name may exist both as a named node and as an anonymous token; both symbols then map to
    // the same kind.
    for (const bool named : {true, false}) {
      const TSSymbol symbol = ts_language_symbol_for_name(language, name.data(), length, named);
      // Symbol 0 is the end of input, never a node a walk meets.
      if (symbol == 0 || symbol >= kind_of_symbol_.size()) continue;
      // Shifted by one because 0 means Other: the first listed name is stored as 1.
      kind_of_symbol_[symbol] = static_cast<std::uint16_t>(i + 1);
      found = true;
    }
    if (!found) gaps_.push_back("kind " + std::string(name));
  }
  field_ids_.reserve(field_names.size());
  for (const std::string_view name : field_names) {
    const TSFieldId id =
        ts_language_field_id_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()));
    if (id == 0) gaps_.push_back("field " + std::string(name));
    // A missing field is stored as 0 too, or every later field would shift by one position.
    field_ids_.push_back(id);
  }
}

void ResolvedGrammar::require_complete() const {
  if (!gaps_.empty()) {
    invariant_failed("a plugin's grammar table names what its grammar lacks (" + gaps_.front() +
                     "); the registry test lists every gap");
  }
}

}  // namespace qov
