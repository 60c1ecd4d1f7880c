/*
 * Turns an exported function list into functions.csv and a JSON report in the map folder, and
 * skips the work when the result on disk still fits its inputs. The layout, the list's bytes, the
 * executable's SHA-1 and a rules version are put into one stamp text. If the stored stamp equals
 * it and the CSV can be read, the run ends with a row count. Otherwise the stamp is cleared first,
 * the rows are parsed and refined, both files are written and the stamp comes last, so a run that
 * fails halfway is not mistaken for a finished one.
 */
#include "osprey/funcs/map_stage.hpp"

#include <numeric>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "osprey/core/text_lines.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/funcs/map_builder.hpp"
#include "osprey/pipeline/function_map_format.hpp"
#include "osprey/pipeline/ghidra.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::funcs {
namespace {

// The version of the map's rules in the stamp, not of osprey: a release that
// leaves the rules alone keeps every map.
constexpr std::string_view MAP_RULES_VERSION = "0.1.0";

// Bounds are written in decimal: {0x100000, 0x110000} gives "(1048576, 1114112)". The text ends up
// in the stamp, so a change of spelling makes existing maps count as stale.
std::string range_text(iso::AddrRange r) { return fmt::format("({}, {})", r.start, r.end); }

std::string ranges_text(std::span<const iso::AddrRange> ranges) {
  std::string text = "[";
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) text += ", ";
    text += range_text(ranges[i]);
  }
  return text + "]";
}

/// The rows of an existing functions.csv, or none when it cannot be read as
/// UTF-8 or is no file of the map folder's own (a link).
std::optional<std::uint64_t> existing_row_count(const platform::OwnedFolder& owner, const std::filesystem::path& csv) {
  const auto bytes = read_file_bytes(owner, csv);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  const std::vector<std::string_view> lines = split_lines(*bytes);
  std::uint64_t rows = 0;
  // Index 0 is the header. A file with nothing but a header yields 0 rows, which is still a count
  // and not nullopt, so the caller can skip on it.
  for (std::size_t i = 1; i < lines.size(); ++i) rows += trim(lines[i]).empty() ? 0 : 1;
  return rows;
}

// Each clamp becomes an array of three numbers in the order start, old end, new end. Starting from
// array() makes an empty list print as [] and not as null.
nlohmann::ordered_json clamps_json(std::span<const Clamp> clamps) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Clamp& c : clamps) list.push_back({c.start, c.old_end, c.new_end});
  return list;
}

}  // namespace

// The names are keys of the report's "added" object, so renaming one changes the report format.
// The switch has no default, which lets a compiler warn about an enumerator without a case.
std::string_view kind_name(DiscoveryKind kind) {
  switch (kind) {
    case DiscoveryKind::pointer_table: return "pointer_table";
    case DiscoveryKind::jal: return "jal";
    case DiscoveryKind::address_pair: return "address_pair";
    case DiscoveryKind::data_pointer: return "data_pointer";
    case DiscoveryKind::prologue: return "prologue";
  }
  return "unknown";
}

std::string layout_text(const iso::CodeLayout& layout) {
  return fmt::format("CodeLayout {{ code: {}, ctors: {}, no_code: {}, data: {} }}", range_text(layout.code),
                     range_text(layout.ctors), ranges_text(layout.no_code), ranges_text(layout.data));
}

// The list is hashed as raw bytes, so even an added blank line that leaves the rows alone gives a
// new stamp and a rebuild.
std::string map_stamp_text(std::string_view elf_sha1, std::string_view ghidra_csv_bytes,
                           const iso::CodeLayout& layout) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(ghidra_csv_bytes.data());
  return fmt::format("elf {}\nghidra {}\nlayout {}\nversion {}\n", elf_sha1, sha1_hex({data, ghidra_csv_bytes.size()}),
                     layout_text(layout), MAP_RULES_VERSION);
}

std::string functions_csv_text(std::span<const MapRow> rows) {
  std::string text = fmt::format("{}\n", pipeline::FUNCTION_MAP_HEADER);
  // 48 bytes per row is only an estimate to save reallocations; longer names still fit because the
  // string grows.
  text.reserve(text.size() + rows.size() * 48);
  for (const MapRow& row : rows) {
    // The subtraction is unsigned: without the test, an end below the start would wrap to a huge
    // length. The size written is capped by this length, so a row of 16 bytes with size 20 is
    // written with 16.
    const std::uint32_t length = row.end >= row.start ? row.end - row.start : 0;
    fmt::format_to(std::back_inserter(text), "{},0x{:08X},0x{:08X},{}\n", pipeline::map_row_name(row.name), row.start, row.end,
                   std::min(row.size, length));
  }
  return text;
}

// ordered_json keeps the keys in the order of assignment, so the order of these lines is the order
// in the file.
std::string report_json_text(const MapReport& report) {
  nlohmann::ordered_json json;
  json["rows_in"] = report.rows_in;
  json["dropped_unaligned"] = report.dropped_unaligned;
  json["dropped_outside_code"] = report.dropped_outside_code;
  json["dropped_in_no_code"] = report.dropped_in_no_code;
  json["dropped_duplicates"] = report.dropped_duplicates;
  json["hole_clamps"] = clamps_json(report.hole_clamps);
  json["boundary_clamps"] = clamps_json(report.boundary_clamps);
  nlohmann::ordered_json no_code = nlohmann::ordered_json::array();
  for (const iso::AddrRange& r : report.no_code) no_code.push_back({r.start, r.end});
  json["no_code"] = std::move(no_code);
  json["table_targets_in_no_code"] = report.table_targets_in_no_code;
  // Kinds without an entry in the map are left out, and with no entries at all the value is {}.
  nlohmann::ordered_json added = nlohmann::ordered_json::object();
  for (const auto& [kind, count] : report.added) added[std::string(kind_name(kind))] = count;
  json["added"] = std::move(added);
  json["inside_existing"] = report.inside_existing;
  json["rejected"] = report.rejected;
  json["total"] = report.total;
  json["largest_span"] = {report.largest_span.start, report.largest_span.length};
  return json.dump(2);
}

std::string map_summary(const MapReport& report) {
  // The uint64_t start value sets the type of the sum; a plain 0 would add up in int.
  const std::uint64_t added = std::accumulate(report.added.begin(), report.added.end(), std::uint64_t{0},
                                              [](std::uint64_t sum, const auto& entry) { return sum + entry.second; });
  // "exported" is the row count before any were dropped, so exported plus added can exceed the
  // total.
  return fmt::format("{} rows: {} exported, {} added, {} stray ranges and {} overruns cut, largest {} KB",
                     report.total, report.rows_in, added, report.hole_clamps.size(), report.boundary_clamps.size(),
                     report.largest_span.length / 1024);
}

// Takes the layout of the first supported game; nothing in `elf` influences that choice.
Result<std::uint64_t> build_function_map(const elf::BootElf& elf, const std::filesystem::path& ghidra_csv,
                                         const std::filesystem::path& map_dir) {
  return build_function_map(elf, ghidra_csv, map_dir, iso::SUPPORTED_GAMES.front().layout);
}

Result<std::uint64_t> build_function_map(const elf::BootElf& elf, const std::filesystem::path& ghidra_csv,
                                         const std::filesystem::path& map_dir, const iso::CodeLayout& layout) {
  pipeline::start_step(MAP_STEP);
  auto text = read_utf8_file(ghidra_csv, pipeline::GHIDRA_OUTPUT_LIMIT);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::string stamp = map_stamp_text(elf.sha1, *text, layout);

  const std::filesystem::path csv = map_dir / FUNCTIONS_CSV;
  const platform::OwnedFolder owner = pipeline::step_owner(map_dir, MAP_STEP);
  // Both tests must pass: a matching stamp beside a CSV that is missing, a link or not UTF-8 falls
  // through to a full build.
  if (pipeline::stamp_matches(owner, map_dir, stamp)) {
    if (const auto rows = existing_row_count(owner, csv)) {
      pipeline::skip_step(MAP_STEP, fmt::format("the function map is up to date ({} rows)", *rows));
      return *rows;
    }
  }
  // This has to precede parsing and writing. If a later step fails, no old stamp remains to vouch
  // for a map that is half replaced.
  if (auto cleared = pipeline::clear_stamp(owner, map_dir); !cleared) return fail(cleared.error().to_error());

  auto rows = parse_function_list(*text);
  if (!rows) return fail(rows.error().to_error());
  // A layout error returns here, before either file is written.
  auto map = refine_function_map(std::move(*rows), elf, layout);
  if (!map) return std::unexpected(std::move(map.error()));

  if (auto written = write_file_bytes(owner, csv, functions_csv_text(map->rows)); !written) {
    return fail(written.error().to_error());
  }
  if (auto written = write_file_bytes(owner, map_dir / FUNCTIONS_REPORT, report_json_text(map->report)); !written) {
    return fail(written.error().to_error());
  }
  // Written only after both files succeeded, since its presence is what allows the next run to
  // skip.
  if (auto stamped = pipeline::write_stamp(owner, map_dir, stamp); !stamped) return std::unexpected(stamped.error());
  pipeline::finish_step(MAP_STEP, map_summary(map->report));
  return map->report.total;
}

}  // namespace osprey::funcs
