// Errors are values: a message, an optional detail object and the error it wraps.
//
// The chain of wrapped errors can be searched for an identity (is this the
// placeholder-credential error?) or for a detail type (does it hold an APIError
// or a cliError?). An Error that is empty means "no error".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace vl {

// Base of the typed details an error may carry (an HTTP status, an exit code...).
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  Error() = default;

  // A plain error with this message.
  static Error make(std::string message) { return Error(std::move(message), nullptr, Error()); }

  // An error whose message is `message` and which keeps `inner` in its chain
  // (the message is expected to already contain inner's text where wanted).
  static Error wrap(std::string message, Error inner) {
    return Error(std::move(message), nullptr, std::move(inner));
  }

  // "context: inner message", keeping inner in the chain.
  static Error context(std::string_view context, Error inner) {
    std::string message = fmt::format("{}: {}", context, inner.message());
    return wrap(std::move(message), std::move(inner));
  }

  // An error that carries a typed detail; its message is `message`.
  static Error withDetail(std::string message, std::shared_ptr<const ErrorDetail> detail,
                          Error inner = Error()) {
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

// A value or an error.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace vl
