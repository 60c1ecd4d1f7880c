#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace osprey::testing {

/// A fresh, empty folder that is removed with everything in it at the end.
class TempDir {
 public:
  /// A folder under $OSPREY_TEST_TMP (the build folder's scratch root, which
  /// lies inside the source tree), or the system temp folder when unset.
  TempDir();
  /// A folder under the system temp folder, outside the source tree, for
  /// cases that must not be inside it.
  static TempDir outside_repo();

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  /// path() / name.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  /// Writes a file below the folder (creating its parents) and returns its path.
  std::filesystem::path write(const std::filesystem::path& name, std::string_view content) const;
  /// Creates a folder below the folder (with its parents) and returns its path.
  std::filesystem::path mkdir(const std::filesystem::path& name) const;

 private:
  explicit TempDir(const std::filesystem::path& root);
  std::filesystem::path path_;
};

/// Writes a file whole, creating its parent folders; throws when it cannot.
void write_file(const std::filesystem::path& path, std::string_view content);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// The whole content of a file (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

/// Every entry below a folder by its path relative to it: a file with its
/// bytes, a folder with a trailing "/", a link with what it points to (never
/// followed); for showing that nothing in a folder changed.
std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder);

}  // namespace osprey::testing
