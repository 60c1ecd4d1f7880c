/*
 * Polls, within a time limit, for a process id to appear in a file or for a group of processes to
 * end.
 */
#include <cstdlib>

#include "launcher_test_support.hpp"
#include "osprey/testing/eventually.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::launcher::testing {

std::uint32_t wait_for_pid_file(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  std::uint32_t id = 0;
  (void)osprey::testing::eventually(
      [&] {
        // Text without a leading number reads as 0, which counts as not written yet.
        const int read = std::atoi(osprey::testing::read_file(file).c_str());
        id = read > 0 ? static_cast<std::uint32_t>(read) : 0;
        return id != 0;
      },
      timeout);
  return id;
}

bool wait_until_gone(std::initializer_list<std::uint32_t> ids, std::chrono::milliseconds timeout) {
  return osprey::testing::eventually(
      [&] {
        for (const auto id : ids) {
          // One living process fails the round, and the next round asks about all again.
          if (process_alive(id)) return false;
        }
        return true;
      },
      timeout);
}

}  // namespace osprey::launcher::testing
