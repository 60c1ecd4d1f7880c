#include "osprey/testing/special_files.hpp"

namespace osprey::testing {

// Named pipes live in their own namespace on Windows, never in a folder.
bool make_fifo(const std::filesystem::path&) { return false; }

}  // namespace osprey::testing
