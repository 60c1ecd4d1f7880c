#pragma once

#include "runs/line_channel.hpp"
#include "runs/run_records.hpp"

namespace osprey::launcher {

/// The line as the page's log shows it: its source and text unchanged, the
/// category from the source and the run's kind, the level from the text
/// (a structured log line's level word, a compiler's or linker's
/// diagnostic, a failure of the console program or of the reader).
LogLine classify_line(const OutputLine& line, Kind kind);

}  // namespace osprey::launcher
