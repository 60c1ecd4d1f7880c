// What the game build reads from its tools on any text: the lines of a
// child's output, VsDevCmd.bat's `set` listing, Ninja's status lines, and
// TOML quoting of any path or name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "osprey/core/line_assembler.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/pipeline/game_build.hpp"
#include "osprey/pipeline/recompile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto env = osprey::pipeline::parse_set_output(text);
  (void)osprey::pipeline::sets_up_cpp_tools(env);
  // Lines as the readers cut them: in pieces of the first byte's size, with
  // a small cap so that short inputs reach it. No line holds a line feed or
  // outgrows the cap and its mark, and a cut never splits a character.
  constexpr std::size_t CAP = 48;
  const std::size_t piece_size = size > 0 ? data[0] % 64 + 1 : 1;
  const bool text_is_utf8 = osprey::is_valid_utf8(text);
  // Both caps: the line alone, and the line with its line feed.
  for (const bool counts_line_feed : {false, true}) {
    osprey::LineAssembler lines(osprey::LineCap{CAP, counts_line_feed});
    const auto check = [&](std::string_view line) {
      if (line.find('\n') != std::string_view::npos || line.size() > CAP + osprey::LINE_CUT_MARK.size()) std::abort();
      if (text_is_utf8 && !osprey::is_valid_utf8(line)) std::abort();
      (void)osprey::pipeline::ninja_status(line);
    };
    for (std::size_t pos = 0; pos < text.size(); pos += piece_size) {
      std::string_view piece = text.substr(pos, piece_size);
      while (auto line = lines.next(piece)) check(*line);
    }
    if (auto last = lines.finish()) check(*last);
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
