#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "osprey/core/error.hpp"
#include "osprey/core/progress_line.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/funcs/function_list.hpp"
#include "osprey/funcs/map_report.hpp"
#include "osprey/iso/game.hpp"

namespace osprey::funcs {

/// The step id of the map stage.
inline constexpr std::string_view MAP_STEP = STEP_MAP;
/// The map stage's two outputs, in the workspace `map` folder.
inline constexpr std::string_view FUNCTIONS_CSV = "functions.csv";
inline constexpr std::string_view FUNCTIONS_REPORT = "functions-report.json";

/// The layout's text form, as the stamp records it:
/// "CodeLayout { code: (s, e), ctors: (s, e), no_code: [...], data: [...] }".
std::string layout_text(const iso::CodeLayout& layout);
/// The stamp text of the map stage: the boot executable's SHA-1 (discovery
/// reads its code, so a changed executable must rebuild the map even when
/// Ghidra's list came out the same), the digest of Ghidra's list and the layout.
std::string map_stamp_text(std::string_view elf_sha1, std::string_view ghidra_csv_bytes,
                           const iso::CodeLayout& layout);

/// The text of functions.csv: the header, then one "{},0x{:08X},0x{:08X},{}" line per row,
/// the name as map_row_name writes it (no commas).
std::string functions_csv_text(std::span<const MapRow> rows);
/// The text of functions-report.json (two-space indentation, no final line feed).
std::string report_json_text(const MapReport& report);
/// The stage's summary line.
std::string map_summary(const MapReport& report);

/// The map stage: turns Ghidra's function list into functions.csv and
/// functions-report.json in `map_dir`, or skips itself when its stamp
/// matches, and gives the number of rows of the map. Uses the supported
/// game's code layout.
Result<std::uint64_t> build_function_map(const elf::BootElf& elf, const std::filesystem::path& ghidra_csv,
                                         const std::filesystem::path& map_dir);
/// The same with a given code layout.
Result<std::uint64_t> build_function_map(const elf::BootElf& elf, const std::filesystem::path& ghidra_csv,
                                         const std::filesystem::path& map_dir, const iso::CodeLayout& layout);

}  // namespace osprey::funcs
