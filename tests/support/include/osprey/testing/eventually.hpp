#pragma once

#include <chrono>
#include <functional>

namespace osprey::testing {

/// Checks `done` every `poll` until it holds or `timeout` has passed; then
/// once more, so that a condition met at the deadline still counts.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                std::chrono::milliseconds poll = std::chrono::milliseconds(25));

}  // namespace osprey::testing
