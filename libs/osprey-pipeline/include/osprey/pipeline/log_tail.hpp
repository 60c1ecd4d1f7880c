#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace osprey::pipeline {

/// The last `count` lines of a text file joined by line feeds, without a
/// final one. A carriage return before a line feed is dropped. A file that
/// cannot be read or is not valid UTF-8 gives the empty text.
std::string log_tail(const std::filesystem::path& file, std::size_t count);

}  // namespace osprey::pipeline
