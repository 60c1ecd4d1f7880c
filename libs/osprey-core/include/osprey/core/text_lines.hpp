#pragma once

#include <string_view>
#include <vector>

namespace osprey {

/// The lines of a text: it is cut after every line feed, and each line loses
/// its line feed and one carriage return before it. A last line without a
/// line feed counts; an empty text has no lines, a lone line feed one empty line.
std::vector<std::string_view> split_lines(std::string_view text);

/// The text without its leading and trailing white space: the Unicode
/// White_Space characters, read as UTF-8.
std::string_view trim(std::string_view text);
/// The same at the start only.
std::string_view trim_start(std::string_view text);

}  // namespace osprey
