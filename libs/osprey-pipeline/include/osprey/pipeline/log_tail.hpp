#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace osprey::pipeline {

/// The last `count` lines of a text file joined by line feeds, without a
/// final one. A carriage return before a line feed is dropped, and a line
/// over MAX_LINE_BYTES keeps its head and the cut mark (the dropped rest is
/// not read as text). A file that cannot be read or is not valid UTF-8 gives
/// the empty text. The file is read in pieces: only the kept lines are held.
std::string log_tail(const std::filesystem::path& file, std::size_t count);

}  // namespace osprey::pipeline
