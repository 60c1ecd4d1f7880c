#include "host/launcher_app.hpp"

#include "osprey/platform/env.hpp"

namespace osprey::launcher {

Result<Launcher> prepare_launcher(const std::optional<std::filesystem::path>& executable) {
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
  // Saves cut short (the launcher killed between writing and renaming) leave
  // their temporary files here.
  remove_stale_temporaries(dirs->base);
  launcher.base_dir = dirs->base;
  launcher.dirs = std::move(*dirs);
  return launcher;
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
