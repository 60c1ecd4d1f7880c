#pragma once

#include <string>
#include <string_view>

#include "osprey/platform/process.hpp"
#include "runs/line_channel.hpp"

namespace osprey::launcher {

/// A reader thread's body: reads the pipe to its end and sends each line,
/// at most 16384 bytes of it (a longer one ends in " [truncated]"), decoded
/// as UTF-8 with replacements, without its line end and terminal escapes.
/// A read error sends "Reading process output: {}" and ends. Closes the
/// pipe and tells the channel it is done.
void pump_output(osprey::platform::PipeReader pipe, std::string source, LineChannel& channel);

/// The text without terminal colour and cursor sequences (ESC '[' up to a letter).
std::string strip_ansi(std::string_view text);

}  // namespace osprey::launcher
