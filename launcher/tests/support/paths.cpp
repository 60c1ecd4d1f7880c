/*
 * Turns the program locations that the build passes in as macros into file system paths, reading
 * them as UTF-8.
 */
#include "launcher_test_support.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::launcher::testing {

std::filesystem::path run_stand_in() { return osprey::platform::path_from_utf8(OSPREY_LAUNCHER_STAND_IN); }
std::filesystem::path osprey_program() { return osprey::platform::path_from_utf8(OSPREY_EXE_FOR_TESTS); }

}  // namespace osprey::launcher::testing
