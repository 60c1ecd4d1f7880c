#pragma once

namespace osprey::cli {

/// Makes a failed allocation anywhere in the process end it as an internal
/// error (exit 101, "osprey: internal error: out of memory") instead of an
/// abort: both the C++ runtime's new handler and the allocator's own error
/// hook, which on a failed `new` would abort before any handler ran.
void install_out_of_memory_handler();

namespace detail {
/// The allocator's part, chosen by the build (mimalloc or the default one).
void install_allocator_hook();
/// Reports the failure and ends the process; allocates nothing.
[[noreturn]] void out_of_memory();
}  // namespace detail

}  // namespace osprey::cli
