// A plugin's grammar table: the node kinds and fields it reads, as two small enums with
// their names, resolved once against a linked grammar into symbol and field ids, so that
// the walk dispatches with `switch (grammar.kind(node))` and reads fields by id.
//
// A plugin lists each enum's values with their names in a `GrammarName` array, in enum
// order (a static_assert checks it with `names_in_order`). The kind enum begins with
// `Other`, the kind of every node the plugin does not read. Resolution records every name
// the grammar lacks: the registry test resolves every plugin's table and fails on any
// (`PluginRow::grammar_gaps`), and a table with gaps refuses to serve at run time, so a
// misspelt kind cannot silently yield no facts.
//
// A resolved table is immutable: build it once (a function-local static) and share it
// between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <tree_sitter/api.h>

#include "core/error.hpp"

namespace qov {

template <class E>
struct GrammarName {
  E value;
  std::string_view name;
};

// Whether `names[i].value` is the enum value `first + i` for every i.
template <class E>
constexpr bool names_in_order(std::span<const GrammarName<E>> names, std::size_t first) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (static_cast<std::size_t>(names[i].value) != first + i) return false;
  }
  return true;
}

// The untyped half: symbol and field ids by position, and the names the grammar lacks.
class ResolvedGrammar {
 public:
  // `kind_names[i]` is kind value i + 1 (0 is Other); `field_names[i]` is field value i.
  // A kind name matches named and anonymous symbols alike, as a node's type text would.
  ResolvedGrammar(const TSLanguage* language, std::span<const std::string_view> kind_names,
                  std::span<const std::string_view> field_names);

  const TSLanguage* language() const { return language_; }
  // "kind {}" and "field {}" for every name the grammar does not have, in table order.
  const std::vector<std::string>& gaps() const { return gaps_; }

 protected:
  // A broken invariant when the table has gaps: extraction with it would miss facts.
  void require_complete() const;

  const TSLanguage* language_;
  std::vector<std::uint16_t> kind_of_symbol_;  // public symbol id -> kind value (0: Other)
  std::vector<TSFieldId> field_ids_;           // field value -> field id (0: missing)
  std::vector<std::string> gaps_;
};

template <class Kind, class Field>
class GrammarTable : public ResolvedGrammar {
  static_assert(std::is_enum_v<Kind> && std::is_enum_v<Field>);

 public:
  GrammarTable(const TSLanguage* language, std::span<const GrammarName<Kind>> kinds,
               std::span<const GrammarName<Field>> fields)
      : ResolvedGrammar(language, names_of(kinds), names_of(fields)) {}

  // The node's kind; Kind::Other for every kind the table does not list and for a null node.
  Kind kind(TSNode node) const {
    if (node.id == nullptr) return Kind{};  // what ts_node_is_null asks, without a call per node
    return kind_of(ts_node_symbol(node));
  }
  // The kind of a node whose public symbol (what `ts_node_symbol` answers) is known.
  Kind kind_of(TSSymbol symbol) const {
    return symbol < kind_of_symbol_.size() ? static_cast<Kind>(kind_of_symbol_[symbol]) : Kind{};
  }
  bool is(TSNode node, Kind k) const { return kind(node) == k; }

  // The node's child in that field; a null node when it has none.
  TSNode field(TSNode node, Field f) const {
    return ts_node_child_by_field_id(node, field_ids_[static_cast<std::size_t>(f)]);
  }

  // The table itself, once checked to have no gaps (see `require_complete`).
  const GrammarTable& checked() const {
    require_complete();
    return *this;
  }

 private:
  template <class E>
  static std::vector<std::string_view> names_of(std::span<const GrammarName<E>> names) {
    std::vector<std::string_view> out;
    out.reserve(names.size());
    for (const GrammarName<E>& n : names) out.push_back(n.name);
    return out;
  }
};

}  // namespace qov
