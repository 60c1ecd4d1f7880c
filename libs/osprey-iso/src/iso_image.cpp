/*
 * Reads ISO 9660 images: opening one checks its primary volume descriptor and yields an image
 * whose root entry starts every path walk. A lookup lists one directory per path component and
 * gives back a DirEntry, whose extents then drive the streaming of the file's bytes. The reads
 * share one BufferedFile and its position, so each seeks first and relies on nothing an earlier
 * call left behind. Sizes taken from the disc are compared with the real file size before buffers
 * are made from them. Failures travel as IsoError until open_image turns them into an Error with a
 * context line.
 */
#include "osprey/iso/iso_image.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "buffered_file.hpp"
#include "osprey/core/ascii.hpp"
#include "osprey/core/byte_order.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file.hpp"
#include "osprey/platform/fs.hpp"

namespace osprey::iso {

namespace {

constexpr std::uint64_t PVD_OFFSET = 16 * std::uint64_t{SECTOR_SIZE};
// Inclusive bound: a directory of exactly 16 MiB is still listed. read_dir loads a directory
// whole, so this also caps that buffer.
constexpr std::uint64_t MAX_DIR_SIZE = 16 * 1024 * 1024;
// The most a sink receives in one call. It is above BufferedFile::DIRECT_READ_SIZE, so full chunks
// go straight into the scratch buffer.
constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
constexpr std::size_t ID_SIZE = 32;

// Primary volume descriptor fields.
constexpr std::size_t PVD_TYPE = 0;
// These offsets count from 0, while the standard numbers byte positions from 1.
constexpr std::size_t PVD_STANDARD_ID = 1;
constexpr std::size_t PVD_VERSION = 6;
constexpr std::size_t PVD_SYSTEM_ID = 8;
constexpr std::size_t PVD_VOLUME_ID = 40;
constexpr std::size_t PVD_SPACE_SIZE = 80;
constexpr std::size_t PVD_BLOCK_SIZE = 128;
constexpr std::size_t PVD_ROOT_RECORD = 156;

// Directory record fields.
constexpr std::size_t REC_EXTENT = 2;
constexpr std::size_t REC_DATA_LENGTH = 10;
constexpr std::size_t REC_FLAGS = 25;
constexpr std::size_t REC_NAME_LENGTH = 32;
constexpr std::size_t REC_NAME = 33;
// The 33 fixed bytes and a name of at least one byte.
constexpr std::size_t REC_MIN_LENGTH = 34;
constexpr std::uint8_t FLAG_DIRECTORY = 0x02;
constexpr std::uint8_t FLAG_MULTI_EXTENT = 0x80;

// A number field read as its little-endian half (the first half of the
// both-endian fields of 7.2.3 and 7.3.3).
template <std::size_t OFFSET, std::size_t SIZE>
auto le_field(std::span<const std::uint8_t> bytes) {
  // The caller must pass bytes that reach OFFSET + SIZE, since span does not check it. Any SIZE
  // but 2 is read as four bytes.
  if constexpr (SIZE == 2) {
    return load_le16(bytes.subspan(OFFSET).first<2>());
  } else {
    return load_le32(bytes.subspan(OFFSET).first<4>());
  }
}

// Widened before the product: block 2097152 lies at byte 4294967296, which 32 bits would turn into
// 0.
std::uint64_t extent_offset(const Extent& extent) {
  return std::uint64_t{extent.lba} * SECTOR_SIZE;
}

// message() leaves the sector out, so a caller that needs it reads it from `detail`.
std::unexpected<IsoError> io_error(platform::OsError source, std::optional<std::uint32_t> sector = std::nullopt) {
  return std::unexpected(IsoError{IsoError::Io{std::move(source), sector}});
}

std::unexpected<IsoError> not_iso(std::string what) {
  return std::unexpected(IsoError{IsoError::NotIso{std::move(what)}});
}

// `sector` is a block number on the disc, not an index within the directory.
std::unexpected<IsoError> corrupt(std::uint32_t sector, std::string what) {
  return std::unexpected(IsoError{IsoError::Corrupt{sector, std::move(what)}});
}

/// A recorded name without its version suffix and one trailing dot.
std::string_view strip_version(std::string_view name) {
  // The version goes first, then the dot: "FILE.;1" becomes "FILE." and then "FILE". The other
  // order would leave the dot. The result can be empty (";1") and points into the caller's text.
  if (auto semicolon = name.find(';'); semicolon != std::string_view::npos) {
    name = name.substr(0, semicolon);
  }
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

struct VolumeInfo {
  DirEntry root;
  std::string volume_id;
  std::string system_id;
  std::uint32_t sectors = 0;
};

// Takes values out only after all checks have passed. Only sector 16 is looked at; later
// descriptors are not searched.
IsoResult<VolumeInfo> read_volume_descriptor(BufferedFile& file) {
  std::array<std::uint8_t, SECTOR_SIZE> pvd{};
  if (auto sought = file.seek(PVD_OFFSET); !sought) return io_error(std::move(sought.error()));
  // Reported as NotIso instead of Io: an image below 34816 bytes (32768 + 2048) cannot hold the
  // descriptor.
  if (!file.read_exact(pvd)) return not_iso("the image is too short for a volume descriptor");

  if (pvd[PVD_TYPE] != 1 || std::memcmp(&pvd[PVD_STANDARD_ID], "CD001", 5) != 0 ||
      pvd[PVD_VERSION] != 1) {
    return not_iso("no primary volume descriptor at sector 16");
  }
  // Every offset here is computed with SECTOR_SIZE, so another block size would send each extent
  // to the wrong place.
  if (le_field<PVD_BLOCK_SIZE, 2>(pvd) != SECTOR_SIZE) return not_iso("the logical block size is not 2048");
  const auto root = std::span<const std::uint8_t>(pvd).subspan(PVD_ROOT_RECORD, REC_MIN_LENGTH);
  if (root[0] < REC_MIN_LENGTH || (root[REC_FLAGS] & FLAG_DIRECTORY) == 0) {
    return not_iso("the root record is not a directory");
  }

  VolumeInfo info;
  // The name stays empty; find_entry returns this entry for a path without components.
  info.root.extents.push_back({le_field<REC_EXTENT, 4>(root), le_field<REC_DATA_LENGTH, 4>(root)});
  info.root.is_dir = true;
  info.system_id = iso_text(std::span(pvd).subspan(PVD_SYSTEM_ID, ID_SIZE));
  info.volume_id = iso_text(std::span(pvd).subspan(PVD_VOLUME_ID, ID_SIZE));
  info.sectors = le_field<PVD_SPACE_SIZE, 4>(pvd);
  return info;
}

// A file that claims more bytes than the image holds can only be extents
// repeated or pointing past the end; reading it would let a small image
// make the reader produce any amount of data.
IsoResult<void> check_fits_image(BufferedFile& file, const DirEntry& entry) {
  // Only the sum of the sizes is compared. A 10-byte extent at a block past the end passes here
  // and fails later, in read_exact.
  auto image_size = file.size();
  if (!image_size) return io_error(std::move(image_size.error()));
  if (entry.total_size() > *image_size) {
    return corrupt(entry.extents.empty() ? 0 : entry.extents.front().lba, "extents larger than the image");
  }
  return {};
}

/// Reads the extents of a file in order, handing each chunk to `sink`.
template <typename Sink>
IsoResult<std::uint64_t> stream_extents(IsoImage& image, const DirEntry& entry, Sink&& sink) {
  // Comes before the size check, so a directory of any claimed size gives IsDirectory.
  if (entry.is_dir) return std::unexpected(IsoError{IsoError::IsDirectory{entry.name}});
  BufferedFile& file = image.file();
  if (auto fits = check_fits_image(file, entry); !fits) return std::unexpected(std::move(fits.error()));
  // A 10-byte file gets a 10-byte scratch buffer, a 3 MiB extent one of 1 MiB. If all extents are
  // empty the buffer is empty too, and the loop below that uses it is never entered.
  std::uint32_t largest = 0;
  for (const Extent& extent : entry.extents) largest = std::max(largest, extent.size);
  std::vector<std::uint8_t> scratch(std::min<std::size_t>(CHUNK_SIZE, largest));

  std::uint64_t copied = 0;
  for (const Extent& extent : entry.extents) {
    // Extents need not be adjacent on the disc, so each one seeks for itself.
    if (auto sought = file.seek(extent_offset(extent)); !sought) {
      return io_error(std::move(sought.error()), extent.lba);
    }
    std::uint64_t done = 0;
    while (done < extent.size) {
      // An extent of 3 MiB + 5 bytes gives three chunks of 1 MiB and one of 5 bytes.
      const auto chunk =
          std::span(scratch).first(static_cast<std::size_t>(std::min<std::uint64_t>(extent.size - done, scratch.size())));
      if (auto read = file.read_exact(chunk); !read) {
        // The sector where the failed chunk starts: block 100 with 1 MiB done gives 100 + 512 =
        // 612.
        const auto sector = static_cast<std::uint32_t>(std::uint64_t{extent.lba} + done / SECTOR_SIZE);
        return io_error(std::move(read.error()), sector);
      }
      if (auto written = sink(std::span<const std::uint8_t>(chunk)); !written) {
        // No sector is passed: it was the sink that failed, not the image.
        return io_error(std::move(written.error()));
      }
      done += chunk.size();
      copied += chunk.size();
    }
  }
  return copied;
}

}  // namespace

// The 64-bit total matters for multi-extent files, whose sum can pass 4 GiB although each size is
// 32 bits.
std::uint64_t DirEntry::total_size() const {
  std::uint64_t total = 0;
  for (const Extent& extent : extents) total += extent.size;
  return total;
}

std::string IsoError::message() const {
  // One overload per alternative, so adding an error kind without its text does not compile.
  struct Visitor {
    std::string operator()(const Io& e) const { return fmt::format("reading the disc image: {}", e.source.text); }
    std::string operator()(const NotIso& e) const { return fmt::format("not an ISO 9660 image: {}", e.what); }
    std::string operator()(const Corrupt& e) const {
      return fmt::format("corrupt directory record at sector {}: {}", e.sector, e.what);
    }
    std::string operator()(const IsDirectory& e) const { return fmt::format("{} is a directory", e.name); }
  };
  return std::visit(Visitor{}, detail);
}

IsoImage::IsoImage(std::unique_ptr<BufferedFile> file, DirEntry root)
    : file_(std::move(file)), root_(std::move(root)) {}
// Defined here because unique_ptr needs the complete BufferedFile, which the header only declares.
// A moved-from image holds no file, so file() must not be called on it.
IsoImage::IsoImage(IsoImage&&) noexcept = default;
IsoImage& IsoImage::operator=(IsoImage&&) noexcept = default;
IsoImage::~IsoImage() = default;

// The context line tells how far it got: "opening" until the file is open, "reading" once the
// descriptor is at fault.
Result<OpenedImage> open_image(const std::filesystem::path& path) {
  const std::string shown = platform::path_to_utf8(path);
  // A folder opens for reading on POSIX and reads as nothing, and Windows
  // refuses it as access denied: either way the user is better told what it is.
  if (const auto type = platform::file_type(path); type && *type == platform::FileType::Directory) {
    return fail(IsoError{IsoError::IsDirectory{shown}}.to_error().context(fmt::format("opening {}", shown)));
  }
  auto opened = platform::ReadOnlyFile::open(path);
  if (!opened) return fail(opened.error().to_error().context(fmt::format("opening {}", shown)));
  auto file = std::make_unique<BufferedFile>(std::move(*opened));
  auto volume = read_volume_descriptor(*file);
  if (!volume) {
    // Dropping `file` closes the image: a failed open leaves nothing open.
    return fail(volume.error().to_error().context(fmt::format("reading {}", shown)));
  }
  // `sectors` is the descriptor's own count; the bounds checks in the readers go by the file's
  // real size.
  return OpenedImage{IsoImage(std::move(file), std::move(volume->root)), std::move(volume->volume_id),
                     std::move(volume->system_id), volume->sectors};
}

// Loads the first extent whole, then walks it sector by sector, because a record may not cross a
// sector boundary. One faulty record fails the whole listing.
IsoResult<std::vector<DirEntry>> read_dir(IsoImage& image, const DirEntry& dir) {
  if (!dir.is_dir) return not_iso("read_dir on a file");
  if (dir.extents.empty()) return std::vector<DirEntry>{};
  const Extent extent = dir.extents.front();
  if (extent.size > MAX_DIR_SIZE) return corrupt(extent.lba, "directory too large");

  BufferedFile& file = image.file();
  // A directory past the image's end would fail to read all the same; the
  // buffer for it is not made first.
  auto image_size = file.size();
  if (!image_size) return io_error(std::move(image_size.error()));
  // The sum is 64-bit. A directory that ends exactly at the image's end passes.
  if (extent_offset(extent) + extent.size > *image_size) return io_error(end_of_file_error(), extent.lba);
  std::vector<std::uint8_t> data(extent.size);
  if (auto sought = file.seek(extent_offset(extent)); !sought) return io_error(std::move(sought.error()));
  if (auto read = file.read_exact(data); !read) return io_error(std::move(read.error()));

  std::vector<DirEntry> entries;
  // Lives outside both loops because a file's records may continue in the next sector.
  bool previous_multi_extent = false;
  // A zero length byte ends only its own sector; the walk goes on at the next multiple of 2048.
  // The last sector may be partial: with 2100 bytes, sector 1 covers 2048 to 2100.
  for (std::size_t index = 0; index * SECTOR_SIZE < data.size(); ++index) {
    const std::size_t sector_start = index * SECTOR_SIZE;
    const std::size_t sector_end = std::min(data.size(), sector_start + SECTOR_SIZE);
    const auto sector = static_cast<std::uint32_t>(std::uint64_t{extent.lba} + index);
    std::size_t pos = sector_start;
    while (pos < sector_end) {
      const std::size_t length = data[pos];
      if (length == 0) break;  // the rest of the sector is padding
      // The order of these checks keeps the reads in bounds: first the record lies in the sector,
      // then it has its fixed fields, and only then is the name length at byte 32 read.
      if (pos + length > sector_end) return corrupt(sector, "record crosses a sector");
      if (length < REC_MIN_LENGTH) return corrupt(sector, "record shorter than 34 bytes");
      const auto record = std::span<const std::uint8_t>(data).subspan(pos, length);
      const std::size_t name_length = record[REC_NAME_LENGTH];
      if (length < REC_NAME + name_length) return corrupt(sector, "name past the record");

      const std::string_view raw_name(reinterpret_cast<const char*>(record.data() + REC_NAME), name_length);
      if (name_length == 1 && (raw_name[0] == '\0' || raw_name[0] == '\1')) {
        pos += length;  // the records of the directory itself and its parent
        continue;
      }
      if (!is_valid_utf8(raw_name)) return corrupt(sector, "name is not text");
      const std::string_view name = strip_version(raw_name);
      if (name.empty()) return corrupt(sector, "empty name");

      const Extent piece{le_field<REC_EXTENT, 4>(record), le_field<REC_DATA_LENGTH, 4>(record)};
      const std::uint8_t flags = record[REC_FLAGS];
      // A flagged "A" at block 30 and a plain "A" at 31 become one entry with two extents. Two
      // plain records named "C" stay two entries. Names must match exactly here, case included.
      if (previous_multi_extent) {
        // 6.5.1: the records of one file follow each other, the last without the flag.
        if (entries.empty() || entries.back().name != name) {
          return corrupt(sector, "multi-extent file ends without its last extent");
        }
        entries.back().extents.push_back(piece);
      } else {
        entries.push_back(DirEntry{std::string(name), {piece}, (flags & FLAG_DIRECTORY) != 0});
      }
      previous_multi_extent = (flags & FLAG_MULTI_EXTENT) != 0;
      pos += length;
    }
  }
  if (previous_multi_extent) {
    // The minus one keeps a directory of exactly 2048 bytes at sector index 0.
    const auto last = static_cast<std::uint32_t>(std::uint64_t{extent.lba} + (data.size() - 1) / SECTOR_SIZE);
    return corrupt(last, "multi-extent file ends without its last extent");
  }
  return entries;
}

// A path that leads nowhere gives an empty optional; an error means a loop, a damaged directory or
// a failed read.
IsoResult<std::optional<DirEntry>> find_entry(IsoImage& image, std::string_view path) {
  DirEntry current = image.root();
  // The blocks of the directories listed so far: the walk's loop rule, so a
  // path of many components through a directory that contains itself ends
  // at the second visit instead of re-reading it per component.
  std::vector<std::uint32_t> visited;
  std::size_t pos = 0;
  // Empty components are skipped, so "//DATA//" equals "DATA" and "" gives the root.
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("\\/", pos), path.size());
    const std::string_view component = path.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;
    if (!current.is_dir) return std::optional<DirEntry>{};
    if (!current.extents.empty()) {
      const std::uint32_t block = current.extents.front().lba;
      // The root and 64 levels below it may be listed, 65 blocks in all. Only directories that are
      // listed count, so a path may end on a directory already visited.
      if (visited.size() > MAX_DIR_DEPTH || std::find(visited.begin(), visited.end(), block) != visited.end()) {
        return corrupt(block, "directory loop");
      }
      visited.push_back(block);
    }

    // Stripped like the recorded names, so "FILE.BIN;1" and "FILE.BIN." both find "FILE.BIN".
    const std::string_view wanted = strip_version(component);
    auto entries = read_dir(image, current);
    if (!entries) return std::unexpected(std::move(entries.error()));
    auto found = std::find_if(entries->begin(), entries->end(),
                              [&](const DirEntry& entry) { return ascii_iequal(entry.name, wanted); });
    if (found == entries->end()) return std::optional<DirEntry>{};
    current = std::move(*found);
  }
  return std::optional<DirEntry>{std::move(current)};
}

IsoResult<std::vector<std::uint8_t>> read_entry(IsoImage& image, const DirEntry& entry) {
  std::vector<std::uint8_t> bytes;
  if (entry.is_dir) return std::unexpected(IsoError{IsoError::IsDirectory{entry.name}});
  // stream_extents checks this again, but the reserve below already depends on it: without it a
  // claimed size would be allocated first.
  if (auto fits = check_fits_image(image.file(), entry); !fits) return std::unexpected(std::move(fits.error()));
  bytes.reserve(static_cast<std::size_t>(entry.total_size()));
  auto copied = stream_extents(image, entry, [&](std::span<const std::uint8_t> chunk) -> platform::OsResult<void> {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return {};
  });
  if (!copied) return std::unexpected(std::move(copied.error()));
  return bytes;
}

// When this fails, the writer may already have received earlier chunks.
IsoResult<std::uint64_t> copy_extents(IsoImage& image, const DirEntry& entry, const ByteWriter& writer) {
  return stream_extents(image, entry, writer);
}

std::string iso_text(std::span<const std::uint8_t> field) {
  std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
  // The explicit length 2 keeps the NUL in the set; as a plain literal it would end before it and
  // only spaces would be trimmed. A blank field gives npos and becomes empty.
  const std::size_t keep = text.find_last_not_of(std::string_view(" \0", 2));
  text.erase(keep == std::string::npos ? 0 : keep + 1);
  return text;
}

}  // namespace osprey::iso
