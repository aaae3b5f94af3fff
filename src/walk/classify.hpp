// Per-file classification: whether a file that the walk reached is analysed, or passed over
// as binary, too large or minified. Looks at the file's metadata, its name and its first
// 8,192 bytes; never parses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/audit.hpp"
#include "core/error.hpp"

namespace qov {

// Bytes read from the head of a file for the binary and minified tests.
inline constexpr std::size_t kClassifyHeadBytes = 8192;
// An average line this long (in the head) marks a minified script or style sheet.
inline constexpr std::uint64_t kMinifiedLineBytes = 2001;

// The tests, in order: size (`max_file_size`, when given: longer is too-large; a file of
// exactly the limit goes on), the minified name (with `skip_minified`: a ".js", ".mjs", ".cjs"
// or ".css" file named "*.min.<ext>", decided without opening it), then one read of the head:
// a byte 0 is binary (any file), and with `skip_minified` an eligible file whose head averages
// 2,001 bytes or more per line feed is minified. None: analyse the file.
//
// Errors, which end the walk: "stat {}", "open {}", "read {}" with the path's display text
// and the operating system's message as cause; a path that is no longer a regular file
// when it is opened is refused ("open {}: not a regular file"; a directory reads as
// "read {}: Is a directory"). Opens at most one handle, closes it before returning, and
// never blocks on a FIFO or device. Safe to call from several threads.
Result<std::optional<SkipReason>> classify_file(const std::string& path, std::optional<std::uint64_t> max_file_size,
                                                bool skip_minified);

// The same for a file named relative to an open directory (`dir_fd`, or AT_FDCWD). `path` is
// the file's full path: it gives the name for the minified test and the text of the errors.
// Saves the kernel a lookup of every directory above the file. When `size_bytes` is given it
// receives the length that the metadata query found.
Result<std::optional<SkipReason>> classify_file_at(int dir_fd, const char* name, const std::string& path,
                                                   std::optional<std::uint64_t> max_file_size, bool skip_minified,
                                                   std::uint64_t* size_bytes = nullptr);

}  // namespace qov
