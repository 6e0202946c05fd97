// Errors are values: a message, an optional detail object and the error it wraps.
//
// The chain of wrapped errors can be searched for an identity (is this the
// placeholder-credential error?) or for a detail type (does it hold an APIError
// or a cliError?). An Error that is empty means "no error".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace vl {

// Base of the typed details an error may carry (an HTTP status, an exit code...).
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

class [[nodiscard]] Error {
 public:
  Error() = default;

  // A plain error with this message.
  static Error make(std::string message) { return Error(std::move(message), nullptr, Error()); }

  // An error whose message is `message` and which keeps `inner` in its chain
  // (the message is expected to already contain inner's text where wanted).
  static Error wrap(std::string message, Error inner) { return Error(std::move(message), nullptr, std::move(inner)); }

  // "context: inner message", keeping inner in the chain.
  static Error context(std::string_view context, Error inner) {
    std::string message = fmt::format("{}: {}", context, inner.message());
    return wrap(std::move(message), std::move(inner));
  }

  // An error that carries a typed detail; its message is `message`.
  static Error withDetail(std::string message, std::shared_ptr<const ErrorDetail> detail, Error inner = Error()) {
    return Error(std::move(message), std::move(detail), std::move(inner));
  }

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  const std::string& message() const {
    static const std::string empty;
    return node_ ? node_->message : empty;
  }

  // The wrapped error (empty when none).
  Error unwrap() const { return node_ ? Error(node_->inner) : Error(); }

  // True when `target` (compared by identity) is this error or one it wraps.
  bool is(const Error& target) const {
    if (!target.node_) return !node_;
    for (const Node* n = node_.get(); n; n = n->inner.get()) {
      if (n == target.node_.get()) return true;
    }
    return false;
  }

  // The first detail of type T in the chain, outermost first; nullptr when none.
  template <class T>
  const T* as() const {
    for (const Node* n = node_.get(); n; n = n->inner.get()) {
      if (auto* d = dynamic_cast<const T*>(n->detail.get())) return d;
    }
    return nullptr;
  }

  // The detail of this error itself (not of the errors it wraps).
  const ErrorDetail* detail() const { return node_ ? node_->detail.get() : nullptr; }

 private:
  // The chain links nodes directly: a node cannot hold an Error, which is still
  // incomplete inside its own class.
  struct Node {
    std::string message;
    std::shared_ptr<const ErrorDetail> detail;
    std::shared_ptr<const Node> inner;
  };

  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  Error(std::string message, std::shared_ptr<const ErrorDetail> detail, Error inner)
      : node_(std::make_shared<const Node>(Node{std::move(message), std::move(detail), std::move(inner.node_)})) {}

  std::shared_ptr<const Node> node_;
};

// Drops an error on purpose. The reason, which the call site must give, says why
// nothing better can be done with it (a best-effort step, a clean-up on the way out).
inline void ignoreError(const Error&, std::string_view /*reason*/) {}

namespace detail {
// Ends the process: a failed Result's value was read, which is a programming error.
[[noreturn]] void valueOfFailedResult(const Error& error);
}  // namespace detail

// A value or an error, never both and never neither.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  // A failure always carries an error: an empty one becomes an internal error here
  // rather than a Result that claims success without a value.
  Result(Error error)  // NOLINT: implicit by design
      : error_(error ? std::move(error) : Error::make("internal error: a failed result without an error")) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

  T& value() & { return checked(); }
  const T& value() const& { return const_cast<Result*>(this)->checked(); }
  T&& value() && { return std::move(checked()); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &value(); }

 private:
  T& checked() {
    if (!value_) detail::valueOfFailedResult(error_);
    return *value_;
  }

  std::optional<T> value_;
  Error error_;
};

}  // namespace vl
