#include <cstdio>
#include <mutex>

#include "osprey/core/log.hpp"

namespace osprey::log {
namespace {

// The process-wide logger: the project's one piece of global mutable state.
struct Logger {
  std::mutex mutex;
  Filter filter = Filter::info();
  bool colour = false;
  std::optional<platform::WriteFile> file;  ///< none: standard error
};

Logger& logger() {
  static Logger instance;
  return instance;
}

}  // namespace

void install(Filter filter, bool colour, std::optional<platform::WriteFile> file) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  l.filter = std::move(filter);
  l.colour = colour;
  l.file = std::move(file);
}

bool enabled(Level level, std::string_view target) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  return l.filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  const auto now = std::chrono::system_clock::now();
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  if (!l.filter.enabled(level, target)) return;
  const std::string line = format_line(now, level, target, message, std::span<const Field>(fields.begin(), fields.size()), l.colour);
  // A failed log write has nowhere to be reported; it is dropped.
  if (l.file) {
    (void)l.file->write_all(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace osprey::log
