#include "elf_parser.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace osprey::elf {
namespace {

constexpr std::size_t HEADER_SIZE = 52;
constexpr std::size_t PHDR_SIZE = 32;
constexpr std::size_t SHDR_SIZE = 40;
constexpr std::size_t SYM_SIZE = 16;
constexpr std::uint8_t CLASS_32 = 1;
constexpr std::uint8_t CLASS_64 = 2;
constexpr std::uint8_t DATA_LSB = 1;
constexpr std::uint8_t DATA_MSB = 2;
constexpr std::uint16_t PN_XNUM = 0xFFFF;
constexpr std::uint16_t SHN_XINDEX = 0xFFFF;
constexpr std::uint32_t SHT_SYMTAB = 2;
constexpr std::uint32_t SHT_STRTAB = 3;
constexpr std::uint32_t SHT_DYNSYM = 11;

// Reads fixed-size fields in the file's byte order; callers check bounds.
class Fields {
 public:
  Fields(std::span<const std::uint8_t> bytes, bool little) : bytes_(bytes), little_(little) {}

  std::uint16_t u16(std::uint64_t at) const {
    auto a = bytes_[at], b = bytes_[at + 1];
    return static_cast<std::uint16_t>(little_ ? (b << 8 | a) : (a << 8 | b));
  }
  std::uint32_t u32(std::uint64_t at) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint32_t byte = bytes_[at + (little_ ? 3 - i : i)];
      v = v << 8 | byte;
    }
    return v;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool little_;
};

std::unexpected<ParseFault> fault(std::string what) {
  return std::unexpected(ParseFault{ParseFault::Kind::Malformed, std::move(what)});
}

SectionHeader read_section(const Fields& f, std::uint64_t at) {
  SectionHeader s;
  s.name = f.u32(at + 0);
  s.type = f.u32(at + 4);
  s.flags = f.u32(at + 8);
  s.addr = f.u32(at + 12);
  s.offset = f.u32(at + 16);
  s.size = f.u32(at + 20);
  s.link = f.u32(at + 24);
  s.info = f.u32(at + 28);
  s.entsize = f.u32(at + 36);
  return s;
}

ProgramHeader read_program_header(const Fields& f, std::uint64_t at) {
  ProgramHeader p;
  p.type = f.u32(at + 0);
  p.offset = f.u32(at + 4);
  p.vaddr = f.u32(at + 8);
  p.filesz = f.u32(at + 16);
  p.memsz = f.u32(at + 20);
  p.flags = f.u32(at + 24);
  return p;
}

bool inside(std::uint64_t offset, std::uint64_t size, std::size_t file_size) {
  return offset + size <= file_size;
}

// The identification bytes: magic, class, data encoding and version.
std::expected<bool, ParseFault> check_ident(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < HEADER_SIZE)
    return fault(fmt::format("the file is {} bytes long, shorter than an ELF header ({} bytes)",
                             bytes.size(), HEADER_SIZE));
  if (bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
    return fault("no ELF magic number at the start of the file");
  const std::uint8_t cls = bytes[4], data = bytes[5], version = bytes[6];
  if (cls != CLASS_32 && cls != CLASS_64) return fault(fmt::format("unknown ELF class {}", cls));
  if (data != DATA_LSB && data != DATA_MSB) return fault(fmt::format("unknown data encoding {}", data));
  if (version != 1) return fault(fmt::format("unknown ELF version {}", version));
  if (cls == CLASS_64) return std::unexpected(ParseFault{ParseFault::Kind::Class64, "64-bit file", data == DATA_LSB});
  return data == DATA_LSB;
}

}  // namespace

std::optional<std::string_view> ElfFile::section_name(const SectionHeader& section) const {
  if (!has_names_ || section.name >= names_.size()) return std::nullopt;
  auto rest = names_.subspan(section.name);
  auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  if (nul == rest.end()) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(rest.data()), static_cast<std::size_t>(nul - rest.begin()));
}

std::expected<ElfFile, ParseFault> parse_elf(std::span<const std::uint8_t> bytes) {
  auto little = check_ident(bytes);
  if (!little) return std::unexpected(little.error());
  const Fields f(bytes, *little);
  const std::size_t size = bytes.size();

  ElfFile file;
  file.little_endian = *little;
  file.type = f.u16(16);
  file.machine = f.u16(18);
  if (auto version = f.u32(20); version != 1) return fault(fmt::format("unknown ELF version {}", version));
  file.entry = f.u32(24);
  const std::uint64_t phoff = f.u32(28);
  const std::uint64_t shoff = f.u32(32);
  const std::uint16_t phentsize = f.u16(42);
  std::uint64_t phnum = f.u16(44);
  const std::uint16_t shentsize = f.u16(46);
  std::uint64_t shnum = f.u16(48);
  std::uint64_t shstrndx = f.u16(50);

  // Section headers first: section 0 may hold the real counts.
  if (shoff == 0) {
    if (shnum != 0) return fault(fmt::format("{} section headers declared without a table offset", shnum));
    if (phnum == PN_XNUM) return fault("extended program header count without a section header table");
    if (shstrndx == SHN_XINDEX) return fault("extended section name table index without a section header table");
  } else {
    if (shentsize != SHDR_SIZE)
      return fault(fmt::format("section header entries are {} bytes, expected {}", shentsize, SHDR_SIZE));
    if (!inside(shoff, SHDR_SIZE, size))
      return fault(fmt::format("the section header table at offset {} runs past the end of the file", shoff));
    const SectionHeader first = read_section(f, shoff);
    if (shnum == 0) shnum = first.size;
    if (phnum == PN_XNUM) phnum = first.info;
    if (shstrndx == SHN_XINDEX) shstrndx = first.link;
    if (!inside(shoff, shnum * SHDR_SIZE, size))
      return fault(fmt::format("the section header table ({} entries at offset {}) runs past the end of the file",
                               shnum, shoff));
  }

  if (phnum != 0) {
    if (phoff == 0) return fault(fmt::format("{} program headers declared without a table offset", phnum));
    if (phentsize != PHDR_SIZE)
      return fault(fmt::format("program header entries are {} bytes, expected {}", phentsize, PHDR_SIZE));
    if (!inside(phoff, phnum * PHDR_SIZE, size))
      return fault(fmt::format("the program header table ({} entries at offset {}) runs past the end of the file",
                               phnum, phoff));
  }
  file.program_headers.reserve(phnum);
  for (std::uint64_t i = 0; i < phnum; ++i) file.program_headers.push_back(read_program_header(f, phoff + i * PHDR_SIZE));
  file.section_headers.reserve(shnum);
  for (std::uint64_t i = 0; i < shnum; ++i) file.section_headers.push_back(read_section(f, shoff + i * SHDR_SIZE));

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
    if (s.type != SHT_SYMTAB && s.type != SHT_DYNSYM) continue;
    if (s.entsize != SYM_SIZE)
      return fault(fmt::format("the symbol table (section {}) has {}-byte entries, expected {}", i, s.entsize, SYM_SIZE));
    if (s.size % SYM_SIZE != 0)
      return fault(fmt::format("the symbol table (section {}) is {} bytes, not a whole number of entries", i, s.size));
    if (!inside(s.offset, s.size, size))
      return fault(fmt::format("the symbol table (section {}) runs past the end of the file", i));
    if (s.link >= shnum)
      return fault(fmt::format("the symbol table (section {}) names string table {}, out of range ({} sections)",
                               i, s.link, shnum));
  }
  return file;
}

}  // namespace osprey::elf
