#pragma once

#include <span>
#include <string>
#include <string_view>

#include "osprey/core/error.hpp"

namespace osprey::pipeline {

/// One textual change to a file of the PS2Recomp runtime sources.
struct SourcePatch {
  /// The target file relative to the PS2Recomp checkout, "/" separated and
  /// beginning with "ps2xRuntime/" or "ps2xIOP/" (the form of a patch key).
  std::string_view path;
  /// The anchor: an exact piece of the file's text, with LF line ends.
  std::string_view find;
  /// The text that takes the anchor's place.
  std::string_view replace;
};

/// The patch table, in the order it is applied. Read-only data with static
/// lifetime, safe to read from any number of threads.
extern const std::span<const SourcePatch> SOURCE_PATCHES;

/// Whether at least one entry of the table targets `key` (byte for byte).
bool has_source_patches(std::string_view key);

/// Applies, in table order, every entry of `table` whose path equals `key`
/// to `text` (UTF-8 with LF line ends). Each anchor must occur exactly once
/// in the text as patched so far; otherwise nothing is returned but the
/// mismatch error naming the path, the count and the anchor's first line.
Result<std::string> apply_source_patches(std::span<const SourcePatch> table, std::string_view key,
                                         std::string_view text);
/// The same with SOURCE_PATCHES.
Result<std::string> apply_source_patches(std::string_view key, std::string_view text);

/// Non-overlapping occurrences of `needle` in `haystack`, scanning from the
/// start and resuming after each match. An empty needle occurs nowhere.
std::size_t count_occurrences(std::string_view haystack, std::string_view needle);

/// The first line of an anchor as the mismatch message quotes it: up to the
/// first LF, one CR before it removed; the whole text when it has no LF.
std::string_view anchor_first_line(std::string_view find);

/// When the patched runtime reads a variable.
enum class EnvRead {
  /// At the first use; the value is kept for the process.
  Once,
  /// On every frame.
  EveryFrame,
};

/// One environment variable that the patched runtime reads.
struct RuntimeVariable {
  std::string_view name;
  EnvRead read;
  /// How the value is read, and its default.
  std::string_view value;
  std::string_view effect;
  /// The entries of the table whose code reads the variable.
  std::span<const int> entries;
};

/// Every variable that the game built from the patched sources reads.
extern const std::span<const RuntimeVariable> RUNTIME_ENVIRONMENT;

}  // namespace osprey::pipeline
