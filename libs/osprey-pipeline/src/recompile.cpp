// The recompile step: config.toml, the recompiler run and the check of what it wrote.

#include "osprey/pipeline/recompile.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "osprey/core/absolute_path.hpp"
#include "osprey/core/log.hpp"
#include "osprey/core/text_lines.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/pipeline/exit_status.hpp"
#include "osprey/pipeline/function_map_format.hpp"
#include "osprey/pipeline/log_tail.hpp"
#include "osprey/pipeline/log_targets.hpp"
#include "osprey/pipeline/output_readers.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/folder_listing.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/platform/write_file.hpp"
#include "recompiler_map_rule.hpp"

namespace osprey::pipeline {
namespace {

constexpr std::string_view STEP = STEP_RECOMPILE;
constexpr std::string_view CONFIG_FILE = "config.toml";
constexpr std::string_view LOG_FILE = "ps2_recomp.log";
constexpr std::size_t LOG_TAIL_LINES = 30;
// The wait loop sleeps this long between polls, so the end of the recompiler can be noticed that
// much late.
constexpr auto POLL_INTERVAL = std::chrono::seconds(2);
constexpr std::uint64_t MIB = 1024 * 1024;

// SHA-1 of the raw bytes as hex text, the form that the stamp and the ELF check compare.
std::string digest(std::string_view bytes) {
  return sha1_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool is_required_output(std::string_view name) {
  return std::ranges::find(REQUIRED_OUTPUTS, name) != std::end(REQUIRED_OUTPUTS);
}

/// Entries of the output folder so far; 0 when it cannot be listed.
std::uint64_t count_entries(const std::filesystem::path& dir) {
  std::error_code ec;
  std::uint64_t count = 0;
  // The folder is being written while it is counted, so the overloads that do not throw are used:
  // an error ends the loop with the count so far, which is good enough for a progress display.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

/// Runs the recompiler and waits for it, printing progress while it writes.
/// Returns its exit code.
Result<int> run_and_watch(const std::filesystem::path& exe, const std::filesystem::path& recomp_dir,
                          const std::filesystem::path& src_dir, std::shared_ptr<SharedLog> log,
                          std::uint64_t function_count) {
  platform::Command command;
  command.program = exe;
  command.args = {platform::path_to_utf8(recomp_dir / CONFIG_FILE)};
  command.cwd = recomp_dir;
  // Both streams go to the one log, whole lines in the order they come.
  auto run = ProgramRun::start(command, {.on_line = append_to_log(log)}, {.on_line = append_to_log(log)});
  if (!run) {
    return fail(run.error().to_error().context(fmt::format("starting {}", platform::path_to_utf8(exe))));
  }

  const auto started = std::chrono::steady_clock::now();
  while (true) {
    // Ends as soon as the recompiler does, not at the next tick.
    auto status = run->wait_for(POLL_INTERVAL);
    if (!status) return fail(status.error().to_error());
    if (*status) break;
    const std::uint64_t count = count_entries(src_dir);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    print_progress(STEP, std::min(count, function_count), function_count,
                   fmt::format("{} of {} functions, {} s", count, function_count, seconds));
  }
  auto end = run->finish();
  if (!end) return fail(end.error().to_error());
  return end->exit_code;
}

// Fills code before judging it. Sizes are checked first, so an oversized file is reported even
// when a required output is missing as well.
Status check_generated_code(const std::filesystem::path& src_dir, const std::filesystem::path& log_path,
                            GeneratedCode& code) {
  auto scanned = scan_generated_code(src_dir);
  if (!scanned) return fail(scanned.error().to_error());
  code = std::move(*scanned);
  if (!code.oversized.empty()) {
    std::string list;
    for (const auto& [name, size] : code.oversized) {
      if (!list.empty()) list += ", ";
      // Whole megabytes, rounded down: 5,767,168 bytes, which is 5.5 times MIB, shows as 5 MB.
      list += fmt::format("{} ({} MB)", name, size / MIB);
    }
    return fail("ps2_recomp wrote {} files over {} MB, which means a function map error: {}", code.oversized.size(),
                GENERATED_SIZE_LIMIT / MIB, list);
  }
  for (const std::string_view name : REQUIRED_OUTPUTS) {
    auto type = platform::file_type(src_dir / name);
    // The name alone is not enough: a folder called like a required output fails too.
    if (!type || *type != platform::FileType::File) {
      return fail("ps2_recomp did not write {}; see {}", name, platform::path_to_utf8(log_path));
    }
  }
  return {};
}

/// A map row that the recompiler keeps, with the end it gives its function.
struct KeptRow {
  MapRowRange row;
  std::uint32_t end = 0;
};

/// The map's rows that the recompiler keeps by its own rule, in map order,
/// and the number it leaves out, each of which is logged.
struct MapRowsKept {
  std::vector<KeptRow> kept;
  std::uint64_t dropped = 0;
};

Result<std::vector<RecompilerSection>> read_recompiler_sections(const std::filesystem::path& elf_path) {
  const auto context = [&] { return fmt::format("reading {}", platform::path_to_utf8(elf_path)); };
  auto bytes = read_file_bytes(elf_path, elf::PS2_RAM_SIZE);
  if (!bytes) return fail(bytes.error().to_error().context(context()));
  auto elf = elf::read_boot_elf(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!elf) return fail(elf.error().to_error().context(context()));
  return recompiler_sections(*elf);
}

MapRowsKept rows_kept(std::string_view map_text, std::span<const RecompilerSection> sections) {
  MapRowsKept rows;
  const std::vector<std::string_view> lines = split_lines(map_text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // A row that cannot be read here (a blank line among them) cannot be
    // named either; it stays in the count.
    const auto row = read_map_row_range(lines[i]);
    if (!row) continue;
    if (const auto end = recompiled_function_end(sections, row->start, row->end)) {
      rows.kept.push_back({*row, *end});
      continue;
    }
    ++rows.dropped;
    log::info(RECOMPILE_TARGET, "recompile: ps2_recomp leaves out the map row {} at 0x{:08X}, "
              "which no executable section of the ELF holds", row->name, row->start);
  }
  return rows;
}

/// " (the first: ...)": the first kept row whose function file is missing,
/// or nothing when each has one.
std::string first_missing_row(std::span<const KeptRow> kept, const std::filesystem::path& src_dir) {
  auto listed = platform::list_folder(src_dir);
  if (!listed) return "";
  // Files are told by the address at the end of their names, which the
  // recompiler's other renames leave alone.
  std::unordered_set<std::uint32_t> written;
  for (const platform::FolderEntry& entry : *listed) {
    if (const auto address = recompiled_file_address(platform::path_to_utf8(entry.name))) written.insert(*address);
  }
  for (const KeptRow& k : kept) {
    const std::string file = recompiled_file_name(k.row.name, k.row.start, k.end);
    if (!written.contains(*recompiled_file_address(file))) {
      return fmt::format(" (the first: {} at 0x{:08X}, which it would write to {})", k.row.name, k.row.start, file);
    }
  }
  return "";
}

/// One file per function besides the required outputs. The recompiler skips
/// a map row it cannot read without a word and still exits with 0, and the
/// game would then fail only when it calls that function; the rows it leaves
/// out by its own rule are not counted.
Status check_rows_recompiled(const RecompileInput& input, std::string_view map_text, const GeneratedCode& generated,
                             const std::filesystem::path& src_dir, const std::filesystem::path& log_path) {
  auto sections = read_recompiler_sections(input.elf_path);
  if (!sections) return fail(std::move(sections.error()));
  const MapRowsKept rows = rows_kept(map_text, *sections);
  const std::uint64_t expected = input.function_count - std::min(rows.dropped, input.function_count);
  const std::uint64_t functions = generated.entries - std::size(REQUIRED_OUTPUTS);
  if (functions >= expected) return {};
  return fail("ps2_recomp generated {} functions for the {} rows of {}, so it skipped rows of the map{}; see {}",
              functions, expected, platform::path_to_utf8(input.map_csv), first_missing_row(rows.kept, src_dir),
              platform::path_to_utf8(log_path));
}

}  // namespace

platform::OsResult<GeneratedCode> scan_generated_code(const std::filesystem::path& src_dir) {
  // One query per entry at most: the listing's own type, and the size of a
  // regular file (a link counts 0, as it is not followed).
  auto listed = platform::list_folder(src_dir, platform::ListSizes::Yes);
  if (!listed) return std::unexpected(std::move(listed.error()));
  GeneratedCode code;
  for (const platform::FolderEntry& entry : *listed) {
    // Every entry counts, whatever its type, as does the size of the required outputs. Only the
    // size limit makes an exception for them.
    ++code.entries;
    code.total_bytes += entry.size;
    if (entry.size <= GENERATED_SIZE_LIMIT) continue;
    std::string name = platform::path_to_utf8(entry.name);
    if (!is_required_output(name)) code.oversized.emplace_back(std::move(name), entry.size);
  }
  return code;
}

// Tells whether the name stays inside the folder it is joined to. The colon is refused because on
// Windows it can name a drive or an alternate stream, and a NUL because it would cut the name
// short in system calls.
bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Result<std::filesystem::path> verify_extracted_elf(const std::filesystem::path& disc_dir, std::string_view elf_path_on_disc,
                                                   std::string_view elf_sha1) {
  std::string relative(elf_path_on_disc);
  // Paths on the disc may use backslashes: DIR\BOOT.ELF is looked up as DIR/BOOT.ELF below
  // disc_dir.
  std::ranges::replace(relative, '\\', '/');
  const std::filesystem::path path = disc_dir / platform::path_from_utf8(relative);
  auto bytes = read_file_bytes(path);
  if (!bytes) {
    return fail(bytes.error().to_error().context(
        fmt::format("the extracted boot ELF is missing: {}", platform::path_to_utf8(path))));
  }
  // The digests are compared as text, so elf_sha1 must be spelled the way sha1_hex writes it,
  // letter case included.
  if (digest(*bytes) != elf_sha1) {
    return fail("the extracted boot ELF {} differs from the disc's; delete the folder {} and run again",
                platform::path_to_utf8(path), platform::path_to_utf8(disc_dir));
  }
  return path;
}

Status run_recompiler(const std::filesystem::path& given_exe, const RecompileInput& given,
                      const std::filesystem::path& given_recomp_dir) {
  start_step(STEP);
  // The recompiler runs in recomp_dir and reads the paths of config.toml from
  // there, so every path it gets is absolute.
  const std::filesystem::path ps2_recomp_exe = absolute_path(given_exe);
  const std::filesystem::path recomp_dir = absolute_path(given_recomp_dir);
  RecompileInput input = given;
  input.elf_path = absolute_path(given.elf_path);
  input.map_csv = absolute_path(given.map_csv);

  auto map_bytes = read_file_bytes(input.map_csv);
  if (!map_bytes) {
    return fail(map_bytes.error().to_error().context(fmt::format("reading {}", platform::path_to_utf8(input.map_csv))));
  }
  auto exe_bytes = read_file_bytes(ps2_recomp_exe);
  if (!exe_bytes) {
    return fail(exe_bytes.error().to_error().context(fmt::format("reading {}", platform::path_to_utf8(ps2_recomp_exe))));
  }

  const std::filesystem::path src_dir = recomp_dir / "src";
  const std::string config = recompile_config_text(input.elf_path, input.map_csv, src_dir, input.stubs);
  const std::string stamp = recompile_stamp_text(input.elf_sha1, digest(*map_bytes), digest(*exe_bytes), digest(config));

  const platform::OwnedFolder owner = step_owner(recomp_dir, STEP);
  auto src_status = owner.status(src_dir);
  if (stamp_matches(owner, recomp_dir, stamp) && src_status && *src_status &&
      (*src_status)->type == platform::EntryType::Directory) {
    skip_step(STEP, "the generated code is up to date");
    return {};
  }

  if (auto cleared = clear_stamp(owner, recomp_dir); !cleared) return fail(cleared.error().to_error());
  // A link at src (or on its way) goes itself; what it points to is never emptied.
  if (auto removed = owner.remove_tree(src_dir); !removed) {
    return fail(removed.error().to_error().context(fmt::format("clearing {}", platform::path_to_utf8(src_dir))));
  }
  if (auto made = owner.make_folders(src_dir); !made) return fail(made.error().to_error());

  if (auto written = write_file_bytes(owner, recomp_dir / CONFIG_FILE, config); !written) {
    return fail(written.error().to_error());
  }
  const std::filesystem::path log_path = recomp_dir / LOG_FILE;
  auto log_file = owner.create_file(log_path);
  if (!log_file) return fail(log_file.error().to_error());

  auto code = run_and_watch(ps2_recomp_exe, recomp_dir, src_dir,
                            std::make_shared<SharedLog>(std::move(*log_file), LogFlush::EachLine), input.function_count);
  if (!code) return fail(std::move(code.error()));
  if (*code != 0) {
    return fail("ps2_recomp failed ({}). Its log is {}.\nLast lines:\n{}", exit_status_text(*code),
                platform::path_to_utf8(log_path), log_tail(log_path, LOG_TAIL_LINES));
  }

  GeneratedCode generated;
  if (auto checked = check_generated_code(src_dir, log_path, generated); !checked) return checked;
  if (auto recompiled = check_rows_recompiled(input, *map_bytes, generated, src_dir, log_path); !recompiled) {
    return recompiled;
  }
  if (auto stamped = write_stamp(owner, recomp_dir, stamp); !stamped) return stamped;
  finish_step(STEP, fmt::format("{} files, {} MB of C++", generated.entries, generated.total_bytes / MIB));
  return {};
}

}  // namespace osprey::pipeline
