/*
 * Turns a disc image path into a report on the PS2 game it holds. inspect_disc drives the rest: it
 * opens the image, finds and parses SYSTEM.CNF, turns its BOOT2 value into a path, reads the boot
 * executable and looks up that file's SHA-1 among the known games. Each step needs the result of
 * the one before, and the first failure ends the run with an error. An unknown digest or an
 * unexpected BOOT2 spelling is no failure: the report is still made, with the finding listed in
 * its problems.
 */
#include "osprey/iso/disc.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "osprey/core/ascii.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/elf/boot_elf.hpp"

namespace osprey::iso {

namespace {

constexpr std::string_view SYSTEM_CNF = "SYSTEM.CNF";
// A real SYSTEM.CNF holds four short lines; anything far larger is not one.
constexpr std::uint64_t MAX_SYSTEM_CNF_SIZE = 16 * 1024;

// A text from the disc as an error message shows it: without terminal
// controls, and cut short when a crafted disc makes it long.
std::string shown(std::string_view disc_text) {
  constexpr std::size_t MAX_SHOWN = 160;
  if (disc_text.size() <= MAX_SHOWN) return escape_controls(disc_text);
  // The cut comes before the escaping, so an escape such as \x1b is not split in half; the result
  // can exceed 163 characters once controls are spelled out.
  return escape_controls(disc_text.substr(0, MAX_SHOWN)) + "...";
}

// A failed lookup of a file on the disc.
std::unexpected<Error> lookup_error(const IsoError& error, std::string_view disc_path) {
  return std::unexpected(error.to_error().context(fmt::format("looking for {} on the disc", shown(disc_path))));
}

// A failed read of a file on the disc, naming the file and the sector.
std::unexpected<Error> read_error(const IsoError& error, std::string_view disc_path) {
  const auto* io = std::get_if<IsoError::Io>(&error.detail);
  // A sector is named only when the I/O error carries one; other kinds of failure, such as a boot
  // file that is a folder, get the file name alone.
  if (io != nullptr && io->sector) {
    return std::unexpected(
        error.to_error().context(fmt::format("reading {} at sector {}", shown(disc_path), *io->sector)));
  }
  return std::unexpected(error.to_error().context(fmt::format("reading {}", shown(disc_path))));
}

const KnownGame* identify(std::span<const KnownGame> games, std::string_view sha1) {
  // The first match wins, and the pointer leads into the caller's table, so it holds only as long
  // as that table does.
  auto found = std::find_if(games.begin(), games.end(),
                            [&](const KnownGame& game) { return ascii_iequal(game.elf_sha1, sha1); });
  return found == games.end() ? nullptr : &*found;
}

}  // namespace

// Splits each line at its first '=', so "Ver=1.00\r" gives key VER and value 1.00. Keys match in
// either case, a repeated key keeps its last value, and lines without '=' or with other keys are
// passed over. Only BOOT2 is required; an empty BOOT2 value still counts as present and is left
// for boot2_path to refuse.
std::optional<SystemCnf> parse_system_cnf(std::string_view text) {
  std::optional<std::string> boot2;
  std::optional<std::string> ver;
  std::optional<std::string> vmode;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its newline; pos then becomes size + 1, which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key(trim_ascii(line.substr(0, equals)));
    std::transform(key.begin(), key.end(), key.begin(), ascii_upper);
    std::string value(trim_ascii(line.substr(equals + 1)));
    if (key == "BOOT2") {
      boot2 = std::move(value);
    } else if (key == "VER") {
      ver = std::move(value);
    } else if (key == "VMODE") {
      vmode = std::move(value);
    }
  }
  if (!boot2) return std::nullopt;
  return SystemCnf{std::move(*boot2), std::move(ver), std::move(vmode)};
}

// Traced with cdrom0:\SLUS_208.27;1: the device before the first colon is cdrom0, the rest is cut
// at ';' to \SLUS_208.27, and the leading separators go, leaving SLUS_208.27. Nothing is returned
// for another device or when no name remains.
std::optional<std::string> boot2_path(std::string_view boot2) {
  const std::size_t colon = boot2.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!ascii_iequal(boot2.substr(0, colon), "cdrom0")) return std::nullopt;
  std::string_view rest = boot2.substr(colon + 1);
  rest = rest.substr(0, rest.find(';'));
  const std::size_t first = rest.find_first_not_of("\\/");
  if (first == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(first));
}

std::vector<std::string> check_boot_path(const SystemCnf& cnf, const KnownGame& game) {
  // The whole text counts, version included: ";2" or a doubled backslash is reported although
  // boot2_path and find_entry still reach the same file.
  if (ascii_iequal(cnf.boot2, game.boot2)) return {};
  return {fmt::format("SYSTEM.CNF boots {}, expected {}", cnf.boot2, game.boot2)};
}

Result<Disc> inspect_disc(const std::filesystem::path& path, std::span<const KnownGame> games) {
  auto opened = open_image(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  IsoImage& image = opened->image;

  auto cnf_entry = find_entry(image, SYSTEM_CNF);
  if (!cnf_entry) return lookup_error(cnf_entry.error(), SYSTEM_CNF);
  // The outer result tells whether the lookup worked, the inner optional whether the file exists.
  if (!*cnf_entry) return fail("the disc has no SYSTEM.CNF: it is not a PS2 game disc");
  if (const std::uint64_t size = (*cnf_entry)->total_size(); size > MAX_SYSTEM_CNF_SIZE) {
    return fail("SYSTEM.CNF is {} bytes, far more than a PS2 game disc's (at most {}): it is not a PS2 game disc", size,
                MAX_SYSTEM_CNF_SIZE);
  }
  auto cnf_bytes = read_entry(image, **cnf_entry);
  if (!cnf_bytes) return read_error(cnf_bytes.error(), SYSTEM_CNF);
  auto cnf = parse_system_cnf(
      utf8_lossy(std::string_view(reinterpret_cast<const char*>(cnf_bytes->data()), cnf_bytes->size())));
  if (!cnf) return fail("SYSTEM.CNF has no BOOT2 line: it is not a PS2 game disc");

  auto elf_path = boot2_path(cnf->boot2);
  if (!elf_path) return fail("SYSTEM.CNF boots {}, not a file on the disc", shown(cnf->boot2));
  auto elf_entry = find_entry(image, *elf_path);
  if (!elf_entry) return lookup_error(elf_entry.error(), *elf_path);
  if (!*elf_entry) return fail("the boot file {} named in SYSTEM.CNF is missing", shown(*elf_path));
  // Checked before reading, so an oversized record is never loaded.
  const std::uint64_t elf_size = (*elf_entry)->total_size();
  if (elf_size > elf::PS2_RAM_SIZE) return fail("the boot file {} is larger than PS2 memory", shown(*elf_path));
  auto elf_bytes = read_entry(image, **elf_entry);
  if (!elf_bytes) return read_error(elf_bytes.error(), *elf_path);
  auto boot_elf = elf::read_boot_elf(*elf_bytes);
  if (!boot_elf) {
    return fail(boot_elf.error().to_error().context(fmt::format("reading the boot file {}", shown(*elf_path))));
  }

  std::optional<Game> game;
  std::vector<std::string> problems;
  if (const KnownGame* known = identify(games, boot_elf->sha1)) {
    game = known->game();
    problems = check_boot_path(*cnf, *known);
  } else {
    problems.push_back(fmt::format("this disc's boot file ({}, SHA-1 {}) is not a supported game. Supported: {}",
                                   *elf_path, boot_elf->sha1, fmt::join(supported_game_list(games), ", ")));
  }

  std::vector<DiscSegment> segments;
  segments.reserve(boot_elf->segments.size());
  for (const elf::ElfSegment& s : boot_elf->segments) {
    // Bit 0 of the ELF segment flags is PF_X, execute permission.
    segments.push_back({s.vaddr, s.memsz, s.filesz, (s.flags & 1) != 0});
  }
  std::vector<DiscSection> sections;
  sections.reserve(boot_elf->sections.size());
  for (const elf::ElfSection& s : boot_elf->sections) sections.push_back({s.name, s.addr, s.size, s.executable});

  // Copied out first: the initialisers below run in order, and boot_elf is moved from before
  // elf_sha1 and entry are set.
  const std::uint32_t entry = boot_elf->entry;
  std::string sha1 = boot_elf->sha1;
  return Disc{
      .disc_image = std::move(opened->image),
      .boot_elf = std::move(*boot_elf),
      .volume_id = std::move(opened->volume_id),
      .system_id = std::move(opened->system_id),
      .sectors = opened->sectors,
      .boot2 = std::move(cnf->boot2),
      .version = std::move(cnf->ver),
      .video_mode = std::move(cnf->vmode),
      .elf_path = std::move(*elf_path),
      .elf_size = elf_size,
      .elf_sha1 = std::move(sha1),
      .entry = entry,
      .segments = std::move(segments),
      .sections = std::move(sections),
      .game = std::move(game),
      .problems = std::move(problems),
  };
}

}  // namespace osprey::iso
