#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/core/error.hpp"

namespace osprey::launcher {

/// One monitor's work area (physical pixels) and scale factor.
struct Monitor {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
  bool operator==(const Monitor&) const = default;
};

/// The window queries and operations the placement code needs.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_maximized() = 0;
  /// Outer position in physical pixels.
  virtual Result<std::pair<std::int32_t, std::int32_t>> outer_position() = 0;
  /// Inner size in physical pixels.
  virtual Result<std::pair<std::uint32_t, std::uint32_t>> inner_size() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  virtual Status set_outer_position(std::int32_t x, std::int32_t y) = 0;
  virtual Status set_inner_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual Status maximize() = 0;
};

/// What the launcher core asks of the window system that hosts the page.
/// Every member may be called from any thread.
class Host {
 public:
  virtual ~Host() = default;
  /// Sends an event to the page; events arrive in the order of the calls.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  /// Opens a folder in the desktop's file manager.
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
};

/// The answer to one command: the JSON of the result, or the failure text.
struct Answer {
  bool ok = true;
  std::string json;  ///< the result, or the failure as a JSON string
  static Answer success(std::string json) { return {true, std::move(json)}; }
  static Answer failure(std::string_view text);
};

using Reply = std::function<void(Answer)>;

}  // namespace osprey::launcher
