/*
 * Turns four environment variables into one call of log::install. The filter text is chosen first
 * and parsed afterwards; then the optional log file is opened, and whether there is one feeds the
 * colour decision, so the file has to be settled before the install. A setting that cannot be used
 * ends in a fallback, the info filter or standard error, and the program goes on.
 */
#include "logging.hpp"

#include <fmt/format.h>

#include "osprey/core/source_guard.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/system.hpp"
#include "stdout.hpp"

namespace osprey::cli {

std::optional<std::string> choose_filter_text(const std::optional<platform::OsString>& osprey_log,
                                              const std::optional<platform::OsString>& generic) {
  for (const auto* value : {&osprey_log, &generic}) {
    if (!*value) continue;
    if (auto text = platform::os_to_utf8(**value)) return text;
  }
  return std::nullopt;
}

log::Filter filter_from_text(const std::optional<std::string>& text) {
  if (!text) return log::Filter::info();
  return log::Filter::parse(*text).value_or(log::Filter::info());
}

bool colour_wanted(const std::optional<platform::OsString>& no_color) { return !no_color || no_color->empty(); }

Result<platform::WriteFile> open_log_file(const std::filesystem::path& path) {
  if (!is_absolute_path(path)) return fail("expected an absolute log path");
  // Just the guard's message goes on, because init_logging puts the path in front of it.
  if (auto guard = ensure_outside_source_tree(path); !guard) return fail(Error(guard.error().message()));
  auto file = platform::WriteFile::create(path);
  if (!file) return fail(file.error().to_error());
  return std::move(*file);
}

void init_logging() {
  const auto text = choose_filter_text(platform::get_env_os("OSPREY_LOG"), platform::get_env_os(GENERIC_FILTER_VAR));
  log::Filter filter = filter_from_text(text);
  const bool colour = colour_wanted(platform::get_env_os("NO_COLOR"));

  std::optional<platform::WriteFile> file;
  const auto raw = platform::get_env_os("OSPREY_LOG_FILE");
  // An empty value counts as unset: nothing is opened and nothing is reported.
  if (raw && !raw->empty()) {
    const std::filesystem::path path(*raw);
    auto opened = open_log_file(path);
    if (opened) {
      file = std::move(*opened);
    } else {
      // No logger is installed yet at this point, so the complaint goes straight to standard
      // error.
      write_stderr(fmt::format("logging: cannot open {}: {}, continuing with stderr\n", platform::path_to_utf8(path),
                               opened.error().message()));
    }
  }
  // On standard error, colour also needs a console that shows it.
  log::install(std::move(filter), colour && (file || platform::prepare_stderr_colour()), std::move(file));
}

}  // namespace osprey::cli
