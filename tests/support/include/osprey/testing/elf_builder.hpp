#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace osprey::testing {

/// ELF constants the tests use.
inline constexpr std::uint16_t EM_MIPS = 8;
inline constexpr std::uint16_t EM_X86_64 = 62;
inline constexpr std::uint16_t ET_REL = 1;
inline constexpr std::uint16_t ET_EXEC = 2;
inline constexpr std::uint16_t ET_DYN = 3;
inline constexpr std::uint32_t PT_NULL = 0;
inline constexpr std::uint32_t PT_LOAD = 1;
inline constexpr std::uint32_t PT_NOTE = 4;
inline constexpr std::uint32_t PF_X = 1;
inline constexpr std::uint32_t PF_W = 2;
inline constexpr std::uint32_t PF_R = 4;
inline constexpr std::uint32_t SHT_NULL = 0;
inline constexpr std::uint32_t SHT_PROGBITS = 1;
inline constexpr std::uint32_t SHT_SYMTAB = 2;
inline constexpr std::uint32_t SHT_STRTAB = 3;
inline constexpr std::uint32_t SHT_NOBITS = 8;
inline constexpr std::uint32_t SHF_WRITE = 1;
inline constexpr std::uint32_t SHF_ALLOC = 2;
inline constexpr std::uint32_t SHF_EXECINSTR = 4;
inline constexpr std::uint8_t STT_OBJECT = 1;
inline constexpr std::uint8_t STT_FUNC = 2;
inline constexpr std::uint8_t STB_GLOBAL = 1;

/// Sizes of the ELF32 tables.
inline constexpr std::size_t ELF32_HEADER_SIZE = 52;
inline constexpr std::size_t ELF32_PHDR_SIZE = 32;
inline constexpr std::size_t ELF32_SHDR_SIZE = 40;
inline constexpr std::size_t ELF32_SYM_SIZE = 16;

/// One program header. The builder places `bytes` in the file and, unless
/// overridden, writes their offset and size into the header.
struct ElfSegmentSpec {
  std::uint32_t type = PT_LOAD;
  std::uint32_t vaddr = 0;
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint32_t> memsz;   ///< default: bytes.size()
  std::uint32_t flags = PF_R | PF_X;
  std::optional<std::uint32_t> offset;  ///< written instead of the real offset
  std::optional<std::uint32_t> filesz;  ///< written instead of bytes.size()
};

/// One section header after the null section. A section without bytes whose
/// address lies inside a segment points at that segment's file bytes.
struct ElfSectionSpec {
  std::string name;
  std::uint32_t type = SHT_PROGBITS;
  std::uint32_t flags = SHF_ALLOC;
  std::uint32_t addr = 0;
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint32_t> size;         ///< default: bytes.size()
  std::optional<std::uint32_t> name_offset;  ///< written instead of the real one
  std::optional<std::uint32_t> offset;       ///< written instead of the real one
  std::uint32_t link = 0;
  std::uint32_t info = 0;
  std::uint32_t entsize = 0;
};

/// One symbol of the .symtab section.
struct ElfSymbolSpec {
  std::string name;
  std::uint32_t value = 0;
  std::uint32_t size = 0;
  std::uint8_t type = STT_FUNC;
  std::uint8_t bind = STB_GLOBAL;
  std::uint16_t shndx = 1;  ///< index of the section it belongs to
};

/// Where the builder put the tables, for tests that corrupt a file.
struct ElfLayout {
  std::uint32_t phoff = 0;
  std::uint32_t shoff = 0;
  std::uint32_t shstrndx = 0;  ///< 0 when there is no .shstrtab
  std::vector<std::uint32_t> segment_offsets;
};

/// The built file and its layout.
struct ElfFileBytes {
  std::vector<std::uint8_t> bytes;
  ElfLayout layout;
};

/// Builds ELF32 files in either byte order. Section 0 is the null section;
/// the sections given follow in order, then .symtab/.strtab (when symbols
/// were added) and .shstrtab (unless switched off).
class ElfBuilder {
 public:
  ElfBuilder& big_endian(bool on = true);
  ElfBuilder& machine(std::uint16_t value);
  ElfBuilder& type(std::uint16_t value);
  ElfBuilder& entry(std::uint32_t value);
  ElfBuilder& segment(ElfSegmentSpec spec);
  /// A PT_LOAD segment with these file bytes and memory size (default: their size).
  ElfBuilder& load(std::uint32_t vaddr, std::vector<std::uint8_t> bytes,
                   std::optional<std::uint32_t> memsz = std::nullopt, std::uint32_t flags = PF_R | PF_X);
  ElfBuilder& section(ElfSectionSpec spec);
  ElfBuilder& symbol(ElfSymbolSpec spec);
  /// Leaves out the section-name string table (e_shstrndx 0).
  ElfBuilder& without_shstrtab();
  /// Writes the counts the extended way: e_shnum 0, e_phnum 0xFFFF and
  /// e_shstrndx 0xFFFF, with the real values in section 0.
  ElfBuilder& extended_counts();

  ElfFileBytes build_with_layout() const;
  std::vector<std::uint8_t> build() const { return build_with_layout().bytes; }

 private:
  bool big_endian_ = false;
  std::uint16_t machine_ = EM_MIPS;
  std::uint16_t type_ = ET_EXEC;
  std::uint32_t entry_ = 0;
  bool shstrtab_ = true;
  bool extended_ = false;
  std::vector<ElfSegmentSpec> segments_;
  std::vector<ElfSectionSpec> sections_;
  std::vector<ElfSymbolSpec> symbols_;
};

/// Overwrites a 16- or 32-bit field of a built file in the given byte order.
void put_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value, bool big_endian = false);
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value, bool big_endian = false);

/// `count` bytes of a simple repeating pattern starting at `seed`.
std::vector<std::uint8_t> filler_bytes(std::size_t count, std::uint8_t seed = 1);

/// A small valid PS2 boot executable: one code segment at 0x100000 with
/// .text, a .bss segment and section, and entry 0x100008.
std::vector<std::uint8_t> minimal_ps2_elf();

}  // namespace osprey::testing
