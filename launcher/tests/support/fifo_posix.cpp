/*
 * Makes a FIFO that only its owner may read and write.
 */
#include <sys/stat.h>

#include "launcher_test_support.hpp"

namespace osprey::launcher::testing {

bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace osprey::launcher::testing
