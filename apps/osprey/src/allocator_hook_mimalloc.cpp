// mimalloc's operator new aborts when it finds no new handler of its own
// build; its error hook runs first and ends the process the usual way.

#include <mimalloc.h>

#include <cerrno>

#include "out_of_memory.hpp"

namespace osprey::cli::detail {
namespace {

void on_allocator_error(int err, void* /*arg*/) {
  // EOVERFLOW: a size no allocation can have. Other errors (a bad free)
  // are left to mimalloc, which reports and carries on.
  if (err == ENOMEM || err == EOVERFLOW) out_of_memory();
}

}  // namespace

void install_allocator_hook() { mi_register_error(on_allocator_error, nullptr); }

}  // namespace osprey::cli::detail
