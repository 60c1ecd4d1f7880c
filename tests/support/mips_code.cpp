/*
 * Stores 32-bit words by address and turns them into a flat memory image, or into an ELF with that
 * image as its one added segment.
 */
#include "osprey/testing/mips_code.hpp"

namespace osprey::testing {

CodeImageBuilder& CodeImageBuilder::at(std::uint32_t address, std::vector<std::uint32_t> words) {
  for (std::uint32_t w : words) {
    // A later word at the same address replaces the earlier one.
    words_[address] = w;
    address += 4;
  }
  return *this;
}

CodeImageBuilder& CodeImageBuilder::function(std::uint32_t address, std::uint32_t body) {
  std::vector<std::uint32_t> words{mips::prologue()};
  words.insert(words.end(), body, mips::BODY);
  words.push_back(mips::JR_RA);
  words.push_back(mips::NOP);
  return at(address, std::move(words));
}

std::vector<std::uint8_t> CodeImageBuilder::image() const {
  std::vector<std::uint8_t> bytes(end_ - base_, 0);
  for (const auto& [address, w] : words_) {
    // With an 8-byte image, offset 4 fits and offset 8 is skipped.
    if (address < base_ || address - base_ + 4 > bytes.size()) continue;
    put_u32(bytes, address - base_, w);
  }
  return bytes;
}

std::vector<std::uint8_t> CodeImageBuilder::elf() const {
  return ElfBuilder().entry(base_).load(base_, image()).build();
}

}  // namespace osprey::testing
