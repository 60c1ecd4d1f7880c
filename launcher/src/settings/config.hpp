#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "osprey/core/error.hpp"
#include "settings/json_reader.hpp"

namespace osprey::launcher {

struct Paths {
  std::string iso;
  std::string data_dir;
  std::string cache_dir;
  bool operator==(const Paths&) const = default;
};

struct Theme {
  std::string preset = "ember";
  /// Token key to colour value, kept in byte order of the keys.
  std::map<std::string, std::string> colors;
  bool operator==(const Theme&) const = default;
};

struct Graphics {
  bool fullscreen = false;
  std::uint8_t window_scale = 2;
  std::string aspect = "4:3";
  bool smooth = true;
  bool vsync = true;
  std::uint8_t frame_rate = 30;
  bool fps_counter = false;
  bool operator==(const Graphics&) const = default;
};

/// The user's settings, as the page edits them and launcher-config.json keeps them.
struct Config {
  Paths paths;
  Theme theme;
  bool remember_window_state = true;
  Graphics graphics;
  bool operator==(const Config&) const = default;
};

/// The default folders, fixed at start-up.
struct Dirs {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  std::filesystem::path base;
  bool portable = false;
};

inline constexpr std::string_view CONFIG_FILE_NAME = "launcher-config.json";
/// The most that is read of a settings file (the configuration or the
/// window placement): both are a few hundred bytes.
inline constexpr std::uint64_t SETTINGS_FILE_LIMIT = std::uint64_t{1} << 20;
inline constexpr std::string_view PORTABLE_MARKER = "osprey-portable.txt";

Config default_config();

/// The JSON forms, keys in the file's order.
nlohmann::ordered_json config_to_json(const Config& config);
/// Reads a Config from a parsed value with the record rules (defaults for
/// missing keys, unknown keys skipped, duplicates refused).
Result<Config> config_from_json(const JsonNode& node);
/// The file's text: indented by two blanks, one newline at the end.
std::string config_file_text(const Config& config);
/// `Dirs` for the page; fails for a path that is not valid UTF-8.
Result<nlohmann::ordered_json> dirs_to_json(const Dirs& dirs);

/// Reads launcher-config.json in `base`: none when the file does not exist.
Result<std::optional<Config>> load_config(const std::filesystem::path& base);
/// Validates, then replaces launcher-config.json in `base`.
Status write_config(const std::filesystem::path& base, const Config& config);
Status validate_config(const Config& config);
/// The disc image rules alone.
Status check_iso_path(std::string_view path);
/// The nearest of the path and its ancestors that holds the source-tree
/// marker file; none outside a source tree.
std::optional<std::filesystem::path> source_tree_root(const std::filesystem::path& path);
/// Whether the path or an ancestor holds the source-tree marker file.
bool inside_source_tree(const std::filesystem::path& path);
Result<Dirs> default_dirs(const std::optional<std::filesystem::path>& launcher_dir);

std::filesystem::path effective_data_dir(const Config& config, const Dirs& dirs);
std::filesystem::path effective_cache_dir(const Config& config, const Dirs& dirs);

/// The seven graphics variables for the console program and the game, in order.
std::vector<std::pair<std::string, std::string>> graphics_env(const Graphics& graphics);

/// Removes the temporary files that interrupted atomic writes
/// (write_atomically) left in `folder`.
void remove_stale_temporaries(const std::filesystem::path& folder);

/// Reads one of the launcher's settings files whole: none when it does not
/// exist. Anything but a regular file (a FIFO, a device, a folder) is refused
/// unread, since opening or reading it could block start-up or never end,
/// and so is one above SETTINGS_FILE_LIMIT. Failures carry the context
/// "Opening {}".
Result<std::optional<std::string>> read_settings_file(const std::filesystem::path& file);

/// The error chain on one line, causes joined by ": ".
std::string one_line(const Error& error);

}  // namespace osprey::launcher
