#pragma once

// Finding Visual Studio through its installer's query tool, vswhere.exe.

#include <filesystem>

#include "osprey/core/error.hpp"

namespace osprey::pipeline {

/// <ProgramFiles(x86)>\Microsoft Visual Studio\Installer\vswhere.exe, when it is a file.
Result<std::filesystem::path> find_vswhere();

/// The newest installation with the x86/x64 C++ tools, as vswhere.exe names it.
/// Runs the tool on every call.
Result<std::filesystem::path> find_visual_studio();

}  // namespace osprey::pipeline
