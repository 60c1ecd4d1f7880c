/*
 * Polls a condition on the calling thread until a steady-clock deadline, which changes to the
 * system's wall clock do not move.
 */
#include "osprey/testing/eventually.hpp"

#include <thread>

namespace osprey::testing {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(poll);
  }
  return done();
}

}  // namespace osprey::testing
