#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "osprey/testing/elf_builder.hpp"

namespace osprey::testing {

/// Tiny encoders of the R5900 instructions that function discovery reads.
namespace mips {

inline constexpr std::uint32_t ZERO = 0, T0 = 8, T1 = 9, SP = 29, RA = 31;

constexpr std::uint32_t i_type(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::uint16_t imm) {
  return op << 26 | rs << 21 | rt << 16 | imm;
}
/// jal target (the target's top four bits must be those of the delay slot).
constexpr std::uint32_t jal(std::uint32_t target) { return 3u << 26 | ((target >> 2) & 0x03FFFFFF); }
constexpr std::uint32_t lui(std::uint32_t rt, std::uint16_t upper) { return i_type(0x0F, 0, rt, upper); }
constexpr std::uint32_t ori(std::uint32_t rt, std::uint32_t rs, std::uint16_t imm) { return i_type(0x0D, rs, rt, imm); }
constexpr std::uint32_t addiu(std::uint32_t rt, std::uint32_t rs, std::uint16_t imm) {
  return i_type(0x09, rs, rt, imm);
}
/// addiu sp, sp, -frame: the first instruction of a function with a frame.
constexpr std::uint32_t prologue(std::uint16_t frame = 32) {
  return addiu(SP, SP, static_cast<std::uint16_t>(-frame));
}
/// jr ra.
inline constexpr std::uint32_t JR_RA = 0x03E00008;
inline constexpr std::uint32_t NOP = 0;
/// Some harmless instruction that is none of the above (addu v0, a0, a1).
inline constexpr std::uint32_t BODY = 0x00851021;
/// A word whose primary opcode no R5900 has (0x13).
inline constexpr std::uint32_t INVALID = 0x13u << 26;

}  // namespace mips

/// Words placed at addresses, built into a PS2 executable with one segment
/// from `base` to `end`, zero-filled where nothing was placed.
class CodeImageBuilder {
 public:
  CodeImageBuilder(std::uint32_t base, std::uint32_t end) : base_(base), end_(end) {}

  /// Places words one after the other from `address`.
  CodeImageBuilder& at(std::uint32_t address, std::vector<std::uint32_t> words);
  /// A small function at `address`: prologue, `body` filler words, jr ra, nop.
  CodeImageBuilder& function(std::uint32_t address, std::uint32_t body = 2);

  std::vector<std::uint8_t> image() const;
  std::vector<std::uint8_t> elf() const;

 private:
  std::uint32_t base_;
  std::uint32_t end_;
  std::map<std::uint32_t, std::uint32_t> words_;
};

}  // namespace osprey::testing
