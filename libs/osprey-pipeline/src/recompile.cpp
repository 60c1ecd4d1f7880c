// The recompile step: config.toml, the recompiler run and the check of what it wrote.

#include "osprey/pipeline/recompile.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include <fmt/format.h>

#include "osprey/core/absolute_path.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/pipeline/exit_status.hpp"
#include "osprey/pipeline/log_tail.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/folder_listing.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::pipeline {
namespace {

constexpr std::string_view STEP = STEP_RECOMPILE;
constexpr std::string_view CONFIG_FILE = "config.toml";
constexpr std::string_view LOG_FILE = "ps2_recomp.log";
constexpr std::size_t LOG_TAIL_LINES = 30;
constexpr auto POLL_INTERVAL = std::chrono::seconds(2);
constexpr std::uint64_t MIB = 1024 * 1024;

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
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

/// Both streams of the recompiler go to one log, line order kept per stream.
/// What cannot be written is dropped: the run goes on.
class SharedLog {
 public:
  explicit SharedLog(platform::WriteFile file) : file_(std::move(file)) {}

  void append(std::span<const char> bytes) {
    std::lock_guard lock(mutex_);
    (void)file_.write_all(std::string_view(bytes.data(), bytes.size()));
  }

 private:
  std::mutex mutex_;
  platform::WriteFile file_;
};

void pump_into(platform::PipeReader pipe, std::shared_ptr<SharedLog> log) {
  char buffer[8192];
  while (true) {
    auto n = pipe.read(buffer);
    if (!n || *n == 0) return;
    log->append(std::span<const char>(buffer, *n));
  }
}

/// Runs the recompiler and waits for it, printing progress while it writes.
/// Returns its exit code.
Result<int> run_and_watch(const std::filesystem::path& exe, const std::filesystem::path& recomp_dir,
                          const std::filesystem::path& src_dir, platform::WriteFile log_file, std::uint64_t function_count) {
  platform::Command command;
  command.program = exe;
  command.args = {platform::path_to_utf8(recomp_dir / CONFIG_FILE)};
  command.cwd = recomp_dir;
  auto child = platform::Child::spawn(command);
  if (!child) {
    return fail(child.error().to_error().context(fmt::format("starting {}", platform::path_to_utf8(exe))));
  }

  // The pumps share the log; one that outlives a failed wait keeps it open.
  auto log = std::make_shared<SharedLog>(std::move(log_file));
  std::thread out_pump(pump_into, *child->take_stdout(), log);
  std::thread err_pump(pump_into, *child->take_stderr(), log);

  const auto started = std::chrono::steady_clock::now();
  while (true) {
    auto status = child->try_wait();
    if (!status) {
      // The recompiler is left running; its pumps end when it does.
      out_pump.detach();
      err_pump.detach();
      return fail(status.error().to_error());
    }
    if (*status) {
      out_pump.join();
      err_pump.join();
      return **status;
    }
    std::this_thread::sleep_for(POLL_INTERVAL);
    const std::uint64_t count = count_entries(src_dir);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    print_progress(STEP, std::min(count, function_count), function_count,
                   fmt::format("{} of {} functions, {} s", count, function_count, seconds));
  }
}

Status check_generated_code(const std::filesystem::path& src_dir, const std::filesystem::path& log_path,
                            GeneratedCode& code) {
  auto scanned = scan_generated_code(src_dir);
  if (!scanned) return fail(scanned.error().to_error());
  code = std::move(*scanned);
  if (!code.oversized.empty()) {
    std::string list;
    for (const auto& [name, size] : code.oversized) {
      if (!list.empty()) list += ", ";
      list += fmt::format("{} ({} MB)", name, size / MIB);
    }
    return fail("ps2_recomp wrote {} files over {} MB, which means a function map error: {}", code.oversized.size(),
                GENERATED_SIZE_LIMIT / MIB, list);
  }
  for (const std::string_view name : REQUIRED_OUTPUTS) {
    auto type = platform::file_type(src_dir / name);
    if (!type || *type != platform::FileType::File) {
      return fail("ps2_recomp did not write {}; see {}", name, platform::path_to_utf8(log_path));
    }
  }
  return {};
}

}  // namespace

platform::OsResult<GeneratedCode> scan_generated_code(const std::filesystem::path& src_dir) {
  // One query per entry at most: the listing's own type, and the size of a
  // regular file (a link counts 0, as it is not followed).
  auto listed = platform::list_folder(src_dir, platform::ListSizes::Yes);
  if (!listed) return std::unexpected(std::move(listed.error()));
  GeneratedCode code;
  for (const platform::FolderEntry& entry : *listed) {
    ++code.entries;
    code.total_bytes += entry.size;
    if (entry.size <= GENERATED_SIZE_LIMIT) continue;
    std::string name = platform::path_to_utf8(entry.name);
    if (!is_required_output(name)) code.oversized.emplace_back(std::move(name), entry.size);
  }
  return code;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Result<std::filesystem::path> verify_extracted_elf(const std::filesystem::path& disc_dir, std::string_view elf_path_on_disc,
                                                   std::string_view elf_sha1) {
  std::string relative(elf_path_on_disc);
  std::ranges::replace(relative, '\\', '/');
  const std::filesystem::path path = disc_dir / platform::path_from_utf8(relative);
  auto bytes = read_file_bytes(path);
  if (!bytes) {
    return fail(bytes.error().to_error().context(
        fmt::format("the extracted boot ELF is missing: {}", platform::path_to_utf8(path))));
  }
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

  auto code = run_and_watch(ps2_recomp_exe, recomp_dir, src_dir, std::move(*log_file), input.function_count);
  if (!code) return fail(std::move(code.error()));
  if (*code != 0) {
    return fail("ps2_recomp failed ({}). Its log is {}.\nLast lines:\n{}", exit_status_text(*code),
                platform::path_to_utf8(log_path), log_tail(log_path, LOG_TAIL_LINES));
  }

  GeneratedCode generated;
  if (auto checked = check_generated_code(src_dir, log_path, generated); !checked) return checked;
  // One file per function besides the required outputs. The recompiler skips
  // a map row it cannot read without a word and still exits with 0; the game
  // would then fail only when it calls that function.
  const std::uint64_t functions = generated.entries - std::size(REQUIRED_OUTPUTS);
  if (functions < input.function_count) {
    return fail("ps2_recomp generated {} functions for the {} rows of {}, so it skipped rows of the map; see {}",
                functions, input.function_count, platform::path_to_utf8(input.map_csv),
                platform::path_to_utf8(log_path));
  }
  if (auto stamped = write_stamp(owner, recomp_dir, stamp); !stamped) return stamped;
  finish_step(STEP, fmt::format("{} files, {} MB of C++", generated.entries, generated.total_bytes / MIB));
  return {};
}

}  // namespace osprey::pipeline
