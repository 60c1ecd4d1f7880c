#pragma once

#include <cstdint>
#include <utility>

namespace osprey::platform {

/// Owns one system handle (a file descriptor on POSIX, a HANDLE on Windows)
/// and closes it once, when reset or dropped.
class OsHandle {
 public:
  static constexpr std::intptr_t NONE = -1;

  OsHandle() = default;
  explicit OsHandle(std::intptr_t raw) : raw_(raw) {}
  OsHandle(OsHandle&& other) noexcept : raw_(std::exchange(other.raw_, NONE)) {}
  OsHandle& operator=(OsHandle&& other) noexcept {
    if (this != &other) {
      reset();
      raw_ = std::exchange(other.raw_, NONE);
    }
    return *this;
  }
  OsHandle(const OsHandle&) = delete;
  OsHandle& operator=(const OsHandle&) = delete;
  ~OsHandle() { reset(); }

  std::intptr_t get() const { return raw_; }
  bool valid() const { return raw_ != NONE; }
  /// Gives up ownership: the caller closes the returned handle.
  std::intptr_t release() { return std::exchange(raw_, NONE); }
  /// Closes the handle, if one is held.
  void reset();

 private:
  std::intptr_t raw_ = NONE;
};

}  // namespace osprey::platform
