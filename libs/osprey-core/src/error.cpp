/*
 * Renders an error and its chain of causes as a multi-line report ending in a line feed; a lone
 * cause stands unnumbered, several are numbered from 0.
 */
#include "osprey/core/error.hpp"

#include <string_view>

namespace osprey {
namespace {

// Appends `text`, putting `indent` in front of every line after the first.
void append_indented(std::string& out, std::string_view text, std::string_view indent) {
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    out.append(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    out.append(indent);
    start = nl + 1;
  }
}

}  // namespace

std::string format_report(const Error& error) {
  std::string out = "Error: " + error.message();
  const auto& chain = error.chain();
  if (chain.size() > 1) {
    out += "\n\nCaused by:";
    if (chain.size() == 2) {
      out += "\n    ";
      append_indented(out, chain[1], "    ");
    } else {
      for (size_t i = 1; i < chain.size(); ++i) {
        out += fmt::format("\n{:>5}: ", i - 1);
        // Seven spaces match the number column (width five, colon, space), so later lines of a
        // cause align under its first.
        append_indented(out, chain[i], "       ");
      }
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace osprey
