#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::pipeline {

/// The components of a disc path that may be written below the `disc`
/// folder, split as a Windows path ('/' and '\' both separate; empty and "."
/// components after the first are dropped). None when the path is unsafe on
/// either system: a drive or device prefix, a root, "." first, ".." anywhere,
/// and names that Windows would turn into something else: a ':' (an
/// alternate data stream), a reserved device name (CON, NUL, COM1, ... with
/// or without an extension), a trailing space or dot, a control character.
std::optional<std::vector<std::string_view>> safe_disc_path(std::string_view path);

/// The path for a message, each control character shown as \xNN.
std::string printable_disc_path(std::string_view path);

}  // namespace osprey::pipeline
