#include "launcher_test_support.hpp"

namespace osprey::launcher::testing {

// Named pipes live in their own namespace on Windows, never in a folder.
bool make_fifo(const std::filesystem::path&) { return false; }

}  // namespace osprey::launcher::testing
