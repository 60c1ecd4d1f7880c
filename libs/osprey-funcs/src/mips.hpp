#pragma once

#include <array>
#include <cstdint>

// The few facts about R5900 instruction words that function discovery needs.
namespace osprey::funcs::mips {

/// What a primary opcode means to discovery.
enum class Op : std::uint8_t { Other, Jal, Addiu, Ori, Lui, Invalid };

inline constexpr std::array<Op, 64> OPCODES = [] {
  std::array<Op, 64> table{};
  table[0x03] = Op::Jal;
  table[0x09] = Op::Addiu;
  table[0x0D] = Op::Ori;
  table[0x0F] = Op::Lui;
  // No function body holds these: they are not instructions of the R5900
  // (0x3E and 0x3F, its quadword stores, are).
  for (unsigned op : {0x13u, 0x1Du, 0x30u, 0x32u, 0x34u, 0x35u, 0x38u, 0x3Au, 0x3Bu, 0x3Cu, 0x3Du}) {
    table[op] = Op::Invalid;
  }
  return table;
}();

constexpr unsigned opcode(std::uint32_t w) { return w >> 26; }
constexpr unsigned rs(std::uint32_t w) { return (w >> 21) & 31; }
constexpr unsigned rt(std::uint32_t w) { return (w >> 16) & 31; }
constexpr Op op(std::uint32_t w) { return OPCODES[opcode(w)]; }

constexpr bool is_invalid(std::uint32_t w) { return op(w) == Op::Invalid; }
/// lui with rs 0 (an encoding with another rs is not a lui).
constexpr bool is_lui(std::uint32_t w) { return op(w) == Op::Lui && rs(w) == 0; }

/// addiu sp, sp, -N with N from 1 to 32768: a function setting up its frame.
constexpr bool is_frame_setup(std::uint32_t w) { return (w & 0xFFFF8000u) == 0x27BD8000u; }
/// jr ra.
inline constexpr std::uint32_t JR_RA = 0x03E00008;
constexpr bool is_return(std::uint32_t w) { return w == JR_RA; }

/// The target of the JAL word `w` at `address`.
constexpr std::uint32_t jal_target(std::uint32_t address, std::uint32_t w) {
  return ((address + 4) & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
}

static_assert(OPCODES[0x3E] == Op::Other && OPCODES[0x3F] == Op::Other);

}  // namespace osprey::funcs::mips
