/*
 * Supplies the fixed header of a dead-code report, with the warning text kept here as one
 * constant.
 */
#include "format/deadcode_banner.hpp"

#include "format/json.hpp"

namespace qov {
namespace {

// The escapes are the UTF-8 bytes of an em dash; the blank after them ends the last escape.
// Changing the wording also changes the byte count stated in the header.
constexpr std::string_view kBanner =
    "BEST EFFORT \xE2\x80\x94 EVERY FINDING IS A HYPOTHESIS, NOT A FACT. This is a static over-approximation "
    "computed from an incomplete call graph. Reflection, string-keyed dispatch, dynamic imports, calls inside "
    "macro arguments, build-time codegen, conditional compilation, framework entry points, FFI consumers "
    "outside this tree, and any language whose signals qov cannot extract are all invisible to it. qov reports "
    "what it could not find a caller for, which is not the same as proving no caller exists. Every finding MUST "
    "be manually reviewed against the source before it is acted on. See the per-language capability table for "
    "what qov could and could not see, each finding's evidence for why its confidence is what it is, and "
    "--why-live to check the reasoning in the opposite direction.";

}  // namespace

// Fields are filled by position, and the first three are all strings, so swapping two would still
// compile.
DeadCodeReportHeader deadcode_banner() {
  return DeadCodeReportHeader{std::string(kDeadCodeSchema), std::string(kBanner), std::string(kQovVersion), true};
}

}  // namespace qov
