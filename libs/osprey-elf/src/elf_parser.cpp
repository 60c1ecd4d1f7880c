/*
 * Turns the bytes of a 32-bit ELF file into lists of program and section headers, stopping at the
 * first fault. parse_elf has check_ident settle the minimum size and the byte order, reads the
 * file header through Fields, and takes the real counts from section 0 where the header defers to
 * it. Each table's range is checked before its entries are read, because Fields itself checks
 * nothing. The section-name table is kept as a view into the caller's bytes, which section_name
 * searches later. Symbol tables are validated but their entries are not read.
 */
#include "elf_parser.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "osprey/core/byte_order.hpp"

namespace osprey::elf {
namespace {

// ELF32 file header fields (offsets in the 52-byte header).
namespace ehdr {
constexpr std::size_t MAG = 0;
constexpr std::size_t CLASS = 4;
constexpr std::size_t DATA = 5;
constexpr std::size_t IDENT_VERSION = 6;
constexpr std::size_t TYPE = 16;
constexpr std::size_t MACHINE = 18;
constexpr std::size_t VERSION = 20;
constexpr std::size_t ENTRY = 24;
constexpr std::size_t PHOFF = 28;
constexpr std::size_t SHOFF = 32;
constexpr std::size_t FLAGS = 36;
constexpr std::size_t EHSIZE = 40;
constexpr std::size_t PHENTSIZE = 42;
constexpr std::size_t PHNUM = 44;
constexpr std::size_t SHENTSIZE = 46;
constexpr std::size_t SHNUM = 48;
constexpr std::size_t SHSTRNDX = 50;
constexpr std::size_t SIZE = 52;
// Ties neighbouring offsets to the field widths: the 2-byte SHSTRNDX at 50 ends the header at 52,
// and the 4-byte FLAGS at 36 ends where EHSIZE begins at 40.
static_assert(SHSTRNDX + 2 == SIZE && FLAGS + 4 == EHSIZE && ENTRY + 4 == PHOFF);
}  // namespace ehdr

// ELF32 program header fields.
namespace phdr {
constexpr std::size_t TYPE = 0;
constexpr std::size_t OFFSET = 4;
constexpr std::size_t VADDR = 8;
constexpr std::size_t PADDR = 12;
constexpr std::size_t FILESZ = 16;
constexpr std::size_t MEMSZ = 20;
constexpr std::size_t FLAGS = 24;
constexpr std::size_t ALIGN = 28;
constexpr std::size_t SIZE = 32;
static_assert(ALIGN + 4 == SIZE && PADDR + 4 == FILESZ);
}  // namespace phdr

// ELF32 section header fields.
namespace shdr {
constexpr std::size_t NAME = 0;
constexpr std::size_t TYPE = 4;
constexpr std::size_t FLAGS = 8;
constexpr std::size_t ADDR = 12;
constexpr std::size_t OFFSET = 16;
// Offset of the section's own size field; SIZE below is the length of a whole header entry.
constexpr std::size_t SIZE_FIELD = 20;
constexpr std::size_t LINK = 24;
constexpr std::size_t INFO = 28;
constexpr std::size_t ADDRALIGN = 32;
constexpr std::size_t ENTSIZE = 36;
constexpr std::size_t SIZE = 40;
static_assert(ENTSIZE + 4 == SIZE && INFO + 4 == ADDRALIGN);
}  // namespace shdr

constexpr std::size_t HEADER_SIZE = ehdr::SIZE;
constexpr std::size_t PHDR_SIZE = phdr::SIZE;
constexpr std::size_t SHDR_SIZE = shdr::SIZE;
constexpr std::size_t SYM_SIZE = 16;
constexpr std::uint8_t CLASS_32 = 1;
constexpr std::uint8_t CLASS_64 = 2;
constexpr std::uint8_t DATA_LSB = 1;
constexpr std::uint8_t DATA_MSB = 2;
// A header count of this value means the real program header count is in section 0's info field.
constexpr std::uint16_t PN_XNUM = 0xFFFF;
// A header index of this value means the real name table index is in section 0's link field.
constexpr std::uint16_t SHN_XINDEX = 0xFFFF;
constexpr std::uint32_t SHT_SYMTAB = 2;
constexpr std::uint32_t SHT_STRTAB = 3;
constexpr std::uint32_t SHT_DYNSYM = 11;

// Reads fixed-size fields in the file's byte order; callers check bounds.
class Fields {
 public:
  Fields(std::span<const std::uint8_t> bytes, bool little) : bytes_(bytes), little_(little) {}

  std::uint16_t u16(std::uint64_t at) const {
    // The cut to a fixed two bytes is unchecked, so at + 2 must not exceed the size of the span;
    // beyond it the behaviour is undefined. The same holds in u32 with four bytes.
    const auto field = bytes_.subspan(static_cast<std::size_t>(at)).first<2>();
    return little_ ? load_le16(field) : load_be16(field);
  }
  std::uint32_t u32(std::uint64_t at) const {
    const auto field = bytes_.subspan(static_cast<std::size_t>(at)).first<4>();
    return little_ ? load_le32(field) : load_be32(field);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool little_;
};

std::unexpected<ParseFault> fault(std::string what) {
  return std::unexpected(ParseFault{ParseFault::Kind::Malformed, std::move(what)});
}

// Needs all 40 bytes of the entry at `at` to lie in the file. The alignment field is not kept.
SectionHeader read_section(const Fields& f, std::uint64_t at) {
  SectionHeader s;
  s.name = f.u32(at + shdr::NAME);
  s.type = f.u32(at + shdr::TYPE);
  s.flags = f.u32(at + shdr::FLAGS);
  s.addr = f.u32(at + shdr::ADDR);
  s.offset = f.u32(at + shdr::OFFSET);
  s.size = f.u32(at + shdr::SIZE_FIELD);
  s.link = f.u32(at + shdr::LINK);
  s.info = f.u32(at + shdr::INFO);
  s.entsize = f.u32(at + shdr::ENTSIZE);
  return s;
}

// Needs 32 readable bytes at `at`. The physical address and the alignment are not kept.
ProgramHeader read_program_header(const Fields& f, std::uint64_t at) {
  ProgramHeader p;
  p.type = f.u32(at + phdr::TYPE);
  p.offset = f.u32(at + phdr::OFFSET);
  p.vaddr = f.u32(at + phdr::VADDR);
  p.filesz = f.u32(at + phdr::FILESZ);
  p.memsz = f.u32(at + phdr::MEMSZ);
  p.flags = f.u32(at + phdr::FLAGS);
  return p;
}

// The sum is done in 64 bits so that large 32-bit fields cannot wrap: 0xFFFFFFF0 + 32 gives
// 0x100000010, where 32 bits would give 0x10 and pass. An empty range exactly at the end of the
// file is accepted.
bool inside(std::uint64_t offset, std::uint64_t size, std::size_t file_size) {
  return offset + size <= file_size;
}

// The identification bytes: magic, class, data encoding and version.
std::expected<bool, ParseFault> check_ident(std::span<const std::uint8_t> bytes) {
  // Must come first: it keeps the reads below, and the file header reads in parse_elf, within
  // bounds.
  if (bytes.size() < HEADER_SIZE)
    return fault(fmt::format("the file is {} bytes long, shorter than an ELF header ({} bytes)",
                             bytes.size(), HEADER_SIZE));
  if (bytes[ehdr::MAG] != 0x7F || bytes[ehdr::MAG + 1] != 'E' || bytes[ehdr::MAG + 2] != 'L' ||
      bytes[ehdr::MAG + 3] != 'F')
    return fault("no ELF magic number at the start of the file");
  const std::uint8_t cls = bytes[ehdr::CLASS], data = bytes[ehdr::DATA], version = bytes[ehdr::IDENT_VERSION];
  if (cls != CLASS_32 && cls != CLASS_64) return fault(fmt::format("unknown ELF class {}", cls));
  if (data != DATA_LSB && data != DATA_MSB) return fault(fmt::format("unknown data encoding {}", data));
  if (version != 1) return fault(fmt::format("unknown ELF identification version {}", version));
  // Tested last, so Class64 is reported only when the rest of the identification is valid. The
  // byte order goes with it so that a caller can still tell the two encodings apart.
  if (cls == CLASS_64) return std::unexpected(ParseFault{ParseFault::Kind::Class64, "64-bit file", data == DATA_LSB});
  // True means little-endian. False is also a success, a big-endian file.
  return data == DATA_LSB;
}

}  // namespace

std::optional<std::string_view> ElfFile::section_name(const SectionHeader& section) const {
  // An offset equal to the table size is refused too, since no byte is left there to hold even a
  // NUL.
  if (!has_names_ || section.name >= names_.size()) return std::nullopt;
  auto rest = names_.subspan(section.name);
  auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  if (nul == rest.end()) return std::nullopt;
  // The view leaves out the NUL and points into the bytes given to parse_elf, so nothing is
  // copied. In a table holding "\0.text\0", offset 1 gives the 5 characters of ".text" and offset
  // 0 an empty name.
  return std::string_view(reinterpret_cast<const char*>(rest.data()), static_cast<std::size_t>(nul - rest.begin()));
}

std::expected<ElfFile, ParseFault> parse_elf(std::span<const std::uint8_t> bytes) {
  auto little = check_ident(bytes);
  // Tests for a fault, not for big-endian: the byte order is read with *little below.
  if (!little) return std::unexpected(little.error());
  const Fields f(bytes, *little);
  const std::size_t size = bytes.size();

  ElfFile file;
  file.little_endian = *little;
  file.type = f.u16(ehdr::TYPE);
  file.machine = f.u16(ehdr::MACHINE);
  if (auto version = f.u32(ehdr::VERSION); version != 1) {
    return fault(fmt::format("unknown ELF file version {}", version));
  }
  file.entry = f.u32(ehdr::ENTRY);
  const std::uint64_t phoff = f.u32(ehdr::PHOFF);
  const std::uint64_t shoff = f.u32(ehdr::SHOFF);
  const std::uint16_t phentsize = f.u16(ehdr::PHENTSIZE);
  // The counts and the index are held in 64 bits because section 0 may replace them with 32-bit
  // values, and they are multiplied by entry sizes later.
  std::uint64_t phnum = f.u16(ehdr::PHNUM);
  const std::uint16_t shentsize = f.u16(ehdr::SHENTSIZE);
  std::uint64_t shnum = f.u16(ehdr::SHNUM);
  std::uint64_t shstrndx = f.u16(ehdr::SHSTRNDX);

  // Section headers first: section 0 may hold the real counts.
  if (shoff == 0) {
    if (shnum != 0) return fault(fmt::format("{} section headers declared without a table offset", shnum));
    if (phnum == PN_XNUM) return fault("extended program header count without a section header table");
    if (shstrndx == SHN_XINDEX) return fault("extended section name table index without a section header table");
  } else {
    // The loops below step by SHDR_SIZE and not by the size in the header, so any other entry size
    // would misplace each entry after the first.
    if (shentsize != SHDR_SIZE)
      return fault(fmt::format("section header entries are {} bytes, expected {}", shentsize, SHDR_SIZE));
    // Only section 0 is checked at this point, because the full count may be known only after
    // reading it.
    if (!inside(shoff, SHDR_SIZE, size))
      return fault(fmt::format("the section header table at offset {} runs past the end of the file", shoff));
    const SectionHeader first = read_section(f, shoff);
    // Section 0 is consulted only for values the header marks as deferred. If its size is 0 as
    // well, the file has no sections, and a non-zero name table index is then refused below.
    if (shnum == 0) shnum = first.size;
    if (phnum == PN_XNUM) phnum = first.info;
    if (shstrndx == SHN_XINDEX) shstrndx = first.link;
    // Now covers the whole table with the final count. The largest product, about 2^32 * 40, fits
    // easily in 64 bits.
    if (!inside(shoff, shnum * SHDR_SIZE, size))
      return fault(fmt::format("the section header table ({} entries at offset {}) runs past the end of the file",
                               shnum, shoff));
  }

  // Without program headers, the table offset and the entry size in the header are ignored.
  if (phnum != 0) {
    if (phoff == 0) return fault(fmt::format("{} program headers declared without a table offset", phnum));
    if (phentsize != PHDR_SIZE)
      return fault(fmt::format("program header entries are {} bytes, expected {}", phentsize, PHDR_SIZE));
    if (!inside(phoff, phnum * PHDR_SIZE, size))
      return fault(fmt::format("the program header table ({} entries at offset {}) runs past the end of the file",
                               phnum, phoff));
  }
  // Reserving is bounded because the table is known to fit: a count that gets here needs 32 file
  // bytes per entry. Moving this above the checks would let a huge count from section 0 drive the
  // allocation.
  file.program_headers.reserve(phnum);
  for (std::uint64_t i = 0; i < phnum; ++i) file.program_headers.push_back(read_program_header(f, phoff + i * PHDR_SIZE));
  file.section_headers.reserve(shnum);
  for (std::uint64_t i = 0; i < shnum; ++i) file.section_headers.push_back(read_section(f, shoff + i * SHDR_SIZE));

  // Index 0 means there is no name table; has_names_ then stays false and section_name gives
  // nothing.
  if (shstrndx != 0) {
    if (shstrndx >= shnum)
      return fault(fmt::format("the section name table index {} is out of range ({} sections)", shstrndx, shnum));
    const auto& names = file.section_headers[shstrndx];
    if (names.type != SHT_STRTAB)
      return fault(fmt::format("the section name table (section {}) is not a string table", shstrndx));
    if (!inside(names.offset, names.size, size))
      return fault(fmt::format("the section name table (section {}) runs past the end of the file", shstrndx));
    file.names_ = bytes.subspan(names.offset, names.size);
    file.has_names_ = true;
  }

  for (std::uint64_t i = 0; i < shnum; ++i) {
    const auto& s = file.section_headers[i];
    // Other kinds of section are passed over, so their offset and size remain just what the file
    // says, with no range check.
    if (s.type != SHT_SYMTAB && s.type != SHT_DYNSYM) continue;
    if (s.entsize != SYM_SIZE)
      return fault(fmt::format("the symbol table (section {}) has {}-byte entries, expected {}", i, s.entsize, SYM_SIZE));
    // A table of 20 bytes is refused, as it leaves 4 bytes after one 16-byte entry.
    if (s.size % SYM_SIZE != 0)
      return fault(fmt::format("the symbol table (section {}) is {} bytes, not a whole number of entries", i, s.size));
    if (!inside(s.offset, s.size, size))
      return fault(fmt::format("the symbol table (section {}) runs past the end of the file", i));
    // Makes link usable as an index into section_headers. The type of the section it names is not
    // examined.
    if (s.link >= shnum)
      return fault(fmt::format("the symbol table (section {}) names string table {}, out of range ({} sections)",
                               i, s.link, shnum));
  }
  return file;
}

}  // namespace osprey::elf
