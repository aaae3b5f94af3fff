/*
 * Decides from cheap evidence to costly whether a file is skipped: one metadata query, then its
 * name, then a single read of its head. The first test that applies returns its reason, so an
 * oversized or plainly named minified file is never opened. An empty optional means no test
 * applied, while a failed system call comes back as an error.
 */
#include "walk/classify.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/file_read.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"
#include "core/os_error.hpp"

namespace qov {
namespace {

SkipReason reason_of(SkipKind kind) {
  SkipReason r;
  r.kind = kind;
  return r;
}

bool minified_extension(std::string_view ext) { return ext == "js" || ext == "mjs" || ext == "cjs" || ext == "css"; }

}  // namespace

Result<std::optional<SkipReason>> classify_file(const std::string& path, std::optional<std::uint64_t> max_file_size,
                                                bool skip_minified) {
  return classify_file_at(AT_FDCWD, path.c_str(), path, max_file_size, skip_minified);
}

Result<std::optional<SkipReason>> classify_file_at(int dir_fd, const char* name, const std::string& path,
                                                   std::optional<std::uint64_t> max_file_size, bool skip_minified,
                                                   std::uint64_t* size_bytes) {
  using Reason = std::optional<SkipReason>;
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, 0) != 0) {
    // Saved at once, because building the message strings below may change errno.
    const int err = errno;
    return Error(os_error_text(err)).wrap("stat " + to_lossy_text(path));
  }
  // Set before the limit is tested, so the caller gets the size of a too-large file as well; a
  // failed query leaves it untouched.
  if (size_bytes != nullptr) *size_bytes = static_cast<std::uint64_t>(st.st_size);
  if (max_file_size && static_cast<std::uint64_t>(st.st_size) > *max_file_size) {
    return Reason(reason_of(SkipKind::TooLarge));
  }

  bool eligible = false;
  if (skip_minified) {
    const std::string_view file_name = path_file_name(path).value_or(std::string_view());
    const std::size_t dot = file_name.rfind('.');
    // A leading dot starts no extension: ".js" is not eligible, "a.js" is.
    if (dot != std::string_view::npos && dot != 0) {
      const std::string_view ext = file_name.substr(dot + 1);
      eligible = minified_extension(ext);
      // A name that is not valid UTF-8 skips only the suffix test; it stays eligible for the
      // line-length test below.
      if (eligible && is_valid_utf8(file_name)) {
        const std::string suffix = ".min." + std::string(ext);
        if (file_name.size() >= suffix.size() && file_name.substr(file_name.size() - suffix.size()) == suffix) {
          return Reason(reason_of(SkipKind::Minified));
        }
      }
    }
  }

  // The file may have changed since the walker listed it: anything but a regular file in
  // its place is refused without blocking ("open {}: not a regular file"; a directory
  // "read {}: Is a directory").
  char head[kClassifyHeadBytes];
  std::size_t len = 0;
  if (const auto failed = read_file_head_at(dir_fd, name, head, len)) return failed->to_error(path);
  if (len == 0) return Reason();

  if (std::memchr(head, 0, len) != nullptr) return Reason(reason_of(SkipKind::Binary));
  if (eligible) {
    std::uint64_t line_feeds = 0;
    for (std::size_t i = 0; i < len; ++i) line_feeds += head[i] == '\n' ? 1 : 0;
    // Integer division: a full head of 8192 bytes with 4 line feeds gives 2048 and is minified,
    // with 5 it gives 1638 and passes. Without line feeds the divisor is 1, so the head's length
    // itself is compared.
    if (len / (line_feeds == 0 ? 1 : line_feeds) >= kMinifiedLineBytes) return Reason(reason_of(SkipKind::Minified));
  }
  return Reason();
}

}  // namespace qov
