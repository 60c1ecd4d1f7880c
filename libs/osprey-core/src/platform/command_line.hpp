#pragma once

// Pure string logic for Windows command lines, shared by both builds so that
// it is tested everywhere.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::platform::detail {

/// Whether the program is a batch file (.bat or .cmd, ASCII case ignored).
bool is_batch_file(const std::filesystem::path& program);

/// Quotes an argument for a batch file run through `cmd.exe /c`: besides the
/// C runtime rules, cmd.exe's own special characters are kept inside quotes
/// and `%` cannot start a variable. None when the argument holds a line break
/// or NUL, which cmd.exe cannot take.
std::optional<std::string> quote_batch_arg(std::string_view arg);

/// The command line for an ordinary program: the program in quotes, the
/// quoted arguments, then `raw_args` verbatim. None when a text holds NUL or
/// the program a double quote.
std::optional<std::string> program_command_line(std::string_view program,
                                                const std::vector<std::string>& args,
                                                const std::optional<std::string>& raw_args);

/// The command line that runs a batch file: `cmd /d /s /c ""script" args"`,
/// with `raw_args` appended verbatim inside the outer quotes. None when an
/// argument cannot be passed safely (see quote_batch_arg).
std::optional<std::string> batch_command_line(std::string_view cmd_exe, std::string_view script,
                                              const std::vector<std::string>& args,
                                              const std::optional<std::string>& raw_args);

}  // namespace osprey::platform::detail
