#pragma once

// Finding a Ghidra install with the Emotion Engine extension and a JDK it
// accepts. Listing and reading failures never surface: they only make a
// folder, entry or file count as absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "osprey/core/error.hpp"

namespace osprey::pipeline {

/// The Ghidra extension the function export needs.
inline constexpr std::string_view GHIDRA_EXTENSION = "ghidra-emotionengine-reloaded";

/// OSPREY_GHIDRA_DIR when it is an install, else the highest-version
/// ghidra_<version>* install under C:\tools or Program Files whose JDK is
/// recent enough.
Result<std::filesystem::path> find_ghidra();

/// Whether the folder holds support/analyzeHeadless.bat and the extension folder.
bool is_ghidra_install(const std::filesystem::path& folder);

/// The major versions of the JDKs found (JAVA_HOME, then the vendor folders
/// under Program Files), unsorted, duplicates kept.
std::vector<std::uint32_t> find_jdk_versions();

/// The major version named by the JDK's `release` file (1.8 counts as 8).
std::optional<std::uint32_t> jdk_release_version(const std::filesystem::path& jdk);

}  // namespace osprey::pipeline
