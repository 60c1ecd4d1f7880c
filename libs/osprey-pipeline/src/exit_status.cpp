/*
 * Puts an exit code into words, as hex when its top bit is set: -1 gives 0xffffffff, 1 gives 1.
 */
#include "osprey/pipeline/exit_status.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace osprey::pipeline {

std::string exit_status_text(int code) {
  const auto bits = static_cast<std::uint32_t>(code);
  if (bits & 0x80000000u) return fmt::format("exit code: {:#x}", bits);
  return fmt::format("exit code: {}", code);
}

}  // namespace osprey::pipeline
