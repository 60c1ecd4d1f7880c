#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "osprey/platform/write_file.hpp"

namespace osprey::log {

enum class Level { Trace, Debug, Info, Warn, Error };

/// One name=value field of an event; text values are written in quotes.
struct Field {
  std::string name;
  std::string value;
  bool quoted = true;
};
Field field(std::string_view name, std::string_view text);
Field field(std::string_view name, std::int64_t number);
Field field(std::string_view name, std::uint64_t number);
inline Field field(std::string_view name, int number) { return field(name, static_cast<std::int64_t>(number)); }
inline Field field(std::string_view name, unsigned number) { return field(name, static_cast<std::uint64_t>(number)); }

/// The most verbose level a directive lets through, or none at all.
enum class LevelFilter { Off, Error, Warn, Info, Debug, Trace };

/// Which events pass: comma-separated directives, each a level or
/// `target=level`. A target directive covers its target and every target
/// below it (`a` covers `a::b`); the longest matching one decides, else the
/// bare level, else nothing passes.
class Filter {
 public:
  /// Parses directive text strictly: levels are trace, debug, info, warn,
  /// error and off in any ASCII case; empty pieces are skipped; any bad piece
  /// rejects the whole text. The empty text gives a filter that passes nothing.
  static std::optional<Filter> parse(std::string_view text);
  /// The filter "info", used when no text or a rejected one is given.
  static Filter info();

  bool enabled(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    LevelFilter level;
  };
  std::optional<LevelFilter> bare_;
  std::vector<Directive> targets_;
};

/// The text of one event as a whole line, line feed included: timestamp
/// (RFC 3339, UTC, microseconds), level right-aligned in five columns,
/// "target:", the message, then the fields. Line breaks in the message and in
/// text fields are escaped so the event stays on one line. With `colour`,
/// only the level word is wrapped in SGR codes.
std::string format_line(std::chrono::system_clock::time_point time, Level level, std::string_view target,
                        std::string_view message, std::span<const Field> fields, bool colour);

/// Installs the process-wide logger: its filter, whether lines are coloured,
/// and the destination (standard error when there is no `file`). Until this
/// is called the logger passes "info" to standard error without colour.
void install(Filter filter, bool colour, std::optional<platform::WriteFile> file = std::nullopt);

/// Whether an event of this level and target passes the filter.
bool enabled(Level level, std::string_view target);
/// Writes one event as one whole line, if the filter lets it through. Safe
/// from any thread: each line is written with one call under a mutex.
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Trace, target)) write(Level::Trace, target, fmt::format(text, std::forward<Args>(args)...));
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Debug, target)) write(Level::Debug, target, fmt::format(text, std::forward<Args>(args)...));
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Info, target)) write(Level::Info, target, fmt::format(text, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Warn, target)) write(Level::Warn, target, fmt::format(text, std::forward<Args>(args)...));
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Error, target)) write(Level::Error, target, fmt::format(text, std::forward<Args>(args)...));
}

}  // namespace osprey::log
