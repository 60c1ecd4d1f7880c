/*
 * Starts children that may outlive this process, and ends leftovers by the ids read from a file at
 * destruction.
 */
#include "osprey/testing/leftover.hpp"

#include <fstream>
#include <utility>

namespace osprey::testing {

std::optional<std::uint32_t> leave_behind(platform::Command command) {
  command.out = platform::Stdio::Inherit;
  command.err = platform::Stdio::Inherit;
  auto child = platform::Child::spawn(command);
  if (!child) return std::nullopt;
  return child->id();  // dropping the handle leaves it running
}

std::vector<std::uint32_t> LeftoverEnder::ids() const {
  std::ifstream in(pid_file_);
  std::vector<std::uint32_t> ids;
  // Stops at the first text that is no number; a missing file gives no ids.
  for (std::uint32_t id = 0; in >> id;) ids.push_back(id);
  return ids;
}

LeftoverEnder::~LeftoverEnder() {
  for (const std::uint32_t id : ids()) end_process(id);
}

}  // namespace osprey::testing
