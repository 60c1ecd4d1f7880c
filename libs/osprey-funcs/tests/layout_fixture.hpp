#pragma once

#include <gtest/gtest.h>

#include "osprey/elf/boot_elf.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/testing/mips_code.hpp"

namespace osprey::funcs::test {

// A small layout in the shape of the game's: code, then the constructor
// table and a data range after it, one data block inside the code.
inline constexpr std::uint32_t CODE_START = 0x100000;
inline constexpr std::uint32_t CODE_END = 0x110000;
inline constexpr std::uint32_t NO_CODE_START = 0x108000;
inline constexpr std::uint32_t NO_CODE_END = 0x109000;
inline constexpr std::uint32_t CTORS_START = 0x110000;
inline constexpr std::uint32_t CTORS_END = 0x110010;
inline constexpr std::uint32_t DATA_START = 0x110010;
inline constexpr std::uint32_t DATA_END = 0x110040;
inline constexpr std::uint32_t IMAGE_END = 0x110100;

inline iso::CodeLayout small_layout() {
  return iso::CodeLayout{
      .code = {CODE_START, CODE_END},
      .ctors = {CTORS_START, CTORS_END},
      .no_code = {{NO_CODE_START, NO_CODE_END}},
      .data = {{DATA_START, DATA_END}},
  };
}

inline testing::CodeImageBuilder small_image() { return testing::CodeImageBuilder(CODE_START, IMAGE_END); }

inline elf::BootElf boot_elf_of(const testing::CodeImageBuilder& builder) {
  auto elf = elf::read_boot_elf(builder.elf());
  EXPECT_TRUE(elf) << (elf ? "" : elf.error().message());
  return elf ? std::move(*elf) : elf::BootElf{};
}

}  // namespace osprey::funcs::test
