#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "osprey/core/error.hpp"

namespace osprey::elf {

/// One loadable segment (a PT_LOAD header with a non-zero memory size).
struct ElfSegment {
  std::uint32_t vaddr = 0;
  std::uint32_t offset = 0;
  std::uint32_t filesz = 0;
  std::uint32_t memsz = 0;
  std::uint32_t flags = 0;  ///< bit 0: executable
};

/// One allocated section of non-zero size.
struct ElfSection {
  std::string name;
  std::uint32_t addr = 0;
  std::uint32_t size = 0;
  bool executable = false;  ///< SHF_EXECINSTR
  bool nobits = false;      ///< SHT_NOBITS
};

/// The PS2's main memory: the largest span a boot executable may load into.
inline constexpr std::uint32_t PS2_RAM_SIZE = 0x2000000;

/// A parsed PS2 Emotion Engine boot executable.
struct BootElf {
  std::vector<ElfSegment> segments;  ///< sorted by vaddr
  std::vector<ElfSection> sections;  ///< sorted by addr
  std::string sha1;                  ///< of the whole file, 40 lower-case hex digits
  std::vector<std::uint8_t> image;   ///< flat memory image from `base`
  std::uint32_t entry = 0;
  std::uint32_t base = 0;
};

/// Why a file is not a usable boot executable.
struct ElfError {
  struct Parse {
    std::string what;
  };
  struct NotEe {
    std::string what;
  };
  struct BadSegment {
    std::uint32_t vaddr;
    std::string what;
  };
  std::variant<Parse, NotEe, BadSegment> detail;

  std::string message() const;
  Error to_error() const { return Error(message()); }
};

/// Reads a boot executable from its bytes; keeps no reference to them.
std::expected<BootElf, ElfError> read_boot_elf(std::span<const std::uint8_t> bytes);

}  // namespace osprey::elf
