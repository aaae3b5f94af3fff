// The Kivy plugin's grammar table, shared by kivy.cpp (the extract operation, the walk over
// rules, widgets and properties, and the rule pass) and kivy_scan.cpp (the scanners).
#pragma once

#include <cstdint>

#include "lang/grammar_table.hpp"

namespace qov {

// The node kinds the plugin reads (Other: every kind it does not). Error nodes are told by
// `ts_node_is_error`: the runtime's error symbol has no name a table could resolve.
enum class KvKind : std::uint8_t {
  Other,
  Rule,
  Selector,
  Widget,
  Property,
  Comment,
  Expression,
  Identifier,
  Punctuation,
  ListExpression,
  DictionaryExpression,
  ParenthesizedExpression,
};

// The fields the plugin reads.
enum class KvField : std::uint8_t { Name, Value, Body };

using KivyGrammar = GrammarTable<KvKind, KvField>;

// The table resolved against the linked Kivy grammar (built once, shared by all threads).
const KivyGrammar& kivy_grammar();

}  // namespace qov
