#include "osprey/testing/leftover.hpp"

#include <utility>

namespace osprey::testing {

std::optional<std::uint32_t> leave_behind(platform::Command command) {
  command.out = platform::Stdio::Inherit;
  command.err = platform::Stdio::Inherit;
  auto child = platform::Child::spawn(command);
  if (!child) return std::nullopt;
  return child->id();  // dropping the handle leaves it running
}

}  // namespace osprey::testing
