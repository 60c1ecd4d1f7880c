/*
 * Turns the launcher's settings file into a Config and back, checks a Config before it is saved,
 * and derives from it the folders and environment variables that a run uses. Loading goes from the
 * file's bytes through parse_json to config_from_json, which checks only types and record shape.
 * Saving goes through validate_config, which looks at paths on the disk and at colours, and then
 * replaces the file in one step. A file can therefore load although write_config would refuse the
 * same content. The functions keep no state between calls.
 */
#include "settings/config.hpp"

#include <array>

#include "osprey/core/ascii.hpp"
#include "osprey/core/nearest_existing.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey_game_interface.h"
#include "platform/desktop.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
using osprey::platform::path_to_utf8;

namespace {

// The keys that validate_config accepts in a theme, matched exactly. The array size must follow
// the list: a larger one would leave empty entries at the end, and an empty key would then pass as
// known.
constexpr std::array<std::string_view, 14> COLOR_TOKENS = {
    "bg", "bg-elevated", "surface", "surface-hover", "border", "border-strong", "fg",
    "fg-subtle", "fg-muted", "accent", "accent-fg", "ok", "warn", "danger"};

// Reads an optional member into `out` when present.
template <typename T, typename Read>
Status read_member(const RecordReader& record, std::string_view key, T& out, Read read) {
  // An absent key leaves `out` at the default its struct gave it. A key given as null is not
  // absent: it reaches `read` and fails there as an invalid type.
  const JsonNode* node = record.get(key);
  if (!node) return {};
  auto value = read(*node);
  if (!value) return fail(std::move(value.error()));
  out = std::move(*value);
  return {};
}

// The key list has two uses: it names the members of an object, and its order gives the meaning of
// each value when the record is an array. An array of two strings sets iso and dataDir and leaves
// cacheDir empty, so reordering the list changes how such a file reads.
Result<Paths> paths_from_json(const JsonNode& node) {
  auto record = RecordReader::open(node, {"iso", "dataDir", "cacheDir"}, "struct Paths");
  if (!record) return fail(std::move(record.error()));
  Paths paths;
  if (auto s = read_member(*record, "iso", paths.iso, read_string); !s) return fail(s.error());
  if (auto s = read_member(*record, "dataDir", paths.data_dir, read_string); !s) return fail(s.error());
  if (auto s = read_member(*record, "cacheDir", paths.cache_dir, read_string); !s) return fail(s.error());
  return paths;
}

// A free map rather than a record: an array is refused and no key is skipped. Names and colour
// values are taken as they come, and validate_config judges them when the settings are written.
Result<std::map<std::string, std::string>> colors_from_json(const JsonNode& node) {
  if (node.type != JsonNode::Type::Object) return fail("invalid type: {}, expected a map", node.describe());
  std::map<std::string, std::string> colors;
  for (const auto& [key, value] : node.members) {
    auto text = read_string(value);
    if (!text) return fail(std::move(text.error()));
    colors[key] = std::move(*text);  // a key given twice keeps the later value
  }
  return colors;
}

Result<Theme> theme_from_json(const JsonNode& node) {
  auto record = RecordReader::open(node, {"preset", "colors"}, "struct Theme");
  if (!record) return fail(std::move(record.error()));
  Theme theme;
  if (auto s = read_member(*record, "preset", theme.preset, read_string); !s) return fail(s.error());
  if (auto s = read_member(*record, "colors", theme.colors, colors_from_json); !s) return fail(s.error());
  return theme;
}

Result<Graphics> graphics_from_json(const JsonNode& node) {
  auto record = RecordReader::open(
      node, {"fullscreen", "windowScale", "aspect", "smooth", "vsync", "frameRate", "fpsCounter"}, "struct Graphics");
  if (!record) return fail(std::move(record.error()));
  Graphics g;
  // All seven reads run before the loop starts, in the order written, so the error returned is
  // that of the first bad member in this list. Only the type is checked here: a windowScale of 9
  // is kept, while 256 fails because it does not fit a u8.
  for (auto s : {read_member(*record, "fullscreen", g.fullscreen, read_bool),
                 read_member(*record, "windowScale", g.window_scale, read_u8),
                 read_member(*record, "aspect", g.aspect, read_string),
                 read_member(*record, "smooth", g.smooth, read_bool),
                 read_member(*record, "vsync", g.vsync, read_bool),
                 read_member(*record, "frameRate", g.frame_rate, read_u8),
                 read_member(*record, "fpsCounter", g.fps_counter, read_bool)}) {
    if (!s) return fail(s.error());
  }
  return g;
}

// Accepts exactly "#" and six hex digits in either case, so "#1a2B3c" passes and the short form
// "#fff" does not.
bool is_hex_color(std::string_view value) {
  if (value.size() != 7 || value[0] != '#') return false;
  for (const char c : value.substr(1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The folder itself need not exist yet: the checks are made on what nearest_existing finds for it,
// which has to be a directory.
Status check_folder(const std::string& text) {
  if (!platform::is_absolute_path(text)) return fail("Choose an absolute path");
  const fs::path folder = osprey::platform::path_from_utf8(text);
  auto existing = nearest_existing(folder);
  if (!existing) return fail("This drive does not exist");
  // Links are resolved before the source tree check, because source_tree_root only walks up the
  // path as written and would miss a link that leads into the tree.
  auto resolved = osprey::platform::canonical(*existing);
  if (!resolved) return fail(resolved.error().to_error());
  auto type = osprey::platform::file_type(*resolved);
  if (!type) return fail(type.error().to_error());
  if (*type != osprey::platform::FileType::Directory) return fail("{} is a file", path_to_utf8(*existing));
  if (inside_source_tree(*resolved)) return fail("Choose a folder outside the OSPREY source tree");
  return {};
}

using osprey::platform::is_file;
using osprey::platform::is_folder;

}  // namespace

Config default_config() { return Config{}; }

nlohmann::ordered_json config_to_json(const Config& config) {
  // Starts as an explicit object so that a theme without colours is written as {}. A
  // default-constructed value would be written as null, which colors_from_json refuses on the next
  // load.
  nlohmann::ordered_json colors = nlohmann::ordered_json::object();
  for (const auto& [key, value] : config.theme.colors) colors[key] = value;
  const Graphics& g = config.graphics;
  return nlohmann::ordered_json{
      {"paths", {{"iso", config.paths.iso}, {"dataDir", config.paths.data_dir}, {"cacheDir", config.paths.cache_dir}}},
      {"theme", {{"preset", config.theme.preset}, {"colors", colors}}},
      {"rememberWindowState", config.remember_window_state},
      {"graphics",
       {{"fullscreen", g.fullscreen},
        {"windowScale", g.window_scale},
        {"aspect", g.aspect},
        {"smooth", g.smooth},
        {"vsync", g.vsync},
        {"frameRate", g.frame_rate},
        {"fpsCounter", g.fps_counter}}},
  };
}

// Members missing from the file keep the defaults of Config, so a file holding only {} gives the
// default settings.
Result<Config> config_from_json(const JsonNode& node) {
  auto record = RecordReader::open(node, {"paths", "theme", "rememberWindowState", "graphics"}, "struct Config");
  if (!record) return fail(std::move(record.error()));
  Config config;
  for (auto s : {read_member(*record, "paths", config.paths, paths_from_json),
                 read_member(*record, "theme", config.theme, theme_from_json),
                 read_member(*record, "rememberWindowState", config.remember_window_state, read_bool),
                 read_member(*record, "graphics", config.graphics, graphics_from_json)}) {
    if (!s) return fail(s.error());
  }
  return config;
}

std::string config_file_text(const Config& config) {
  // Invalid UTF-8 cannot come in (the reader and the page only give valid
  // text); replacing keeps the writer from throwing all the same.
  return config_to_json(config).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The first path that cannot be converted fails the whole result. Nothing is replaced here, unlike
// in config_file_text, since an altered path would name another folder.
Result<nlohmann::ordered_json> dirs_to_json(const Dirs& dirs) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  const std::pair<const char*, const fs::path*> fields[] = {
      {"dataDir", &dirs.data_dir}, {"cacheDir", &dirs.cache_dir}, {"base", &dirs.base}};
  for (const auto& [key, path] : fields) {
    auto text = osprey::platform::os_to_utf8(path->native());
    if (!text) return fail("path contains invalid UTF-8 characters");
    out[key] = *text;
  }
  out["portable"] = dirs.portable;
  return out;
}

// Parts "a", "b" and "c" give "a: b: c"; an empty chain gives an empty string.
std::string one_line(const Error& error) {
  std::string line;
  for (const auto& part : error.chain()) {
    if (!line.empty()) line += ": ";
    line += part;
  }
  return line;
}

// Three outcomes: an error for a file that cannot be read or parsed, an empty optional for a file
// that does not exist, and a Config otherwise. The paths are not validated, so a disc image that
// has since been moved does not stop the settings from loading.
Result<std::optional<Config>> load_config(const fs::path& base) {
  const fs::path file = base / CONFIG_FILE_NAME;
  auto bytes = read_settings_file(file);
  if (!bytes) return fail(std::move(bytes.error()));
  if (!*bytes) return std::optional<Config>{};
  std::string_view text = **bytes;
  // Drops a UTF-8 byte order mark, which some text editors put at the start of a file.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto node = parse_json(text);
  // Syntax errors and record errors end in the same Result, so both get the "Reading" context
  // below.
  auto parsed = node ? config_from_json(*node) : Result<Config>(std::unexpected(node.error()));
  if (!parsed) return fail(std::move(parsed.error()).context(fmt::format("Reading {}", path_to_utf8(file))));
  return std::optional<Config>(std::move(*parsed));
}

Status write_config(const fs::path& base, const Config& config) {
  // Comes before the write, so refused settings leave the existing file as it was.
  if (auto valid = validate_config(config); !valid) return valid;
  return write_atomically(base / CONFIG_FILE_NAME, config_file_text(config));
}

Status check_iso_path(std::string_view path) {
  if (!platform::is_absolute_path(path)) return fail("Choose the disc image with its full path");
  const fs::path file = osprey::platform::path_from_utf8(path);
  const std::string name = path_to_utf8(file.filename());
  // Only the text after the last dot counts, without regard to case: "disc.v2.ISO" passes, while
  // "disc.iso.bak" and a name without a dot fail. The disk is asked only after the name has
  // passed.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || !ascii_iequal(std::string_view(name).substr(dot + 1), "iso")) {
    return fail("Choose a .iso disc image");
  }
  if (!is_file(file)) return fail("{} does not exist", path);
  return {};
}

// Stops at the first problem. An empty path is valid and means that none was chosen. The preset
// and the graphics values are not checked here; graphics_env brings the latter into range when
// they are used.
Status validate_config(const Config& config) {
  if (!config.paths.iso.empty()) {
    if (auto s = check_iso_path(config.paths.iso); !s) return s;
  }
  for (const std::string* folder : {&config.paths.data_dir, &config.paths.cache_dir}) {
    if (folder->empty()) continue;
    if (auto s = check_folder(*folder); !s) return s;
  }
  for (const auto& [key, value] : config.theme.colors) {
    bool known = false;
    for (const auto token : COLOR_TOKENS) known = known || token == key;
    if (!known) return fail("Unknown theme color {}", key);
    if (!is_hex_color(value)) return fail("Invalid theme color {}", value);
  }
  return {};
}

std::optional<fs::path> source_tree_root(const fs::path& path) {
  fs::path current = path;
  while (true) {
    if (is_file(current / ".osprey-root")) return current;
    fs::path parent = current.parent_path();
    // The root is its own parent and a relative path ends in an empty one; without these two tests
    // the walk would not end. For /a/b the folders tried are /a/b, /a and /.
    if (parent.empty() || parent == current) return std::nullopt;
    current = std::move(parent);
  }
}

bool inside_source_tree(const fs::path& path) { return source_tree_root(path).has_value(); }

Result<Dirs> default_dirs(const std::optional<fs::path>& launcher_dir) {
  // Portable mode needs a data folder or the marker file beside the launcher. A launcher inside
  // the source tree does not count even then, and uses the user's base folder like one whose own
  // folder is unknown.
  if (launcher_dir && (is_folder(*launcher_dir / "data") || is_file(*launcher_dir / PORTABLE_MARKER)) &&
      !inside_source_tree(*launcher_dir)) {
    return Dirs{*launcher_dir / "data", *launcher_dir / "cache", *launcher_dir, true};
  }
  auto base = platform::user_base_dir();
  if (!base) return fail(std::move(base.error()));
  return Dirs{*base / "data", *base / "cache", *base, false};
}

// Only an empty setting selects the default folder; any other text is converted as it stands,
// without a check that it exists.
fs::path effective_data_dir(const Config& config, const Dirs& dirs) {
  return config.paths.data_dir.empty() ? dirs.data_dir : osprey::platform::path_from_utf8(config.paths.data_dir);
}

fs::path effective_cache_dir(const Config& config, const Dirs& dirs) {
  return config.paths.cache_dir.empty() ? dirs.cache_dir : osprey::platform::path_from_utf8(config.paths.cache_dir);
}

std::vector<std::pair<std::string, std::string>> graphics_env(const Graphics& g) {
  // Brings a value from a hand-edited file into 1 to 4: 0 becomes 1 and 9 becomes 4. The aspect
  // and frame rate below fall back in the same way, so a frameRate of 45 is passed on as 30.
  const unsigned scale = g.window_scale < 1 ? 1u : (g.window_scale > 4 ? 4u : g.window_scale);
  // Copies both texts into strings, since the scale's text is a temporary that ends with the
  // return statement.
  auto var = [](std::string_view name, std::string_view value) { return std::pair{std::string(name), std::string(value)}; };
  auto flag = [](bool on) { return on ? game_env::ON : game_env::OFF; };
  return {
      var(game_env::FULLSCREEN, flag(g.fullscreen)),
      var(game_env::WINDOW_SCALE, std::to_string(scale)),
      var(game_env::ASPECT, g.aspect == game_env::ASPECT_STRETCH ? game_env::ASPECT_STRETCH : game_env::ASPECT_KEEP),
      var(game_env::SMOOTH, flag(g.smooth)),
      var(game_env::VSYNC, flag(g.vsync)),
      var(game_env::FRAME_RATE, g.frame_rate == 60 ? game_env::FRAME_RATE_60 : game_env::FRAME_RATE_30),
      var(game_env::FPS_COUNTER, flag(g.fps_counter)),
  };
}

void remove_stale_temporaries(const fs::path& folder) {
  // Called under the base folder's lock: no other launcher saves here, so
  // none of these belongs to a save in progress. Failures are left for the
  // next start.
  std::error_code ec;
  // An error from opening or advancing the iterator ends the loop quietly. The is_file test keeps
  // a folder that happens to have a matching name.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (is_atomic_write_temporary(path_to_utf8(path.filename())) && is_file(path)) {
      (void)osprey::platform::remove_file(path);
    }
  }
}

Result<std::optional<std::string>> read_settings_file(const fs::path& file) {
  // The reader refuses a FIFO or a device without opening it for good: either
  // could block start-up or never end.
  auto bytes = read_file_bytes(file, SETTINGS_FILE_LIMIT);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  // Only a missing file counts as "no settings"; a refused, oversized or unreadable one is an
  // error, so the caller can tell the two apart.
  if (bytes.error().not_found()) return std::optional<std::string>{};
  return fail(bytes.error().to_error().context(fmt::format("Opening {}", path_to_utf8(file))));
}

}  // namespace osprey::launcher
