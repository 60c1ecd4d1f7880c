// What the game build reads from its tools on any text: VsDevCmd.bat's `set`
// listing, Ninja's status lines, and TOML quoting of any path or name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "osprey/pipeline/game_build.hpp"
#include "osprey/pipeline/recompile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto env = osprey::pipeline::parse_set_output(text);
  (void)osprey::pipeline::sets_up_cpp_tools(env);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    (void)osprey::pipeline::ninja_status(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // A quoted text is one string: it starts and ends with a quote, and every
  // other quote in it is escaped.
  const std::string quoted = osprey::pipeline::toml_quote(text);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\') {
      ++i;
    } else if (quoted[i] == '"' || static_cast<unsigned char>(quoted[i]) < 0x20 || quoted[i] == 0x7F) {
      std::abort();
    }
  }
  return 0;
}
