// The one careful way to read a user's file: source files, ignore files, the dead-code
// configuration, the heads that detection and classification look at.
//
// Every open is non-blocking and refused unless the path names a regular file once links
// are followed, so a FIFO, a device or a socket put where a file was expected can neither
// block a run nor feed it without end. Whole-file reads stop at a cap. Nothing here keeps
// state: every function is safe to call from any number of threads at once, and every
// handle it opens is closed before it returns.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace qov {

// The largest user file the system reads: the walk's size limit (25 MiB) and the cap of
// every whole-file read.
inline constexpr std::uint64_t kMaxUserFileBytes = 26'214'400;

// Why a read gave no bytes.
enum class ReadFailure : std::uint8_t {
  Missing,     // nothing at the path (ENOENT, ENOTDIR): some callers take that as an answer
  Open,        // the open or its metadata query failed; `os_error` says why
  NotRegular,  // a directory (`os_error` EISDIR), FIFO, device or socket
  TooLarge,    // more bytes than the cap
  Read,        // a read failed; `os_error` says why
};

struct FileReadError {
  ReadFailure failure = ReadFailure::Open;
  int os_error = 0;             // errno of Missing, Open and Read, EISDIR for a directory; else 0
  std::uint64_t max_bytes = 0;  // the cap, for TooLarge

  // The reason alone: the system's message ("Is a directory" for a directory), "not a
  // regular file" or "file is larger than {} bytes".
  std::string cause() const;
  // "open {}" (Missing, Open, NotRegular) or "read {}" (TooLarge, Read, and a directory,
  // which opens but cannot be read) with the path as lossy text, around `cause()`.
  Error to_error(std::string_view path) const;
};

// Reads the whole file at `path` into `out` (replaced), at most `max_bytes` of it: a file
// longer than that, even one that grew after its size was last looked at, fails TooLarge
// without reading more than one byte past the cap.
std::optional<FileReadError> read_whole_file(const std::string& path, std::uint64_t max_bytes, std::string& out);

// Reads the first `limit` bytes (fewer when the file is shorter) into `out` (replaced).
std::optional<FileReadError> read_file_head(const std::string& path, std::size_t limit, std::string& out);

// The same into a caller's buffer, for a file named relative to an open directory
// (`dir_fd`, or AT_FDCWD); `size` receives the number of bytes read.
std::optional<FileReadError> read_file_head_at(int dir_fd, const char* name, std::span<char> buffer,
                                               std::size_t& size);

}  // namespace qov
