// The framework coverage section and the framework lines among the run's closing notices:
// which frameworks were recognised, which were only seen, which languages have no rules,
// and how many entries were minted as nodes or only root-marked.
#pragma once

#include <string>
#include <vector>

#include "driver/result.hpp"
#include "resolve/frameworks/framework_pass.hpp"

namespace qov {

// The whole section: the header, the recognised row, the seen-without-rules row, then
// `framework_coverage_notice`. Every line ends with a line feed. Pure.
std::string framework_coverage_section(const FrameworkCoverageReport& report);

// `text` with the no-rules row (when some language has no rules), the PARTIAL warning and,
// when network entries were recognised, the note that reachability is not data flow.
std::string framework_coverage_notice(const FrameworkCoverageReport& report, std::string text);

// Appends, as information notices, the section (after a line feed) when something was
// recognised or seen, then the line of minted and root-marked entries when either is not 0.
// The caller leaves this out when entry nodes are off.
void append_framework_notices(const FrameworkCoverageReport& report, std::vector<Notice>& notices);

}  // namespace qov
