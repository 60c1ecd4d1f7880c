#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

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

/// Whether an event of this level and target passes the filter.
bool enabled(Level level, std::string_view target);
/// Writes one event as one whole line, if the filter lets it through.
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Info, target)) write(Level::Info, target, fmt::format(text, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Warn, target)) write(Level::Warn, target, fmt::format(text, std::forward<Args>(args)...));
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Debug, target)) write(Level::Debug, target, fmt::format(text, std::forward<Args>(args)...));
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (enabled(Level::Error, target)) write(Level::Error, target, fmt::format(text, std::forward<Args>(args)...));
}

}  // namespace osprey::log
