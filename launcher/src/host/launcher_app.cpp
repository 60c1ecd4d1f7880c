#include "host/launcher_app.hpp"

#include <cstdio>

#include "osprey/platform/env.hpp"

namespace osprey::launcher {

namespace {

enum class Holder { ThisCopy, OtherCopy };

// The single-instance rule of the desktop (GApplication's bus name, the
// Windows mutex) holds per session; this lock holds per base folder, also
// where there is no session bus or where one account has two sessions.
Holder lock_base_folder(Launcher& launcher) {
  auto lock = osprey::platform::FileLock::open(launcher.base_dir / INSTANCE_LOCK_FILE_NAME);
  if (!lock) return Holder::ThisCopy;  // nothing shows another copy; the saves report their own failures
  auto taken = lock->try_lock();
  if (!taken) {
    const bool held = taken.error().kind == osprey::platform::OsError::Kind::LockViolation;
    return held ? Holder::OtherCopy : Holder::ThisCopy;
  }
  launcher.instance_lock = std::make_shared<osprey::platform::FileLock>(std::move(*lock));
  return Holder::ThisCopy;
}

}  // namespace

Result<std::optional<Launcher>> prepare_launcher(const std::optional<std::filesystem::path>& executable) {
  Launcher launcher;
  if (executable && executable->has_parent_path()) launcher.launcher_dir = executable->parent_path();
  auto dirs = default_dirs(launcher.launcher_dir);
  if (!dirs) return fail(std::move(dirs.error()));
  std::error_code ec;
  std::filesystem::create_directories(dirs->base, ec);
  if (ec) {
    return fail(Error(osprey::platform::os_error_of(ec).text)
                    .context(fmt::format("Creating {}", osprey::platform::path_to_utf8(dirs->base))));
  }
  launcher.base_dir = dirs->base;
  launcher.dirs = std::move(*dirs);
  if (lock_base_folder(launcher) == Holder::OtherCopy) {
    std::fprintf(stderr, "%s is already running with the settings in %s; this copy ends.\n",
                 std::string(PRODUCT_NAME).c_str(), osprey::platform::path_to_utf8(launcher.base_dir).c_str());
    std::fflush(stderr);
    return std::optional<Launcher>{};
  }
  // Saves cut short (the launcher killed between writing and renaming) leave
  // their temporary files here; the lock shows that none is in flight.
  remove_stale_temporaries(launcher.base_dir);
  return std::optional<Launcher>(std::move(launcher));
}

bool allow_close(const Launcher& launcher, Host& host) {
  if (!is_busy(*launcher.process_state)) return true;
  host.emit("close-blocked", "null");
  return false;
}

std::string window_error_text(std::string_view error_line, bool webview_missing) {
  std::string text = fmt::format("{} could not open the launcher window.\n\n{}", PRODUCT_NAME, error_line);
  if (webview_missing) {
    text +=
        "\n\nThe launcher uses Microsoft Edge WebView2 to display its interface. Windows could not detect the "
        "runtime. Install or repair the Evergreen WebView2 Runtime, then reopen the launcher.\n\n"
        "https://developer.microsoft.com/microsoft-edge/webview2/";
  }
  return text;
}

std::string start_failure_text(std::string_view framework_error) {
  return fmt::format("{} launcher failed to start: {}", PRODUCT_NAME, framework_error);
}

Result<std::filesystem::path> create_webview_folder(const Launcher& launcher) {
  const auto folder = launcher.base_dir / "webview";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    return fail(Error(osprey::platform::os_error_of(ec).text)
                    .context(fmt::format("Creating the launcher interface folder {}",
                                         osprey::platform::path_to_utf8(folder))));
  }
  return folder;
}

}  // namespace osprey::launcher
