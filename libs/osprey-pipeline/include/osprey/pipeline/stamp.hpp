#pragma once

#include <filesystem>
#include <string_view>

#include "osprey/core/error.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/owned_folder.hpp"

namespace osprey::pipeline {

/// The stamp file's name inside a stage's output folder.
inline constexpr std::string_view STAMP_FILE = ".osprey-stamp";

// A stage's folder and its stamp lie below `owner`'s root (step_owner): no
// link there is followed.

/// Whether the folder's stamp holds exactly `expected`, byte for byte. A
/// missing or unreadable stamp does not match, nor does a link.
bool stamp_matches(const platform::OwnedFolder& owner, const std::filesystem::path& folder,
                   std::string_view expected);
/// Removes the stamp (a link there itself); one that is missing already is success.
platform::OsResult<void> clear_stamp(const platform::OwnedFolder& owner, const std::filesystem::path& folder);
/// Writes `text` as the stamp's whole content ("writing {}" on failure); a
/// link or special file in its place is replaced.
Status write_stamp(const platform::OwnedFolder& owner, const std::filesystem::path& folder, std::string_view text);

}  // namespace osprey::pipeline
