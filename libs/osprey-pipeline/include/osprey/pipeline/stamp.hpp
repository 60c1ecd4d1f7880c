#pragma once

#include <filesystem>
#include <string_view>

#include "osprey/core/error.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::pipeline {

/// The stamp file's name inside a stage's output folder.
inline constexpr std::string_view STAMP_FILE = ".osprey-stamp";

/// Whether the folder's stamp holds exactly `expected`, byte for byte. A
/// missing or unreadable stamp does not match.
bool stamp_matches(const std::filesystem::path& folder, std::string_view expected);
/// Removes the stamp; one that is missing already is success.
platform::OsResult<void> clear_stamp(const std::filesystem::path& folder);
/// Writes `text` as the stamp's whole content ("writing {}" on failure).
Status write_stamp(const std::filesystem::path& folder, std::string_view text);

}  // namespace osprey::pipeline
