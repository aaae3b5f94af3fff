#include "driver/subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "core/os_error.hpp"

extern char** environ;

namespace qov {
namespace {

// Closes what it holds on every exit path.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int* out() { return &fd_; }

 private:
  int fd_ = -1;
};

// Pipe ends close on exec, so a child started concurrently by another thread does not hold
// them open; the dup2 onto the child's standard streams clears the flag there.
Status make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error(os_error_text(errno));
  *read_end.out() = fds[0];
  *write_end.out() = fds[1];
  return ok_status();
}

bool removed(std::string_view entry, std::span<const std::string_view> names) {
  const std::size_t eq = entry.find('=');
  const std::string_view name = entry.substr(0, eq);
  for (const auto& n : names) {
    if (n == name) return true;
  }
  return false;
}

// When the program must be ended, and why.
class Watch {
 public:
  explicit Watch(const ProgramLimits& limits)
      : limits_(limits), deadline_(std::chrono::steady_clock::now() + limits.time_limit) {}

  // Sets the reason and returns true once the limit has passed or a stop was asked for.
  bool over(ProgramOutput& out) const {
    if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed)) out.stopped = true;
    if (limits_.time_limit.count() > 0 && std::chrono::steady_clock::now() >= deadline_) out.timed_out = true;
    return out.stopped || out.timed_out;
  }

  // How long one wait may last before the limits are looked at again.
  int poll_ms() const { return limits_.time_limit.count() > 0 || limits_.stop != nullptr ? 20 : -1; }

 private:
  const ProgramLimits& limits_;
  std::chrono::steady_clock::time_point deadline_;
};

// Reads both pipes until both reach end of file, or until the watch says to end.
Status drain(Fd& out_fd, Fd& err_fd, ProgramOutput& result, const Watch& watch) {
  std::array<char, 65536> buf;
  while (out_fd.get() >= 0 || err_fd.get() >= 0) {
    if (watch.over(result)) return ok_status();
    std::array<pollfd, 2> fds{{{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), watch.poll_ms());
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      Fd& fd = i == 0 ? out_fd : err_fd;
      const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fd.reset();
      }
    }
  }
  return ok_status();
}

// Waits for the child to end; past the limits, ends its process group first.
Result<int> await_child(pid_t pid, ProgramOutput& result, const Watch& watch) {
  bool killed = false;
  for (;;) {
    if (!killed && watch.over(result)) {
      ::kill(-pid, SIGKILL);
      killed = true;
    }
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, killed || watch.poll_ms() < 0 ? 0 : WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return Error(os_error_text(errno));
    if (got == 0) ::poll(nullptr, 0, watch.poll_ms());
  }
}

}  // namespace

Result<ProgramOutput> run_program(std::string_view program, std::span<const std::string> args,
                                  std::span<const std::string_view> removed_env, const ProgramLimits& limits) {
  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.emplace_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<char*> envp;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!removed(*e, removed_env)) envp.push_back(*e);
  }
  envp.push_back(nullptr);

  Fd out_read, out_write, err_read, err_write;
  if (auto s = make_pipe(out_read, out_write); !s) return std::move(s).error();
  if (auto s = make_pipe(err_read, err_write); !s) return std::move(s).error();

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return Error(os_error_text(rc));
  int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  // A group of its own: ending the program ends what it started too (a process left holding
  // the pipes would keep the reader waiting).
  posix_spawnattr_t attributes;
  if (rc == 0) rc = posix_spawnattr_init(&attributes);
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Error(os_error_text(rc));

  // Only the child writes now; our write ends must go so that end of file arrives.
  out_write.reset();
  err_write.reset();
  ProgramOutput result;
  const Watch watch(limits);
  const Status drained = drain(out_read, err_read, result, watch);
  out_read.reset();
  err_read.reset();
  if (!drained) ::kill(-pid, SIGKILL);  // its output is lost: nothing to wait for

  auto status = await_child(pid, result, watch);
  if (!status) return std::move(status).error();
  if (!drained) return drained.error();
  if (result.timed_out || result.stopped) return result;
  if (WIFEXITED(status.value())) {
    result.exit_code = WEXITSTATUS(status.value());
  } else if (WIFSIGNALED(status.value())) {
    result.signal = WTERMSIG(status.value());
  }
  return result;
}

}  // namespace qov
