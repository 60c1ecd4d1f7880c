#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::platform {

/// The operating system's own string type (UTF-16 on Windows, bytes on POSIX).
using OsString = std::filesystem::path::string_type;

/// An environment variable as the raw OS string; none when unset.
std::optional<OsString> get_env_os(std::string_view name);
/// An environment variable as UTF-8 text; none when unset. Text that is not
/// valid Unicode is converted lossily (U+FFFD); use get_env_os to tell.
std::optional<std::string> get_env(std::string_view name);
/// An environment variable as a path, kept exactly as the OS gives it.
std::optional<std::filesystem::path> get_env_path(std::string_view name);

/// UTF-8 form of an OS string; none when it is not valid Unicode.
std::optional<std::string> os_to_utf8(const OsString& text);
/// UTF-8 form of a path for messages (invalid sequences become U+FFFD).
std::string path_to_utf8(const std::filesystem::path& path);
/// A path from UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

/// A set of environment variables for a child process. Names compare
/// ignoring ASCII case on Windows and exactly on POSIX.
class Environment {
 public:
  /// The current process's environment.
  static Environment current();

  void set(std::string name, std::string value);
  void remove(std::string_view name);
  std::optional<std::string> get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

/// The process's own arguments as UTF-8, the program name first. On Windows
/// they come from the wide command line, split by the usual quoting rules.
std::vector<std::string> command_line_args(int argc, char** argv);

}  // namespace osprey::platform
