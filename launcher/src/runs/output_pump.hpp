#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "osprey/core/line_assembler.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "runs/line_channel.hpp"

namespace osprey::launcher {

/// The longest line a run passes on whole: 16384 bytes, its line feed
/// counted among them; a longer one keeps 16384 bytes and ends in " [truncated]".
inline constexpr LineCap RUN_LINE_CAP{16384, true};

/// How a run reads one of the child's streams: each line, decoded as UTF-8
/// with replacements and without its line end and terminal escapes, goes to
/// the channel under `source` ("stdout" or "stderr"); a read error sends
/// "Reading process output: {}"; at the end the channel is told that this
/// sender is done. A send waits while the channel is full and gives up once
/// the supervisor is gone.
osprey::pipeline::StreamReading pump_output(std::string source, std::shared_ptr<LineChannel> channel);

/// The text without terminal colour and cursor sequences (ESC '[' up to a letter).
std::string strip_ansi(std::string_view text);

}  // namespace osprey::launcher
