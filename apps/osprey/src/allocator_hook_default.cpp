// The default allocator fails a `new` through the C++ new handler alone.

#include "out_of_memory.hpp"

namespace osprey::cli::detail {

void install_allocator_hook() {}

}  // namespace osprey::cli::detail
