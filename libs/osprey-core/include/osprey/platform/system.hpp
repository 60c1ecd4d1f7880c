#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace osprey::platform {

/// Number of logical processors, when it can be read.
std::optional<unsigned> processor_count();
/// Size of physical memory in bytes, when it can be read.
std::optional<std::uint64_t> physical_memory();

/// Writes `text` to standard output and flushes it while holding the
/// stream's lock, so that lines written from several threads never mix.
/// Returns false when the write or the flush failed.
bool write_stdout_locked(std::string_view text);

/// Process-wide start-up of the console program: on POSIX, SIGPIPE is ignored
/// so that a failed write is seen as an error; on Windows the standard streams
/// are put in binary mode and the console into UTF-8 output, the console's
/// own code page being given back when the process exits normally.
void init_console_process();

/// Gives the console the output code page it had before
/// init_console_process; for endings that skip the exit handlers.
void restore_console();

/// Whether ANSI colour codes written to standard error will be shown as
/// colour or passed on as bytes: on Windows, when standard error is a
/// console, its virtual-terminal processing is turned on, and false means
/// that the console refused it (an older one), so colour must stay off.
bool prepare_stderr_colour();

}  // namespace osprey::platform
