#pragma once

#include <optional>
#include <span>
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

/// Whether a path, as safe_disc_path splits it, would stand where extraction
/// keeps its own files: the sector list or the stamp at the disc folder's
/// root (as a file or a folder), or a name ending in the ".part" suffix of a
/// file being copied (names compared as Windows compares them).
bool is_extraction_name(std::span<const std::string_view> components);

/// The name as Windows compares file names: every letter of the Latin,
/// Greek, Cyrillic and Armenian scripts (fullwidth Latin included) in its
/// upper-case form, everything else as it stands. Bytes that are not UTF-8
/// stay as they are.
std::string fold_name_case(std::string_view name);

/// Two disc paths that would name one file or folder on Windows.
struct NameCollision {
  std::string first;
  std::string second;
};

/// The first two of the paths (each as safe_disc_path splits it, in walk
/// order) that Windows could not keep apart: a name that differs from
/// another in its folder only in letter case (or, versions being dropped,
/// not at all), and a file named as a folder. Folders spelled alike are one
/// folder and do not collide.
std::optional<NameCollision> find_name_collision(std::span<const std::vector<std::string_view>> paths);

}  // namespace osprey::pipeline
