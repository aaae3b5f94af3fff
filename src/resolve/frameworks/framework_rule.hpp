// One framework entry rule as the framework pass matches it: a rule of the user's
// dead-code configuration (owned texts). Built-in rules are static data of their own type
// with the same fields.
#pragma once

#include <string>
#include <vector>

#include "core/enums.hpp"

namespace qov {

struct FrameworkRule {
  std::string id;
  std::string language;
  EntryKind kind = EntryKind::Lifecycle;
  std::vector<std::string> detect;
  std::vector<std::string> detect_paths;
  std::vector<std::string> attributes;
  std::vector<std::string> registrars;
  std::vector<std::string> base_types;
  std::vector<std::string> methods;
  bool string_targets = false;
  bool node = true;
  std::vector<std::string> observer_types;
  bool handler_on_enclosing_owner = false;
};

}  // namespace qov
