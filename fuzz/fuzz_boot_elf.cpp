// The boot executable reader on any bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "osprey/elf/boot_elf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)osprey::elf::read_boot_elf(std::span(data, size));
  return 0;
}
