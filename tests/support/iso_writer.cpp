/*
 * Builds a tree of nodes from the chained calls and turns it into an ISO 9660 image in one go when
 * write() runs. Block numbers come first: one walk places the directories from ISO_ROOT_LBA on, a
 * second walk places file data behind them, and both record the result in a map keyed by node. The
 * records, the volume descriptor and the returned layout are then filled from that map, since a
 * directory record must name blocks that lie further on. Misuse of the chained calls is kept in
 * error_ or found by a check of the tree, and surfaces as a failure of write() before the image
 * file is created.
 */
#include "osprey/testing/iso_writer.hpp"

#include "osprey/core/byte_order.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <system_error>
#include <utility>

namespace osprey::testing {

namespace {

constexpr std::size_t WRITE_CHUNK = std::size_t{1} << 20;
constexpr std::size_t MAX_NAME = 222;  // a record length must fit in one byte
constexpr std::size_t RECORD_BASE = 33;

// Rounds up to whole blocks: 0 bytes take 0 blocks, 1 takes 1, 2048 takes 1 and 2049 takes 2.
std::uint32_t sectors_for(std::uint64_t bytes) {
  return static_cast<std::uint32_t>((bytes + ISO_SECTOR - 1) / ISO_SECTOR);
}

// The name starts at byte 33, so an even name length would give an odd record and gets one zero
// byte more. "A.BIN;1" has 7 characters and makes 40 bytes; a 10-character name makes 44.
std::size_t record_length(std::size_t name_length) {
  return RECORD_BASE + name_length + (name_length % 2 == 0 ? 1 : 0);
}

// The layout's fields by address; the encodings are the core's.
void put_both16(std::uint8_t* p, std::uint16_t v) { store_both16(std::span<std::uint8_t, 4>(p, 4), v); }
void put_both32(std::uint8_t* p, std::uint32_t v) { store_both32(std::span<std::uint8_t, 8>(p, 8), v); }

// Fixed-width text field: filled with spaces first, then overlaid with the text, which is cut at
// the width and gets no terminating zero.
void put_text(std::uint8_t* p, std::size_t width, std::string_view text) {
  std::fill(p, p + width, static_cast<std::uint8_t>(' '));
  std::copy_n(text.begin(), std::min(width, text.size()), p);
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and "" gives no parts, which node()
// takes as the root. The parts are views into the caller's path and must not outlive it.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    if (end > pos) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

}  // namespace

std::uint8_t pattern_byte(std::uint64_t offset) {
  // The first term alone repeats every 256 bytes, which would make all blocks equal; the shifted
  // terms add the block, the 1 MiB and the 256 MiB number. Byte 0 is 0, while byte 2048 is 13,
  // because 2048 * 7 is a multiple of 256.
  return static_cast<std::uint8_t>(offset * 7 + (offset >> 11) * 13 + (offset >> 20) * 31 + (offset >> 28) * 59);
}

std::vector<std::uint8_t> pattern_bytes(std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = pattern_byte(offset + i);
  return bytes;
}

std::vector<std::uint8_t> dir_record(std::string_view name, std::uint32_t lba, std::uint32_t size,
                                     std::uint8_t flags) {
  // A longer name is cut here without an error; node() is what reports an overlong path part.
  const std::size_t name_length = std::min(name.size(), MAX_NAME);
  std::vector<std::uint8_t> record(record_length(name_length), 0);
  // Bytes not set below stay zero. The numeric fields hold the value in both byte orders, so a
  // 32-bit one takes 8 bytes: the block is at 2 to 9 and the size at 10 to 17.
  record[0] = static_cast<std::uint8_t>(record.size());
  put_both32(&record[2], lba);
  put_both32(&record[10], size);
  const std::array<std::uint8_t, 7> date{124, 1, 1, 0, 0, 0, 0};  // 2024-01-01 00:00 UTC
  std::copy(date.begin(), date.end(), record.begin() + 18);
  record[25] = flags;
  put_both16(&record[28], 1);  // volume sequence number
  record[32] = static_cast<std::uint8_t>(name_length);
  std::copy_n(name.begin(), name_length, record.begin() + RECORD_BASE);
  return record;
}

/// One piece of a file: bytes held in memory or made on the fly.
struct Piece {
  std::uint64_t size = 0;
  std::uint64_t file_offset = 0;  ///< where the piece starts in its file (for the pattern)
  // When set, these are the piece's content and `fill` is not looked at; when empty, write_piece
  // makes the content from `fill`.
  std::optional<std::vector<std::uint8_t>> bytes;
  Fill fill = Fill::Zero;
};

struct IsoWriter::Node {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::vector<std::unique_ptr<Node>> children;
  // When set, these bytes are written in place of generated records, and find_misuse rejects the
  // folder if it has children.
  std::optional<std::vector<std::uint8_t>> raw;
  std::optional<std::uint32_t> raw_length;
  // Stays empty for an empty file, which still gets one record with a zero-length extent.
  std::vector<Piece> pieces;

  /// The name in this folder's records.
  std::string recorded_name() const {
    if (is_dir || name.find(';') != std::string::npos) return name;
    return name + ";1";
  }
};

namespace {

using Node = IsoWriter::Node;

/// Where one node went.
struct Placement {
  std::uint32_t lba = 0;
  std::uint32_t size = 0;        ///< a directory's data length
  std::uint32_t sectors = 0;     ///< a directory's allocated blocks
  std::vector<IsoExtent> extents;  ///< a file's pieces
};

// Order of the records in a folder and of the blocks given out. It compares the recorded names, so
// "A" and "A;1" are separate nodes that both sort as "A;1"; the stable sort keeps those in the
// order they were added.
std::vector<const Node*> sorted_children(const Node& dir) {
  std::vector<const Node*> children;
  for (const auto& child : dir.children) children.push_back(child.get());
  std::stable_sort(children.begin(), children.end(),
                   [](const Node* a, const Node* b) { return a->recorded_name() < b->recorded_name(); });
  return children;
}

/// The records of a regular directory, packed so that none crosses a block.
std::vector<std::uint8_t> directory_bytes(const Node& dir, std::uint32_t self_lba, std::uint32_t self_size,
                                          const Placement& parent, const std::map<const Node*, Placement>& placed) {
  std::vector<std::vector<std::uint8_t>> records;
  // The length is passed explicitly because the name is a single zero byte, which a plain C string
  // would turn into an empty name.
  records.push_back(dir_record(std::string_view("\0", 1), self_lba, self_size, ISO_FLAG_DIR));
  records.push_back(dir_record(std::string_view("\1", 1), parent.lba, parent.size, ISO_FLAG_DIR));
  for (const Node* child : sorted_children(dir)) {
    const Placement& where = placed.at(child);
    if (child->is_dir) {
      records.push_back(dir_record(child->recorded_name(), where.lba, where.size, ISO_FLAG_DIR));
      continue;
    }
    for (std::size_t i = 0; i < where.extents.size(); ++i) {
      // The records of a split file share one name and differ in block and size; the flag on all
      // but the last tells a reader to go on with the next record.
      const bool more = i + 1 < where.extents.size();
      records.push_back(dir_record(child->recorded_name(), where.extents[i].lba, where.extents[i].size,
                                   more ? ISO_FLAG_MULTI_EXTENT : 0));
    }
  }
  std::vector<std::uint8_t> bytes;
  for (const auto& record : records) {
    const std::size_t used = bytes.size() % ISO_SECTOR;
    // A record that would cross the block end moves to the next block, with zeros in the gap. With
    // 44-byte records, the two 34-byte ones and 45 more fill 2048 bytes exactly; `used` is then 0
    // and the 46th starts the new block without padding.
    if (used + record.size() > ISO_SECTOR) bytes.resize(bytes.size() + (ISO_SECTOR - used), 0);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.resize(std::size_t{sectors_for(bytes.size())} * ISO_SECTOR, 0);
  return bytes;
}

// Works from name lengths alone, because the size of a folder is needed before any block number
// that its records will hold is known.
std::size_t regular_directory_size(const Node& dir) {
  std::size_t size = 0;
  auto add = [&](std::size_t length) {
    const std::size_t used = size % ISO_SECTOR;
    if (used + length > ISO_SECTOR) size += ISO_SECTOR - used;
    size += length;
  };
  add(record_length(1));
  add(record_length(1));
  for (const auto& child : dir.children) {
    // An empty file has no pieces but still takes one record, hence the minimum of 1.
    const std::size_t pieces = child->is_dir ? 1 : std::max<std::size_t>(1, child->pieces.size());
    for (std::size_t i = 0; i < pieces; ++i) add(record_length(std::min(child->recorded_name().size(), MAX_NAME)));
  }
  return std::size_t{sectors_for(size)} * ISO_SECTOR;
}

void place_directories(const Node& dir, std::uint32_t& next, std::map<const Node*, Placement>& placed) {
  // The reference stays valid while the recursion adds entries, as std::map does not move its
  // elements.
  Placement& where = placed[&dir];
  where.lba = next;
  // Reserves room for the larger of the bytes and the declared length, so that neither reaches
  // into the next folder. 100 bytes of records declared as 5000 take 3 blocks.
  if (dir.raw) {
    where.size = dir.raw_length.value_or(static_cast<std::uint32_t>(dir.raw->size()));
    where.sectors = sectors_for(std::max<std::uint64_t>(dir.raw->size(), where.size));
  } else {
    where.size = static_cast<std::uint32_t>(regular_directory_size(dir));
    where.sectors = sectors_for(where.size);
  }
  // Must come before the recursion: the children are placed behind this folder's own blocks.
  next += where.sectors;
  for (const Node* child : sorted_children(dir)) {
    if (child->is_dir) place_directories(*child, next, placed);
  }
}

// Runs after place_directories has finished with the whole tree, so `next` starts at the first
// block behind the last folder.
void place_files(const Node& dir, std::uint32_t& next, std::map<const Node*, Placement>& placed) {
  for (const Node* child : sorted_children(dir)) {
    if (child->is_dir) {
      place_files(*child, next, placed);
      continue;
    }
    Placement& where = placed[child];
    // `next` does not move for an empty file, so it shares its block number with whatever is
    // placed after it.
    if (child->pieces.empty()) where.extents.push_back({next, 0});
    for (const Piece& piece : child->pieces) {
      where.extents.push_back({next, static_cast<std::uint32_t>(piece.size)});
      next += sectors_for(piece.size);
    }
  }
}

// The offset may lie past the current end of the file; the skipped range reads as zeros. Once a
// write fails the stream stays failed, so later calls return false too.
bool write_at(std::fstream& out, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

bool write_piece(std::fstream& out, std::uint64_t offset, const Piece& piece) {
  if (piece.bytes) return write_at(out, offset, piece.bytes->data(), piece.bytes->size());
  if (piece.fill == Fill::Zero) return true;  // a hole: the image is sized at the end
  for (std::uint64_t done = 0; done < piece.size;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(WRITE_CHUNK, piece.size - done));
    // The pattern follows the offset in the file, not in the piece, so it runs on unbroken from
    // one extent to the next. Working in chunks of 1 MiB keeps memory small for files of several
    // GiB.
    const auto chunk = pattern_bytes(piece.file_offset + done, count);
    if (!write_at(out, offset + done, chunk.data(), chunk.size())) return false;
    done += count;
  }
  return true;
}

// `parent` supplies the ".." record; for the root, write() passes the root's own placement, so its
// ".." points back to itself.
bool write_tree(std::fstream& out, const Node& dir, const Placement& parent,
                const std::map<const Node*, Placement>& placed) {
  const Placement& where = placed.at(&dir);
  const std::uint64_t offset = std::uint64_t{where.lba} * ISO_SECTOR;
  const auto bytes = dir.raw ? *dir.raw : directory_bytes(dir, where.lba, where.size, parent, placed);
  if (!write_at(out, offset, bytes.data(), bytes.size())) return false;
  for (const Node* child : sorted_children(dir)) {
    if (child->is_dir) {
      if (!write_tree(out, *child, where, placed)) return false;
      continue;
    }
    const Placement& file = placed.at(child);
    for (std::size_t i = 0; i < child->pieces.size(); ++i) {
      if (!write_piece(out, std::uint64_t{file.extents[i].lba} * ISO_SECTOR, child->pieces[i])) return false;
    }
  }
  return true;
}

std::array<std::uint8_t, ISO_SECTOR> volume_descriptor(std::string_view system_id, std::string_view volume_id,
                                                       std::uint32_t sectors, const Placement& root) {
  std::array<std::uint8_t, ISO_SECTOR> pvd{};
  pvd[0] = 1;
  std::copy_n("CD001", 5, pvd.begin() + 1);
  pvd[6] = 1;
  put_text(&pvd[8], 32, system_id);
  put_text(&pvd[40], 32, volume_id);
  put_both32(&pvd[80], sectors);
  put_both16(&pvd[120], 1);  // volume set size
  put_both16(&pvd[124], 1);  // volume sequence number
  put_both16(&pvd[128], ISO_SECTOR);
  // A copy of the root's "." record, 34 bytes long, fills bytes 156 to 189; readers find the
  // directory tree through it.
  const auto record = dir_record(std::string_view("\0", 1), root.lba, root.size, ISO_FLAG_DIR);
  std::copy(record.begin(), record.end(), pvd.begin() + 156);
  pvd[881] = 1;  // file structure version
  return pvd;
}

// A folder yields one extent with its data length, which for a raw folder is the declared length
// rather than the number of bytes given.
void collect_layout(const Node& dir, const std::map<const Node*, Placement>& placed, IsoLayout& layout) {
  const Placement& where = placed.at(&dir);
  layout.extents[dir.path] = {{where.lba, where.size}};
  for (const auto& child : dir.children) {
    if (child->is_dir) {
      collect_layout(*child, placed, layout);
    } else {
      layout.extents[child->path] = placed.at(child.get()).extents;
    }
  }
}

// Checked at write time because raw_dir() and the calls that add entries may come in either order.
// Returns the first case found, or an empty string.
std::string find_misuse(const Node& dir) {
  if (dir.raw && !dir.children.empty()) return "raw folder " + dir.path + " has entries";
  for (const auto& child : dir.children) {
    if (child->is_dir) {
      if (auto misuse = find_misuse(*child); !misuse.empty()) return misuse;
    }
  }
  return {};
}

}  // namespace

IsoWriter::IsoWriter() : root_(std::make_unique<Node>()) { root_->is_dir = true; }
// The move operations and the destructor are defined here because std::unique_ptr needs the
// complete Node to delete it, and the header only declares that type.
IsoWriter::IsoWriter(IsoWriter&&) noexcept = default;
IsoWriter& IsoWriter::operator=(IsoWriter&&) noexcept = default;
IsoWriter::~IsoWriter() = default;

IsoWriter& IsoWriter::volume_id(std::string id) {
  volume_id_ = std::move(id);
  return *this;
}

IsoWriter& IsoWriter::system_id(std::string id) {
  system_id_ = std::move(id);
  return *this;
}

// Walks down from the root and makes what is missing; a path part before the last has to be a
// folder. After a misuse it still returns a node so that chained calls go on, and error_ keeps the
// first message.
IsoWriter::Node& IsoWriter::node(std::string_view path, bool is_dir) {
  Node* current = root_.get();
  const auto parts = split_path(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const bool want_dir = !last || is_dir;
    auto found = std::find_if(current->children.begin(), current->children.end(),
                              [&](const auto& child) { return child->name == parts[i]; });
    if (found == current->children.end()) {
      auto child = std::make_unique<Node>();
      child->name = std::string(parts[i]);
      child->path = current->path.empty() ? child->name : current->path + "/" + child->name;
      child->is_dir = want_dir;
      if (child->name.size() > MAX_NAME && error_.empty()) error_ = "name too long: " + child->name;
      current->children.push_back(std::move(child));
      found = std::prev(current->children.end());
    } else if ((*found)->is_dir != want_dir && error_.empty()) {
      error_ = "a file and a folder share the path " + (*found)->path;
    }
    current = found->get();
  }
  return *current;
}

IsoWriter& IsoWriter::file(std::string_view path, std::vector<std::uint8_t> bytes) {
  Node& target = node(path, false);
  // A second call for the same path replaces the earlier content.
  target.pieces.clear();
  if (!bytes.empty()) {
    // Read before the move below empties the vector.
    const std::uint64_t size = bytes.size();
    target.pieces.push_back(Piece{size, 0, std::move(bytes), Fill::Zero});
  }
  return *this;
}

IsoWriter& IsoWriter::file(std::string_view path, std::string_view text) {
  return file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

IsoWriter& IsoWriter::sparse_file(std::string_view path, std::uint64_t size, Fill fill) {
  Node& target = node(path, false);
  target.pieces.clear();
  // ISO_MAX_EXTENT is a whole number of blocks, so the pieces lie back to back in the image. A
  // size of 4 GiB gives one piece of 0xFFFFF800 bytes and one of 2048; size 0 gives none.
  for (std::uint64_t offset = 0; offset < size; offset += ISO_MAX_EXTENT) {
    target.pieces.push_back(Piece{std::min<std::uint64_t>(ISO_MAX_EXTENT, size - offset), offset, std::nullopt, fill});
  }
  return *this;
}

IsoWriter& IsoWriter::multi_extent_file(std::string_view path, std::vector<std::vector<std::uint8_t>> pieces) {
  Node& target = node(path, false);
  target.pieces.clear();
  std::uint64_t offset = 0;
  for (auto& bytes : pieces) {
    const std::uint64_t size = bytes.size();
    target.pieces.push_back(Piece{size, offset, std::move(bytes), Fill::Zero});
    offset += size;
  }
  return *this;
}

IsoWriter& IsoWriter::dir(std::string_view path) {
  node(path, true);
  return *this;
}

IsoWriter& IsoWriter::raw_dir(std::string_view path, std::vector<std::uint8_t> records,
                              std::optional<std::uint32_t> data_length) {
  Node& target = node(path, true);
  target.raw = std::move(records);
  target.raw_length = data_length;
  return *this;
}

IsoWriter& IsoWriter::patch(std::uint64_t offset, std::vector<std::uint8_t> bytes) {
  patches_.emplace_back(offset, std::move(bytes));
  return *this;
}

IsoWriter& IsoWriter::image_size(std::uint64_t size) {
  image_size_ = size;
  return *this;
}

Result<IsoLayout> IsoWriter::write(const std::filesystem::path& path) const {
  if (!error_.empty()) return fail("iso writer: {}", error_);
  if (auto misuse = find_misuse(*root_); !misuse.empty()) return fail("iso writer: {}", misuse);

  std::map<const Node*, Placement> placed;
  std::uint32_t next = ISO_ROOT_LBA;
  place_directories(*root_, next, placed);
  place_files(*root_, next, placed);
  // The volume size as laid out; patches and image_size() change the file's length but not this
  // number.
  const std::uint32_t sectors = next;
  const Placement& root = placed.at(root_.get());

  std::fstream out(path, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!out) return fail("iso writer: cannot create {}", path.string());
  const auto pvd = volume_descriptor(system_id_, volume_id_, sectors, root);
  std::array<std::uint8_t, ISO_SECTOR> terminator{};
  terminator[0] = 255;
  std::copy_n("CD001", 5, terminator.begin() + 1);
  terminator[6] = 1;
  bool ok = write_at(out, ISO_PVD_OFFSET, pvd.data(), pvd.size()) &&
            write_at(out, ISO_PVD_OFFSET + ISO_SECTOR, terminator.data(), terminator.size()) &&
            write_tree(out, *root_, root, placed);
  std::uint64_t end = std::uint64_t{sectors} * ISO_SECTOR;
  // Patches go last and in call order, so they can overwrite generated structures, and a later
  // patch wins where two overlap. One that reaches past the laid-out end moves `end` along.
  for (const auto& [offset, bytes] : patches_) {
    ok = ok && write_at(out, offset, bytes.data(), bytes.size());
    end = std::max<std::uint64_t>(end, offset + bytes.size());
  }
  // Closing flushes the buffered data, so a late write error shows in the check below, and the
  // file is complete before it is resized by path.
  out.close();
  if (!ok || out.fail()) return fail("iso writer: cannot write {}", path.string());

  std::error_code error;
  // Gives the file its tail: zero-filled pieces and the padding of the last block were never
  // written, so the file may still be too short. A size set by image_size() takes precedence and
  // may cut data off.
  std::filesystem::resize_file(path, image_size_.value_or(end), error);
  if (error) return fail("iso writer: cannot size {}: {}", path.string(), error.message());

  IsoLayout layout;
  layout.sectors = sectors;
  collect_layout(*root_, placed, layout);
  return layout;
}

}  // namespace osprey::testing
