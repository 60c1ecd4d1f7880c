#pragma once

#include <cstdint>
#include <optional>

namespace osprey::platform {

/// Number of logical processors, when it can be read.
std::optional<unsigned> processor_count();
/// Size of physical memory in bytes, when it can be read.
std::optional<std::uint64_t> physical_memory();

/// Process-wide start-up of the console program: on POSIX, SIGPIPE is ignored
/// so that a failed write is seen as an error; on Windows the standard streams
/// are put in binary mode and the console into UTF-8.
void init_console_process();

}  // namespace osprey::platform
