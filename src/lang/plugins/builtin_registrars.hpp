// What the registrar name indexes read of the built-in framework rule table: each row's
// language and registrar names, and the table's list of all registrar names. This adapter
// is the only place that knows the table's own types.
#pragma once

#include <span>
#include <string_view>

namespace qov {

struct BuiltinRegistrarRow {
  std::string_view language;                   // the plugin id
  std::span<const std::string_view> registrars;  // possibly qualified with '.' or "::"
};

// The rows of the built-in table that name registrars, in table order. Built once on first
// use, then shared read-only.
std::span<const BuiltinRegistrarRow> builtin_registrar_rows();

// Every registrar name of the built-in table, each once regardless of ASCII case (the
// table's `registrar_name_set`). Built once on first use, then shared read-only.
std::span<const std::string_view> builtin_registrar_names();

}  // namespace qov
