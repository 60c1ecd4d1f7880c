#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The progress line that `osprey prepare` prints on standard output and the
// launcher reads back: "PROGRESS {done}/{total} {step}: {detail}". The
// pipeline writes it, the launcher parses it; both take its form from here.
namespace osprey {

/// The step ids, in the order `prepare` runs them.
inline constexpr std::string_view STEP_EXTRACT = "extract";
inline constexpr std::string_view STEP_GHIDRA = "ghidra";
inline constexpr std::string_view STEP_MAP = "map";
inline constexpr std::string_view STEP_RECOMPILE = "recompile";
inline constexpr std::string_view STEP_STAGE = "stage";
inline constexpr std::string_view STEP_BUILD = "build";
inline constexpr std::array<std::string_view, 6> STEP_IDS = {STEP_EXTRACT,   STEP_GHIDRA, STEP_MAP,
                                                             STEP_RECOMPILE, STEP_STAGE,  STEP_BUILD};
inline constexpr std::size_t STEP_COUNT = STEP_IDS.size();

/// What starts a progress line, and nothing else on standard output.
inline constexpr std::string_view PROGRESS_PREFIX = "PROGRESS ";

struct ProgressLine {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string step;
  std::string detail;
  bool operator==(const ProgressLine&) const = default;
};

/// The line as printed, line feed included. The values are written as they
/// are: the writer's rules (total at least 1, one line) are its own.
std::string format_progress_line(std::string_view step, std::uint64_t done, std::uint64_t total,
                                 std::string_view detail);

/// Reads one line (without its line feed). A progress line starts with the
/// prefix at the very start, then a counter of two unsigned 64-bit decimal
/// numbers (each an optional '+' and digits) joined by '/', a blank and the
/// tail, split at its first ": " into step and detail; a tail without ": "
/// is the step, less the colons at its end, with an empty detail. Anything
/// else is an ordinary line: none.
std::optional<ProgressLine> parse_progress_line(std::string_view line);

}  // namespace osprey
