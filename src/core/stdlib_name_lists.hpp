// The embedded standard-library name lists: one text per language, in the table's order,
// exactly as the files under stdlib_names/ hold them (UTF-8, one name per line, CR LF line
// ends). The build generates the definition from those files (gen_stdlib_names.py); the
// texts are static data that live as long as the module.
#pragma once

#include <span>
#include <string_view>

namespace qov {

struct StdlibNameList {
  std::string_view language;  // the plugin id
  std::string_view text;      // the list's bytes
};

std::span<const StdlibNameList> stdlib_name_lists();

}  // namespace qov
