/*
 * Turns the CSV text of a function list into MapRow values, or into one FunctionMapError that says
 * what is wrong. parse_function_list checks the header, then reads row by row and gives up at the
 * first bad one, so a caller gets the whole list or none of it. Rows come back in file order with
 * their numbers as read: duplicate starts or an end below its start pass here and are left to
 * refine_function_map.
 */
#include "osprey/funcs/function_list.hpp"

#include <array>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"
#include "osprey/core/numbers.hpp"
#include "osprey/core/text_lines.hpp"
#include "osprey/pipeline/function_map_format.hpp"

namespace osprey::funcs {
namespace {

// A row quoted in a message is cut at this many bytes: a list with a name of
// megabytes must not turn into an error report of megabytes.
constexpr std::size_t QUOTE_LIMIT = 200;

std::string quoted_line(std::string_view text) {
  if (text.size() <= QUOTE_LIMIT) return std::string(text);
  // text[cut] is the first byte left out. A two-byte character in bytes 199 and 200 moves the cut
  // from 200 back to 199, its lead byte.
  std::size_t cut = QUOTE_LIMIT;
  // Never cut inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}... ({} bytes)", text.substr(0, cut), text.size());
}


}  // namespace

std::string FunctionMapError::message() const {
  struct Visitor {
    std::string operator()(const Empty&) const { return "the function map is empty (no header line)"; }
    std::string operator()(const Header& h) const {
      return fmt::format("the function map's header is {}, expected Name,Start,End,Size", quoted_line(h.text));
    }
    std::string operator()(const Line& l) const {
      return fmt::format("line {}: {}: {}", l.line, l.what, quoted_line(l.text));
    }
  };
  return std::visit(Visitor{}, detail);
}

std::optional<std::uint32_t> parse_hex_digits(std::string_view text) { return parse_u32_digits(text, 16); }

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) { return parse_u32_digits(text, 10); }

std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
  text = trim(text);
  // The prefix goes before the sign is looked at: 0x+1f is 0x1F, while +0x10 keeps its x and is
  // refused.
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  return parse_hex_digits(text);
}

std::expected<std::vector<MapRow>, FunctionMapError> parse_function_list(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.empty()) return std::unexpected(FunctionMapError{FunctionMapError::Empty{}});
  const std::string_view header = trim(lines.front());
  if (!ascii_iequal(header, pipeline::FUNCTION_MAP_HEADER)) {
    return std::unexpected(FunctionMapError{FunctionMapError::Header{std::string(header)}});
  }

  std::vector<MapRow> rows;
  // lines is not empty here, so the subtraction cannot wrap.
  rows.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    // i counts from 0 with blank lines included, so i + 1 is the line number in the file.
    const auto bad = [&](std::string_view what) {
      return std::unexpected(FunctionMapError{FunctionMapError::Line{i + 1, what, std::string(line)}});
    };
    const auto fields = pipeline::split_map_row(line);
    if (!fields) return bad(EXPECTED_FOUR_FIELDS);
    const auto start = parse_hex_u32((*fields)[1]);
    if (!start) return bad(BAD_START);
    const auto end = parse_hex_u32((*fields)[2]);
    if (!end) return bad(BAD_END);
    // The size is decimal, so 0x40 is refused. It is trimmed here because, unlike parse_hex_u32,
    // this parser does no trimming of its own.
    const auto size = parse_decimal_u32(trim((*fields)[3]));
    if (!size) return bad(BAD_SIZE);
    rows.push_back(MapRow{std::string(trim((*fields)[0])), *start, *end, *size});
  }
  return rows;
}

}  // namespace osprey::funcs
