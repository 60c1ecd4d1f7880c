/*
 * Opens the run log and formats what goes into it. Only opening can report an error: the header,
 * line and outcome writers all end in write, which drops the file's result.
 */
#include "runs/run_log.hpp"

#include <iterator>

#include <fmt/format.h>

#include "osprey/core/data_folder.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;

Result<std::shared_ptr<RunLog>> RunLog::open(const fs::path& data_dir) {
  const fs::path logs = logs_dir(data_dir);
  // With an error_code the call does not throw, and a folder that already exists leaves it clear,
  // so repeated runs pass.
  std::error_code ec;
  fs::create_directories(logs, ec);
  if (ec) {
    return fail(Error(osprey::platform::os_error_of(ec).text)
                    .context(fmt::format("Creating {}", osprey::platform::path_to_utf8(logs))));
  }
  auto file = osprey::platform::WriteFile::append(logs / "launcher.log");
  if (!file) return fail(file.error().to_error().context("Opening launcher.log"));
  return std::make_shared<RunLog>(std::move(*file));
}

void RunLog::write_header(std::uint64_t unix_ms, Kind kind, const fs::path& program, std::string_view iso) {
  // The leading line feed sets the header apart from the run before it. It reads like "=== 1000
  // Play: program iso ===", with the time in Unix milliseconds.
  write(fmt::format("\n=== {} {}: {} {} ===\n", unix_ms, kind == Kind::Play ? "Play" : "Recompile",
                    osprey::platform::path_to_utf8(program), iso));
}

void RunLog::write_lines(const std::vector<OutputLine>& lines) {
  std::string text;
  // Each line becomes an entry such as "[stdout] hello" in one shared text.
  for (const auto& line : lines) fmt::format_to(std::back_inserter(text), "[{}] {}\n", line.source, line.text);
  write(text);
}

void RunLog::write_outcome(std::string_view message) { write(fmt::format("[launcher] {}\n", message)); }

void RunLog::write(std::string_view text) { (void)file_.write_all(text); }

}  // namespace osprey::launcher
