#pragma once

#include <filesystem>
#include <string>

#include "osprey/core/error.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey {

/// The whole content of a file, as bytes.
platform::OsResult<std::string> read_file_bytes(const std::filesystem::path& path);
/// The whole content of a file, which must be valid UTF-8; a failure carries
/// the context "reading {path}".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace osprey
