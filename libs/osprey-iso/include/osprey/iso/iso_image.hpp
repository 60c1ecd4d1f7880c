#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::iso {

inline constexpr std::uint32_t SECTOR_SIZE = 2048;
/// The deepest directory nesting read below the root (the root is level 0).
inline constexpr std::uint32_t MAX_DIR_DEPTH = 64;

/// One contiguous piece of a file on the disc.
struct Extent {
  std::uint32_t lba = 0;
  std::uint32_t size = 0;
};

/// One directory entry; a multi-extent file has several extents.
struct DirEntry {
  std::string name;  ///< without the version suffix and one trailing dot
  std::vector<Extent> extents;
  bool is_dir = false;

  /// The sum of the extents' sizes.
  std::uint64_t total_size() const;
};

/// Why the reader failed.
struct IsoError {
  struct Io {
    platform::OsError source;
    /// The sector whose read failed, when a file's read failed.
    std::optional<std::uint32_t> sector;
  };
  struct NotIso {
    std::string what;
  };
  struct Corrupt {
    std::uint32_t sector;
    std::string what;
  };
  struct IsDirectory {
    std::string name;
  };
  std::variant<Io, NotIso, Corrupt, IsDirectory> detail;

  std::string message() const;
  Error to_error() const { return Error(message()); }
};

template <typename T>
using IsoResult = std::expected<T, IsoError>;

/// Receives the bytes of a file as copy_extents streams them.
using ByteWriter = std::function<std::expected<void, platform::OsError>(std::span<const std::uint8_t>)>;

class BufferedFile;

/// An open disc image. Owns the file; one thread at a time.
class IsoImage {
 public:
  IsoImage(std::unique_ptr<BufferedFile> file, DirEntry root);
  IsoImage(IsoImage&&) noexcept;
  IsoImage& operator=(IsoImage&&) noexcept;
  ~IsoImage();

  const DirEntry& root() const { return root_; }
  BufferedFile& file() { return *file_; }

 private:
  std::unique_ptr<BufferedFile> file_;
  DirEntry root_;
};

/// What open_image gives.
struct OpenedImage {
  IsoImage image;
  std::string volume_id;
  std::string system_id;
  std::uint32_t sectors = 0;
};

/// Opens an image and checks its primary volume descriptor.
Result<OpenedImage> open_image(const std::filesystem::path& path);
/// Lists a directory in record order (multi-extent records merged).
IsoResult<std::vector<DirEntry>> read_dir(IsoImage& image, const DirEntry& dir);
/// Finds an entry by a path with \ or / separators, ignoring ASCII case.
/// A path through more than MAX_DIR_DEPTH directories, or through one
/// directory twice, is a directory loop (`Corrupt`).
IsoResult<std::optional<DirEntry>> find_entry(IsoImage& image, std::string_view path);
/// All bytes of a file. A file whose extents add up to more than the image
/// holds is `Corrupt` before anything is read; callers that expect a small
/// file check `total_size()` against their own bound first.
IsoResult<std::vector<std::uint8_t>> read_entry(IsoImage& image, const DirEntry& entry);
/// Streams a file's bytes into `writer`; gives the number of bytes copied.
/// The same bound as read_entry: never more bytes than the image holds.
IsoResult<std::uint64_t> copy_extents(IsoImage& image, const DirEntry& entry, const ByteWriter& writer);
/// A 32-byte identifier field as text (trailing spaces and NULs removed).
std::string iso_text(std::span<const std::uint8_t> field);

}  // namespace osprey::iso
