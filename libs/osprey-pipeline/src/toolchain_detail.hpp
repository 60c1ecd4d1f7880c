#pragma once

// The toolchain finders with the environment, the executable's path, the
// recorded source root and the fixed Windows folders as parameters, so that
// tests give their own; and the small readers they share.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/pipeline/toolchain.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"

namespace osprey::pipeline::detail {

/// Folders that exist only on Windows installs (none on other systems).
struct FixedFolders {
  std::vector<std::filesystem::path> ghidra_roots;       ///< C:\tools
  std::optional<std::filesystem::path> program_files;    ///< C:\Program Files
  std::optional<std::filesystem::path> program_files_x86;  ///< C:\Program Files (x86)
};

/// This system's fixed folders (fixed_folders_<platform>.cpp).
FixedFolders fixed_folders();

/// Reads one environment variable as an OS string; none when absent.
using EnvLookup = std::function<std::optional<platform::OsString>(std::string_view)>;

/// Everything the finders read besides the file system.
struct ToolEnv {
  EnvLookup lookup;
  std::optional<std::filesystem::path> executable;
  std::filesystem::path source_root;
  FixedFolders fixed;

  /// This process's environment and executable, the recorded source root and
  /// this system's fixed folders.
  static ToolEnv current();

  /// The variable as a path when present, even with an empty value.
  std::optional<std::filesystem::path> present(std::string_view name) const;
  /// The variable as a path when present and not empty.
  std::optional<std::filesystem::path> set(std::string_view name) const;
};

using platform::is_file;
using platform::is_folder;
/// A whole text file of at most 1 MiB; none when it cannot be read, is
/// larger or is not valid UTF-8.
std::optional<std::string> read_text(const std::filesystem::path& path);
/// The rest, trimmed, of the first line (trimmed) that begins with `prefix`.
std::optional<std::string> first_value(std::string_view text, std::string_view prefix);
/// Digits with an optional leading '+', fitting in 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text);
/// The folder's entries in listing order; a folder that cannot be listed
/// gives none, an error while listing ends the list.
std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder);
/// The path's components, compared one by one as raw text.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);

std::filesystem::path resources_root(const ToolEnv& env);
Result<std::filesystem::path> find_ps2_recomp_exe(const ToolEnv& env);
Result<std::filesystem::path> find_ps2recomp_sources(const ToolEnv& env);
Result<std::filesystem::path> find_runtime_host(const ToolEnv& env);
Result<Toolchain> discover_toolchain(const ToolEnv& env);

/// The version in a ghidra_<version>[_...] folder name (ASCII case ignored).
std::optional<std::vector<std::uint32_t>> ghidra_folder_version(std::string_view name);
Result<std::filesystem::path> find_ghidra(const ToolEnv& env);
std::vector<std::uint32_t> find_jdk_versions(const ToolEnv& env);
/// The version of a JAVA_VERSION value ("21.0.5", "1.8.0_392", quotes stripped).
std::optional<std::uint32_t> java_version_major(std::string_view value);

Result<std::filesystem::path> find_vswhere(const ToolEnv& env);
Result<std::filesystem::path> find_visual_studio(const ToolEnv& env);
/// The installation path in vswhere's output: its first line, trimmed.
std::string vswhere_first_line(std::string_view output);

}  // namespace osprey::pipeline::detail
