// Errors as values with a chain of causes, and broken invariants.
//
// A failing step returns an `Error`; each step above it wraps it with a short phrase that
// names the step and its input ("walking input paths", "stat {}"). At the module boundary
// the chain becomes one line, outermost phrase first, joined by ": ".
//
// A broken invariant is different: it is a bug, not bad input. `invariant_failed` throws
// `InvariantViolation`, which the driver catches at the edge of the run (host thread and
// workers alike) and turns into the run's single generic failure. Nothing else throws.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qov {

class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // Adds an outer phrase; the error that was is now its cause.
  Error wrap(std::string context) && {
    chain_.insert(chain_.begin(), std::move(context));
    return std::move(*this);
  }

  // Outermost phrase first, root cause last.
  const std::vector<std::string>& chain() const { return chain_; }

  // The whole chain on one line, outermost first, every phrase joined by ": " (an empty
  // one too). The one place an error becomes a line: the binding's exception text and the
  // walker's records both come from here.
  std::string to_line() const;

 private:
  std::vector<std::string> chain_;
};

// A value or an error. Small on purpose: the code base needs `ok`, `value`, `error`, and
// nothing that hides a failed path.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}        // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}    // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }

  Error& error() & { return std::get<1>(v_); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

class InvariantViolation : public std::exception {
 public:
  explicit InvariantViolation(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Aborts the current run: the message is for developers (tests and debuggers read it);
// callers of the run only see "analysis thread panicked".
[[noreturn]] void invariant_failed(std::string message);

}  // namespace qov
