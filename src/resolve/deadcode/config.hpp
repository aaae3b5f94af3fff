// The dead-code configuration file ("qov-deadcode.toml"): extra roots, accepted findings
// and user framework rules. Parsing only; finding the file is the driver's run start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "resolve/frameworks/framework_rule.hpp"

namespace qov {

struct AllowEntry {
  std::string name;
  std::string reason;
};

struct DeadcodeConfig {
  std::vector<std::string> roots;
  std::vector<std::string> root_attributes;
  std::vector<AllowEntry> allow;
  std::vector<FrameworkRule> framework;
};

// Parses the text of a configuration file (a leading byte-order mark is ignored). On
// failure the error is the TOML reader's report: "TOML parse error at line L, column C",
// the offending line with a marker, then the message. Pure and thread-safe.
Result<DeadcodeConfig> parse_deadcode_config(std::string_view text);

}  // namespace qov
