#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/core/error.hpp"

namespace osprey::testing {

inline constexpr std::uint32_t ISO_SECTOR = 2048;
/// The writer always puts the root directory at this block, so raw records
/// can point at it (a directory loop, for example).
inline constexpr std::uint32_t ISO_ROOT_LBA = 18;
/// Image offset of the primary volume descriptor (block 16).
inline constexpr std::uint64_t ISO_PVD_OFFSET = 16 * std::uint64_t{ISO_SECTOR};
inline constexpr std::uint8_t ISO_FLAG_DIR = 0x02;
inline constexpr std::uint8_t ISO_FLAG_MULTI_EXTENT = 0x80;
/// The largest extent the writer makes; longer files get several records.
inline constexpr std::uint32_t ISO_MAX_EXTENT = 0xFFFFF800;

/// How the bytes of a large file are made without holding them.
enum class Fill {
  Zero,     ///< zeros, left as holes in the image file
  Pattern,  ///< pattern_byte(offset in the file)
};

/// The byte at `offset` of a Fill::Pattern file: cheap, and different from
/// sector to sector so that misplaced data shows.
std::uint8_t pattern_byte(std::uint64_t offset);
/// `count` pattern bytes starting at `offset`.
std::vector<std::uint8_t> pattern_bytes(std::uint64_t offset, std::size_t count);

/// One directory record as ISO 9660 lays it out (padded to an even length).
/// The name is written as given: add ";1" for a file yourself.
std::vector<std::uint8_t> dir_record(std::string_view name, std::uint32_t lba, std::uint32_t size,
                                     std::uint8_t flags = 0);

/// Where the writer put one file or directory.
struct IsoExtent {
  std::uint32_t lba = 0;
  std::uint32_t size = 0;
};

/// What `IsoWriter::write` laid out.
struct IsoLayout {
  /// Extents by the path given to the writer; the root is "".
  std::map<std::string, std::vector<IsoExtent>> extents;
  std::uint32_t sectors = 0;  ///< the volume space size
};

/// Builds small ISO 9660 images for tests: the primary volume descriptor at
/// block 16 and a terminator at 17, no path tables, the root directory at
/// ISO_ROOT_LBA, then the other directories, then file data. Paths use '/';
/// missing folders are made; records are sorted by name. Files are recorded
/// as NAME;1 unless the name already holds a ';'.
class IsoWriter {
 public:
  IsoWriter();
  IsoWriter(IsoWriter&&) noexcept;
  IsoWriter& operator=(IsoWriter&&) noexcept;
  ~IsoWriter();

  IsoWriter& volume_id(std::string id);
  IsoWriter& system_id(std::string id);

  /// A file with the given bytes.
  IsoWriter& file(std::string_view path, std::vector<std::uint8_t> bytes);
  IsoWriter& file(std::string_view path, std::string_view text);
  /// A file of `size` bytes written in pieces, never held whole; sizes above
  /// ISO_MAX_EXTENT become several records.
  IsoWriter& sparse_file(std::string_view path, std::uint64_t size, Fill fill = Fill::Zero);
  /// A file recorded as one record per piece, all but the last flagged as
  /// multi-extent; each piece starts at a new block.
  IsoWriter& multi_extent_file(std::string_view path, std::vector<std::vector<std::uint8_t>> pieces);
  /// A folder (with only its "." and ".." records when nothing is put in it).
  IsoWriter& dir(std::string_view path);
  /// A folder whose records are exactly `records` (no "." or ".." added), with
  /// `data_length` as its size (default: records.size()). Nothing may be put in it.
  IsoWriter& raw_dir(std::string_view path, std::vector<std::uint8_t> records,
                     std::optional<std::uint32_t> data_length = std::nullopt);
  /// Bytes written at an image offset after everything else; may overwrite
  /// or extend the image.
  IsoWriter& patch(std::uint64_t offset, std::vector<std::uint8_t> bytes);
  /// The image file's final size in bytes (cut or extended with zeros).
  IsoWriter& image_size(std::uint64_t size);

  /// Writes the image file.
  Result<IsoLayout> write(const std::filesystem::path& path) const;

  struct Node;

 private:
  Node& node(std::string_view path, bool is_dir);

  std::unique_ptr<Node> root_;
  std::string volume_id_ = "OSPREY_TEST";
  std::string system_id_ = "PLAYSTATION";
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> patches_;
  std::optional<std::uint64_t> image_size_;
  std::string error_;  ///< the first misuse, reported by write()
};

}  // namespace osprey::testing
