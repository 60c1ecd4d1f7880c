#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "osprey/core/error.hpp"
#include "osprey/core/log.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::cli {

/// The generic filter variable, read when OSPREY_LOG is not usable.
inline constexpr std::string_view GENERIC_FILTER_VAR = "LOG_FILTER";

/// The filter text: OSPREY_LOG when set and valid Unicode, else the generic
/// variable when set and valid Unicode, else none. Parsing comes later, so an
/// OSPREY_LOG that does not parse still wins over the generic variable.
std::optional<std::string> choose_filter_text(const std::optional<platform::OsString>& osprey_log,
                                              const std::optional<platform::OsString>& generic);

/// The filter for the chosen text: "info" when there is none or it is rejected.
log::Filter filter_from_text(const std::optional<std::string>& text);

/// Colour is on unless NO_COLOR holds a non-empty value.
bool colour_wanted(const std::optional<platform::OsString>& no_color);

/// Opens OSPREY_LOG_FILE's path for the log: absolute, outside the source
/// tree, created or emptied, never a link, a FIFO or a device. The error's
/// message is the reason alone.
Result<platform::WriteFile> open_log_file(const std::filesystem::path& path);

/// Installs the process-wide logger from OSPREY_LOG, LOG_FILTER,
/// OSPREY_LOG_FILE and NO_COLOR. A log file that cannot be used is reported
/// on standard error and standard error is used instead.
void init_logging();

}  // namespace osprey::cli
