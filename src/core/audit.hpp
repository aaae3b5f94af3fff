// Audit records: why files were passed over, which calls stayed unresolved and why, and
// what each analysed file yielded. Filled by discovery, the driver and the resolution
// passes; written to and read from the graph document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/enums.hpp"
#include "core/ids.hpp"
#include "core/sparse_text.hpp"

namespace qov {

// Why a call stayed unresolved. The variant order is the written order.
enum class UnresolvedReasonKind : std::uint8_t {
  NoCandidateInFile,
  AmbiguousInFile,
  NoEnclosingCallable,
  NoCandidateCrossFile,
  StackGraphs,
  FanoutCapExceeded,        // candidates
  CandidatesInOtherFiles,   // candidates
  NotInScopeForBareCall,    // methods
  ClassWithoutExplicitInit,
  SuperBaseOutOfGraph,
  ValueRefAmbiguous,        // candidates
  ValueRefNoEnclosing,
  Other,                    // free text
};

inline constexpr std::string_view kUnresolvedReasonTexts[] = {
    "no-candidate-in-file",       "ambiguous-in-file",          "no-enclosing-callable",
    "no-candidate-cross-file",    "stack-graphs",               "fanout-cap-exceeded",
    "candidates-in-other-files",  "not-in-scope-for-bare-call", "class-without-explicit-init",
    "super-base-out-of-graph",    "value-ref-ambiguous",        "value-ref-no-enclosing",
    "other"};

struct UnresolvedReason {
  UnresolvedReasonKind kind = UnresolvedReasonKind::NoCandidateInFile;
  std::uint32_t count = 0;  // candidates or methods, for the kinds that carry a number
  SparseText detail;        // for Other

  std::string_view text() const { return kUnresolvedReasonTexts[static_cast<std::size_t>(kind)]; }
  static bool carries_count(UnresolvedReasonKind k) {
    return k == UnresolvedReasonKind::FanoutCapExceeded || k == UnresolvedReasonKind::CandidatesInOtherFiles ||
           k == UnresolvedReasonKind::NotInScopeForBareCall || k == UnresolvedReasonKind::ValueRefAmbiguous;
  }
  friend bool operator==(const UnresolvedReason&, const UnresolvedReason&) = default;
};

// Why a file was not analysed. Kinds in written order.
enum class SkipKind : std::uint8_t {
  Gitignore,           // text
  Qovignore,           // text
  Builtin,             // text: the directory name that matched
  UnknownExtension,
  LanguageFilter,      // text: the detected language id
  Binary,
  SymlinkOutsideRoot,
  ParseError,          // text
  TooLarge,
  Minified,
  TooDeep,             // the depth limit
  LongLine,            // the plugin's maximum, then the longest line found
  UnreadableDirectory,  // text: the system's reason; a directory the walk could not list or enter
};

inline constexpr std::string_view kSkipKindTexts[] = {
    "gitignore", "qovignore", "builtin",    "unknown-extension", "language-filter", "binary",
    "symlink-outside-root", "parse-error", "too-large", "minified", "too-deep", "long-line",
    "unreadable-directory"};

struct SkipReason {
  SkipKind kind = SkipKind::Binary;
  std::string text;                   // Gitignore, Qovignore, Builtin, LanguageFilter, ParseError,
                                      // UnreadableDirectory
  std::uint64_t limit = 0;            // TooDeep; LongLine: the maximum
  std::uint64_t longest = 0;          // LongLine: the longest line found

  std::string_view kind_text() const { return kSkipKindTexts[static_cast<std::size_t>(kind)]; }
  friend bool operator==(const SkipReason&, const SkipReason&) = default;
};

// The bare reason texts of older documents. Never fails: unknown texts become Other.
UnresolvedReason parse_unresolved_reason_text(std::string_view text);

struct CandidateCounts {
  std::uint32_t file_local = 0;
  std::uint32_t package = 0;
  std::uint32_t workspace = 0;
  bool all_zero() const { return file_local == 0 && package == 0 && workspace == 0; }
  friend bool operator==(const CandidateCounts&, const CandidateCounts&) = default;
};

struct AuditUnresolvedCall {
  std::optional<CallableId> src;
  FileId file;
  std::uint32_t site_line = 0;
  std::uint32_t site_byte = 0;
  std::string name;
  SparseText receiver_hint;
  UnresolvedReason reason;
  ReceiverProvenance receiver_provenance = ReceiverProvenance::None;
  CandidateCounts candidates;
  OptionalText name_screen_applied;
  friend bool operator==(const AuditUnresolvedCall&, const AuditUnresolvedCall&) = default;
};

struct AuditCallableRef {
  CallableId id;
  std::string qualified_name;
  std::string kind;  // written as stored: the plugin-level kind's variant name
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::uint32_t start_byte = 0;
  std::uint32_t end_byte = 0;
  friend bool operator==(const AuditCallableRef&, const AuditCallableRef&) = default;
};

struct AuditFfiRecord {
  std::string family;
  std::string symbol;
  FileId site_file;
  std::uint32_t site_line = 0;
  bool resolved = false;
  std::optional<CallableId> peer;
  friend bool operator==(const AuditFfiRecord&, const AuditFfiRecord&) = default;
};

struct AuditFileRecord {
  FileId file;
  std::string path;
  std::string language;
  std::string detected_via;
  std::string blake3;
  std::uint64_t size_bytes = 0;
  std::uint32_t lines = 0;
  double parse_ms = 0.0;
  std::string parse_status;
  std::optional<SkipReason> skip_reason;
  std::optional<TestFileRule> test_role;
  std::vector<AuditCallableRef> callables;
  std::vector<AuditUnresolvedCall> unresolved_calls;
  std::vector<AuditUnresolvedCall> stdlib_calls;
  std::vector<AuditUnresolvedCall> external_calls;
  std::vector<AuditFfiRecord> ffi;
  friend bool operator==(const AuditFileRecord&, const AuditFileRecord&) = default;
};

}  // namespace qov
