#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace osprey {

/// The general error value: a message with the chain of context messages
/// that the callers added around it. The outermost message comes first.
class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  template <typename... Args>
  static Error format(fmt::format_string<Args...> text, Args&&... args) {
    return Error(fmt::format(text, std::forward<Args>(args)...));
  }

  /// Wraps this error in a new outer message ("reading {}").
  Error context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }
  Error context(std::string outer) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
  }

  /// Adds an innermost cause below the current chain.
  Error caused_by(std::string cause) && {
    chain_.push_back(std::move(cause));
    return std::move(*this);
  }

  /// The outermost message.
  const std::string& message() const { return chain_.front(); }
  /// The causes, outermost first, innermost last (may be empty).
  std::vector<std::string> causes() const { return {chain_.begin() + 1, chain_.end()}; }
  /// The whole chain, outermost first.
  const std::vector<std::string>& chain() const { return chain_; }

 private:
  std::vector<std::string> chain_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

/// `return fail("cannot do {}", x);` from a function returning a Result.
template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> text, Args&&... args) {
  return std::unexpected(Error(fmt::format(text, std::forward<Args>(args)...)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

/// Adds a context message to a failed result and passes success through.
template <typename T>
Result<T> with_context(Result<T> result, std::string outer) {
  if (!result) return std::unexpected(std::move(result.error()).context(std::move(outer)));
  return result;
}

/// The "Error: {}" report with its "Caused by:" list, ending in a newline.
std::string format_report(const Error& error);

}  // namespace osprey
