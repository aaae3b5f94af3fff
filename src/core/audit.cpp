/*
 * Maps a bare reason text to its kind by exact, case-sensitive comparison, leaving the count at
 * zero.
 */
#include "core/audit.hpp"

namespace qov {

UnresolvedReason parse_unresolved_reason_text(std::string_view text) {
  UnresolvedReason r;
  if (text == "ambiguous" || text == "ambiguous-in-file") {
    r.kind = UnresolvedReasonKind::AmbiguousInFile;
  } else if (text == "no-candidate-in-scope") {
    r.kind = UnresolvedReasonKind::NoCandidateInFile;
  } else if (text == "no-enclosing-callable") {
    r.kind = UnresolvedReasonKind::NoEnclosingCallable;
  } else {
    // The detail keeps the unmatched wording, which the kind alone would lose; empty text lands
    // here too.
    r.kind = UnresolvedReasonKind::Other;
    r.detail = std::string(text);
  }
  return r;
}

}  // namespace qov
