#include "core/file_read.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/os_error.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

FileReadError os_failure(ReadFailure failure, int err) {
  if (failure == ReadFailure::Open && (err == ENOENT || err == ENOTDIR)) failure = ReadFailure::Missing;
  return FileReadError{failure, err, 0};
}

// An open descriptor, closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens without blocking (a FIFO would otherwise wait for a writer) and without becoming
// the controlling terminal, then refuses anything but a regular file. `size` receives the
// file's length as its metadata tells it.
std::optional<FileReadError> open_regular(int dir_fd, const char* name, int& fd, std::uint64_t& size) {
  do {
    fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_failure(ReadFailure::Open, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    fd = -1;
    return os_failure(ReadFailure::Open, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    // A directory opens but cannot be read: say so as the system would.
    return FileReadError{ReadFailure::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : 0, 0};
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return std::nullopt;
}

// Fills `buffer` until it is full or the file ends; `got` receives the bytes read.
std::optional<FileReadError> read_full(int fd, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  while (got < capacity) {
    const ssize_t n = ::read(fd, buffer + got, capacity - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(ReadFailure::Read, errno);
    }
    got += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace

std::string FileReadError::cause() const {
  switch (failure) {
    case ReadFailure::NotRegular:
      if (os_error != 0) break;
      return "not a regular file";
    case ReadFailure::TooLarge: return "file is larger than " + std::to_string(max_bytes) + " bytes";
    case ReadFailure::Missing:
    case ReadFailure::Open:
    case ReadFailure::Read: break;
  }
  return os_error_text(os_error);
}

Error FileReadError::to_error(std::string_view path) const {
  const bool reading = failure == ReadFailure::TooLarge || failure == ReadFailure::Read ||
                       (failure == ReadFailure::NotRegular && os_error == EISDIR);
  return Error(cause()).wrap((reading ? "read " : "open ") + to_lossy_text(path));
}

std::optional<FileReadError> read_whole_file(const std::string& path, std::uint64_t max_bytes, std::string& out) {
  out.clear();
  int raw = -1;
  std::uint64_t size = 0;
  if (auto failed = open_regular(AT_FDCWD, path.c_str(), raw, size)) return failed;
  const Descriptor fd(raw);
  const FileReadError too_large{ReadFailure::TooLarge, 0, max_bytes};
  if (size > max_bytes) return too_large;
  // The metadata's length is a hint: the file may have changed since. Read until the end,
  // but never more than one byte past the cap.
  const std::uint64_t cap = max_bytes + 1;
  out.resize(static_cast<std::size_t>(size < cap ? size + 1 : cap));
  std::size_t total = 0;
  for (;;) {
    std::size_t got = 0;
    if (auto failed = read_full(fd.get(), out.data() + total, out.size() - total, got)) {
      out.clear();
      return failed;
    }
    total += got;
    if (total < out.size()) break;  // the end of the file
    if (total >= cap) {
      out.clear();
      return too_large;
    }
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, std::uint64_t{out.size()} * 2)));
  }
  out.resize(total);
  return std::nullopt;
}

std::optional<FileReadError> read_file_head(const std::string& path, std::size_t limit, std::string& out) {
  out.resize(limit);
  std::size_t got = 0;
  auto failed = read_file_head_at(AT_FDCWD, path.c_str(), out, got);
  out.resize(failed ? 0 : got);
  return failed;
}

std::optional<FileReadError> read_file_head_at(int dir_fd, const char* name, std::span<char> buffer,
                                               std::size_t& size) {
  size = 0;
  int raw = -1;
  std::uint64_t length = 0;
  if (auto failed = open_regular(dir_fd, name, raw, length)) return failed;
  const Descriptor fd(raw);
  return read_full(fd.get(), buffer.data(), buffer.size(), size);
}

}  // namespace qov
