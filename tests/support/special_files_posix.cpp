/*
 * Makes a FIFO that only its owner can read and write.
 */
#include "osprey/testing/special_files.hpp"

#include <sys/stat.h>

namespace osprey::testing {

bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace osprey::testing
