#include "osprey/testing/stand_in.hpp"

namespace osprey::testing {

std::filesystem::path stand_in_program() { return std::filesystem::path(OSPREY_STAND_IN); }

}  // namespace osprey::testing
