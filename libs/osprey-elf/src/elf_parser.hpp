#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::elf {

/// A program header as the file gives it.
struct ProgramHeader {
  std::uint32_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t vaddr = 0;
  std::uint32_t filesz = 0;
  std::uint32_t memsz = 0;
  std::uint32_t flags = 0;
};

/// A section header as the file gives it.
struct SectionHeader {
  std::uint32_t name = 0;  ///< offset in the section-name string table
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  std::uint32_t addr = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t link = 0;
  std::uint32_t info = 0;
  std::uint32_t entsize = 0;
};

/// Why a file could not be parsed.
struct ParseFault {
  enum class Kind {
    Malformed,  ///< `what` describes the first fault
    Class64,    ///< a well-formed identification of a 64-bit file
  };
  Kind kind = Kind::Malformed;
  std::string what;
  bool little_endian = true;  ///< for Class64: the file's data encoding
};

/// A checked ELF32 file. Views the caller's bytes, which must outlive it.
class ElfFile {
 public:
  bool little_endian = true;
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
  std::uint32_t entry = 0;
  std::vector<ProgramHeader> program_headers;  ///< in table order
  std::vector<SectionHeader> section_headers;  ///< in table order, section 0 included

  /// The name of a section from the section-name string table; none when
  /// there is no table, the offset lies outside it or no NUL ends the name.
  std::optional<std::string_view> section_name(const SectionHeader& section) const;

 private:
  friend std::expected<ElfFile, ParseFault> parse_elf(std::span<const std::uint8_t> bytes);
  std::span<const std::uint8_t> names_;  ///< the section-name string table's bytes
  bool has_names_ = false;
};

/// Parses a 32-bit ELF file of either byte order held in memory, checking its
/// header and tables; the fault names the first problem found.
std::expected<ElfFile, ParseFault> parse_elf(std::span<const std::uint8_t> bytes);

}  // namespace osprey::elf
