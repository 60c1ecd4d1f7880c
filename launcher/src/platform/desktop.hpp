#pragma once

#include <filesystem>
#include <string_view>

#include "osprey/core/error.hpp"
#include "osprey/platform/os_error.hpp"

// The launcher's own operating-system calls beside osprey-core's platform layer.
namespace osprey::launcher::platform {

/// Whether the text is an absolute path in the system's sense (on Windows a
/// drive letter, a colon and a separator, or a UNC or device path).
bool is_absolute_path(std::string_view path);

/// The launcher's base folder when it is not portable: the console
/// program's per-user folder (osprey::user_osprey_dir), so that both use the
/// same data and cache folders; on Windows it must come from LOCALAPPDATA.
Result<std::filesystem::path> user_base_dir();

/// Opens a folder in the desktop's file manager without waiting for it.
Status open_in_explorer(const std::filesystem::path& folder);

/// The console program's file name ("osprey.exe" on Windows).
std::string_view cli_file_name();
/// The release build preset of this system ("linux", "windows"): its build
/// folder in a source tree is build/<preset>, the debug build's
/// build/<preset>-debug.
std::string_view build_preset();

}  // namespace osprey::launcher::platform
