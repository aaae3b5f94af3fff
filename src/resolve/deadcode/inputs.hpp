// What the dead-code step hands to the dead-code analysis: the roots the configuration and
// the framework pass name, the run's settings and every plugin's capabilities.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "lang/plugins.hpp"

namespace qov {

// A callable that the configuration names as a root: `pattern` is the `roots` pattern as
// written that matched its qualified name, or "root_attributes".
struct UserRootMatch {
  std::string pattern;
  CallableId callable;
  friend bool operator==(const UserRootMatch&, const UserRootMatch&) = default;
};

// A framework entry handler: `rule` is the rule's id and the match kind joined by ":".
struct FrameworkRuleMatch {
  std::string rule;
  CallableId callable;
  friend bool operator==(const FrameworkRuleMatch&, const FrameworkRuleMatch&) = default;
};

// Every registry plugin's id with its capabilities, ascending by id.
using CapabilityTable = std::map<std::string, PluginCapabilities, std::less<>>;

struct DeadCodeInputs {
  std::vector<UserRootMatch> user_roots;
  std::vector<std::string> unmatched_entries;  // handed in empty; the step fills the report's copy
  std::string confidence = "high";             // "high", "medium" or "low"
  std::vector<FrameworkRuleMatch> framework_roots;
  std::optional<std::string> config_path;
  CapabilityTable capabilities;
  bool include_tests = false;
  bool reference_edges = true;
  bool dynamic_dispatch = true;
  // Called once the analysis is done with the files' facts (it reads them to gather the roots
  // and the dynamically used names; it keeps no view into them): the caller may free them then.
  std::function<void()> facts_read;
};

}  // namespace qov
