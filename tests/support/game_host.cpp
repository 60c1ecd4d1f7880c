#include "osprey/testing/game_host.hpp"

#include <algorithm>

namespace osprey::testing {

std::string generic_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return {text.begin(), text.end()};
}

platform::OsResult<Captured> run_game_host(const platform::Command& command) {
  auto captured = run_captured(command);
  // The streams are text streams: line ends are CR LF on Windows.
  if (captured) {
    for (std::string* stream : {&captured->out, &captured->err}) std::erase(*stream, '\r');
  }
  return captured;
}

}  // namespace osprey::testing
