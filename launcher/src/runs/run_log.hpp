#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/platform/write_file.hpp"
#include "runs/line_channel.hpp"
#include "runs/run_records.hpp"

namespace osprey::launcher {

/// `launcher.log` in the data folder's `logs`, appended to by every run: a
/// header, one entry per output line, the outcome. Write failures are
/// ignored: the run goes on and the page still gets the lines.
class RunLog {
 public:
  /// Creates the logs folder ("Creating {}") and opens the file for
  /// appending, created when missing ("Opening launcher.log"); a link, a
  /// FIFO or a device there is refused.
  static Result<std::shared_ptr<RunLog>> open(const std::filesystem::path& data_dir);

  explicit RunLog(osprey::platform::WriteFile file) : file_(std::move(file)) {}

  void write_header(std::uint64_t unix_ms, Kind kind, const std::filesystem::path& program, std::string_view iso);
  /// The lines in one write: a flush per line made a flood as slow as the disk.
  void write_lines(const std::vector<OutputLine>& lines);
  void write_outcome(std::string_view message);

 private:
  void write(std::string_view text);
  osprey::platform::WriteFile file_;
};

}  // namespace osprey::launcher
