/*
 * Registers a new handler that ends the process, then installs the allocator's own hook.
 */
#include "out_of_memory.hpp"

#include <new>

#include "stdout.hpp"

namespace osprey::cli {

void detail::out_of_memory() { internal_failure("out of memory"); }

void install_out_of_memory_handler() {
  std::set_new_handler(detail::out_of_memory);
  detail::install_allocator_hook();
}

}  // namespace osprey::cli
