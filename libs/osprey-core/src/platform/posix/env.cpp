/*
 * Reads the process environment and arguments on POSIX, where system strings are bytes that need
 * not be UTF-8. get_env and path_to_utf8 convert with utf8_lossy, os_to_utf8 refuses invalid text,
 * and get_env_path keeps the bytes unchanged. Environment::current copies the whole block, so
 * edits to the copy do not touch the process.
 */
#include "osprey/platform/env.hpp"

#include <cstdlib>
#include <cstring>

#include "osprey/core/utf8.hpp"
#include "platform/env_names.hpp"

extern char** environ;

namespace osprey::platform {

std::optional<OsString> get_env_os(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary.
  // The result points into the environment itself and is copied before returning.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return OsString(value);
}

std::optional<std::string> get_env(std::string_view name) {
  auto value = get_env_os(name);
  if (!value) return std::nullopt;
  return utf8_lossy(*value);
}

std::optional<std::filesystem::path> get_env_path(std::string_view name) {
  auto value = get_env_os(name);
  if (!value) return std::nullopt;
  return std::filesystem::path(std::move(*value));
}

std::optional<std::string> os_to_utf8(const OsString& text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string path_to_utf8(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

namespace detail {
bool env_name_equal(std::string_view a, std::string_view b) { return a == b; }
}  // namespace detail

Environment Environment::current() {
  Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // Splits at the first equals sign, so A=b=c gives the name A and the value b=c; an entry
    // without one is skipped.
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    env.entries_.emplace_back(std::string(*entry, static_cast<std::size_t>(eq - *entry)), std::string(eq + 1));
  }
  return env;
}

std::vector<std::string> command_line_args(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace osprey::platform
