#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::pipeline {

struct Toolchain;

/// What `prepare` hands to the recompile stage.
struct RecompileInput {
  std::filesystem::path elf_path;  ///< the extracted boot executable
  std::string elf_sha1;            ///< its digest as the disc report gives it
  std::filesystem::path map_csv;   ///< functions.csv of the map stage
  std::vector<std::string> stubs;  ///< the stubs list, runtime bindings included
  std::uint64_t function_count = 0;
};

/// The files the build needs, in the order they are checked; the only
/// generated files allowed to exceed GENERATED_SIZE_LIMIT.
inline constexpr std::string_view REQUIRED_OUTPUTS[] = {
    "register_functions.cpp", "ps2_recompiled_functions.h", "ps2_recompiled_stubs.h"};
/// A generated file larger than this (16 MiB) comes only from a wrong map.
inline constexpr std::uint64_t GENERATED_SIZE_LIMIT = 16u * 1024 * 1024;

/// The text as a TOML basic string, quotes included. Nothing in the text can
/// end the string early: quotes, backslashes and every control character
/// (C0, DEL and C1) are escaped. Invalid UTF-8 is read as U+FFFD.
std::string toml_quote(std::string_view text);

/// The whole text of config.toml for these paths and stubs.
std::string recompile_config_text(const std::filesystem::path& elf_path, const std::filesystem::path& map_csv,
                                  const std::filesystem::path& src_dir, const std::vector<std::string>& stubs);

/// The stamp text naming the stage's inputs.
std::string recompile_stamp_text(std::string_view elf_sha1, std::string_view map_sha1, std::string_view recompiler_sha1,
                                 std::string_view config_sha1);

/// What the recompiler left in its output folder.
struct GeneratedCode {
  std::uint64_t entries = 0;
  std::uint64_t total_bytes = 0;
  /// Entries over the size limit other than the required outputs, in listing order.
  std::vector<std::pair<std::string, std::uint64_t>> oversized;
};

/// Lists the folder (one level) and measures it.
platform::OsResult<GeneratedCode> scan_generated_code(const std::filesystem::path& src_dir);

/// Whether an entry name of the generated folder stays inside it: one plain
/// component, not "." or "..", with no separator and no drive or stream colon.
bool is_plain_file_name(std::string_view name);

/// Checks that the executable extracted into `disc_dir` is the one the disc
/// report describes and returns its path.
Result<std::filesystem::path> verify_extracted_elf(const std::filesystem::path& disc_dir, std::string_view elf_path_on_disc,
                                                   std::string_view elf_sha1);

/// The recompile step: writes config.toml, runs the recompiler on it with its
/// output in ps2_recomp.log, and checks what it wrote: the required outputs,
/// the size limit, and one generated file per row of the map (at least
/// `function_count` besides the required outputs, less the rows that the
/// recompiler leaves out by its own rule, which are logged). The recompiler gets every
/// path absolute, since it runs in `recomp_dir`. Skipped when the stamp
/// matches and the output folder exists.
Status run_recompiler(const std::filesystem::path& ps2_recomp_exe, const RecompileInput& input,
                      const std::filesystem::path& recomp_dir);
/// The same with the toolchain's ps2_recomp.exe.
Status run_recompiler(const Toolchain& toolchain, const RecompileInput& input, const std::filesystem::path& recomp_dir);

}  // namespace osprey::pipeline
