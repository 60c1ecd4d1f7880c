#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "osprey/core/version.hpp"
#include "osprey/platform/file_lock.hpp"
#include "runs/runner.hpp"
#include "settings/config.hpp"
#include "settings/window_state.hpp"

namespace osprey::launcher {

inline constexpr std::string_view PRODUCT_NAME = "OSPREY PROJECT";
inline constexpr std::string_view APP_VERSION = osprey::VERSION;
inline constexpr std::string_view APP_IDENTIFIER = "app.osprey.launcher";
inline constexpr int INITIAL_WIDTH = 1040;
inline constexpr int INITIAL_HEIGHT = 700;
/// The base folder's lock file, held by the one copy that uses the folder.
inline constexpr std::string_view INSTANCE_LOCK_FILE_NAME = "launcher.lock";

/// Holds the main window's tracker once it exists.
class TrackerSlot {
 public:
  std::shared_ptr<WindowTracker> get() {
    std::lock_guard lock(mutex_);
    return tracker_;
  }
  void set(std::shared_ptr<WindowTracker> tracker) {
    std::lock_guard lock(mutex_);
    tracker_ = std::move(tracker);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<WindowTracker> tracker_;
};

/// The launcher's one managed state. Copies share the locks and the runner.
struct Launcher {
  std::filesystem::path base_dir;
  Dirs dirs;
  std::optional<std::filesystem::path> launcher_dir;
  std::shared_ptr<std::mutex> settings_lock = std::make_shared<std::mutex>();
  std::shared_ptr<ProcessState> process_state = std::make_shared<ProcessState>();
  std::shared_ptr<TrackerSlot> tracker = std::make_shared<TrackerSlot>();
  /// The base folder's lock, held for the launcher's life; none where the
  /// lock file could not be opened (a read-only folder, say).
  std::shared_ptr<osprey::platform::FileLock> instance_lock;
};

/// Start-up steps before the window: the launcher folder, the default
/// folders, the base folder and its lock, then the clean-up of saves cut
/// short. No launcher when another copy holds the base folder's lock: this
/// copy then ends, before it touches any settings file. Fails with the
/// message for the dialog.
Result<std::optional<Launcher>> prepare_launcher(const std::optional<std::filesystem::path>& executable);

inline std::unique_lock<std::mutex> lock_settings(const Launcher& launcher) {
  return std::unique_lock(*launcher.settings_lock);
}

/// The close-request rule: refuses (and tells the page) while a run is active.
/// Returns whether the close may go ahead.
bool allow_close(const Launcher& launcher, Host& host);

/// The failure dialog's text for a start-up error line; `webview_missing`
/// adds the hint about the WebView2 runtime.
std::string window_error_text(std::string_view error_line, bool webview_missing);

/// The exit code when the window framework cannot start at all (no display,
/// say), where no failure dialog can be shown.
inline constexpr int START_FAILURE_EXIT_CODE = 101;
/// The line on standard error for that case, with the framework's error.
std::string start_failure_text(std::string_view framework_error);

/// Creates the web view's data folder in the base folder.
Result<std::filesystem::path> create_webview_folder(const Launcher& launcher);

}  // namespace osprey::launcher
