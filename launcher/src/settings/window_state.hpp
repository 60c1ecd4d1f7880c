#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_interface.hpp"
#include "osprey/core/error.hpp"

namespace osprey::launcher {

/// The main window's placement in physical pixels: the outer frame's corner
/// and the inner size; when maximised, the normal rectangle.
struct Placement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximized = false;
  bool operator==(const Placement&) const = default;
};

inline constexpr std::string_view WINDOW_FILE_NAME = "launcher-window.json";
inline constexpr std::uint32_t MIN_INNER_WIDTH = 820;
inline constexpr std::uint32_t MIN_INNER_HEIGHT = 560;
inline constexpr std::uint32_t MAX_SAVED_SIZE = 65535;

std::string placement_json(const Placement& placement);
Result<Placement> parse_placement(std::string_view text);

struct BestMonitor {
  Monitor monitor;
  std::int64_t overlap = 0;
};
/// The monitor whose work area overlaps the rectangle most (the later one on a tie).
std::optional<BestMonitor> best_monitor(const std::vector<Monitor>& monitors, const Placement& rect);
Placement scale_to_monitor(const Placement& p, const Monitor& m, double min_width, double min_height);
/// The normal rectangle of a maximised window, kept on the monitor it is maximised on.
Placement clamp_placement(WindowOps& window, Placement p);
/// What the window shows now; `current` when the window cannot tell (minimised, zero size).
Result<std::optional<Placement>> capture_placement(WindowOps& window, const std::optional<Placement>& current,
                                                   bool is_move);
/// A saved placement fitted to the monitors present, or none when it does not fit.
std::optional<Placement> fit_placement(const std::optional<Placement>& loaded, const Result<std::vector<Monitor>>& monitors);
/// The placement to track from, for a window placed from `fitted` and not
/// shown yet: `fitted` itself when there is one, for a window not shown yet
/// can tell neither that it will be maximised nor always its new size; else
/// what the window reports.
std::optional<Placement> initial_tracked_placement(WindowOps& window, const std::optional<Placement>& fitted);

/// The tracked placement shared by the event loop, the saver and save_config.
class WindowTracker {
 public:
  /// Starts the saver thread; it saves through `save` 500 ms after the last notice.
  WindowTracker(std::optional<Placement> current, std::optional<Placement> last_saved, bool remember,
                std::filesystem::path base_dir, std::shared_ptr<std::mutex> settings_lock);
  ~WindowTracker();
  WindowTracker(const WindowTracker&) = delete;
  WindowTracker& operator=(const WindowTracker&) = delete;

  /// Follows a move, resize or close request of the main window.
  void track_event(WindowOps& window, bool is_move, bool is_close);
  /// Writes the current placement when it differs from the saved one.
  void save_window_state();
  void set_remember_window_state(bool remember);

  std::optional<Placement> current();
  std::optional<Placement> last_saved();
  /// The number of writes so far (for tests of the coalescing).
  int writes();

 private:
  void notify();
  void saver();

  std::mutex mutex_;
  std::optional<Placement> current_;
  std::optional<Placement> last_saved_;
  bool remember_;
  int writes_ = 0;
  const std::filesystem::path base_dir_;
  const std::shared_ptr<std::mutex> settings_lock_;

  // The one-slot notice channel to the saver thread.
  std::mutex notice_mutex_;
  std::condition_variable notice_cv_;
  bool notice_ = false;
  bool closed_ = false;
  std::thread saver_;
};

/// What start-up decides from the files before the window exists.
struct InitialPlacement {
  bool remember = true;
  std::optional<Placement> loaded;
};
InitialPlacement read_initial_placement(const std::filesystem::path& base_dir);

}  // namespace osprey::launcher
