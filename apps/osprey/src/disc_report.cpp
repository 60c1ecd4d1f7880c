/*
 * Renders one inspected disc either as aligned text for a person or as a JSON document. Both
 * functions only read the disc and return a string, so printing is left to the caller. They walk
 * the same fields but treat gaps differently: the text uses words such as "(none)" and "not
 * supported", while the JSON keeps the key and gives it a null value.
 */
#include "disc_report.hpp"

#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "osprey/core/disc_report_format.hpp"
#include "osprey/core/json_optional.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::cli {

std::string disc_report_text(const std::filesystem::path& iso, const iso::Disc& disc) {
  std::string out;
  // Texts from the disc may hold terminal controls; none reaches the terminal.
  auto line = [&out](fmt::string_view label, const std::string& value) {
    // Pads the label to twelve columns so the colons line up; the longest one, "entry point", has
    // eleven characters. A longer label would not be cut but would push its colon out of line.
    fmt::format_to(std::back_inserter(out), "{:<12}: {}\n", label, escape_controls(value));
  };
  line("disc", platform::path_to_utf8(iso));
  line("volume", fmt::format("{} ({}), {} sectors", disc.volume_id, disc.system_id, disc.sectors));
  line("BOOT2", disc.boot2);
  line("version", disc.version.value_or("(none)"));
  line("video mode", disc.video_mode.value_or("(none)"));
  line("boot ELF", fmt::format("{} ({} bytes)", disc.elf_path, disc.elf_size));
  line("ELF SHA-1", disc.elf_sha1);
  // The width of ten counts the "0x", which leaves eight digits: 0x100008 prints as 0x00100008.
  line("entry point", fmt::format("{:#010x}", disc.entry));
  for (const auto& s : disc.segments) {
    // The end is one past the last byte: 0x00100000 with a memory size of 0x2000 prints as
    // 0x00100000-0x00102000. It uses the size in memory, which can be larger than the size in the
    // file.
    const std::uint32_t end = s.vaddr + s.memsz;  // a 32-bit sum, as printed
    line("segment", fmt::format("{:#010x}-{:#010x} ({} bytes in file){}", s.vaddr, end, s.filesz,
                                s.executable ? ", code" : ""));
  }
  for (const auto& s : disc.sections) {
    const std::uint32_t end = s.addr + s.size;
    line("section", fmt::format("{:#010x}-{:#010x} {}{}", s.addr, end, s.name, s.executable ? " (code)" : ""));
  }
  if (disc.game) {
    line("game", fmt::format("{} ({}, {})", disc.game->title, disc.game->region, disc.game->serial));
  } else {
    line("game", "not supported");
  }
  for (const auto& problem : disc.problems) line("PROBLEM", problem);
  return out;
}

std::string disc_report_json(const iso::Disc& disc) {
  namespace key = disc_report;
  using Json = nlohmann::ordered_json;
  // Starting from an explicit array makes a disc without segments give [] and not null.
  Json segments = Json::array();
  for (const auto& s : disc.segments) {
    segments.push_back(Json{{key::segment::VADDR, s.vaddr},
                            {key::segment::MEMSZ, s.memsz},
                            {key::segment::FILESZ, s.filesz},
                            {key::segment::EXECUTABLE, s.executable}});
  }
  Json sections = Json::array();
  for (const auto& s : disc.sections) {
    sections.push_back(Json{{key::section::NAME, s.name},
                            {key::section::ADDR, s.addr},
                            {key::section::SIZE, s.size},
                            {key::section::EXECUTABLE, s.executable}});
  }
  // Stays null when no game matched, so the "game" key is present either way.
  Json game = nullptr;
  if (disc.game) {
    game = Json{{key::game::TITLE, disc.game->title},
                {key::game::REGION, disc.game->region},
                {key::game::SERIAL, disc.game->serial}};
  }
  // ordered_json writes keys in the order they are first assigned, so the order of these lines is
  // the order in the output.
  Json doc = Json::object();
  doc[key::VOLUME_ID] = disc.volume_id;
  doc[key::SYSTEM_ID] = disc.system_id;
  doc[key::SECTORS] = disc.sectors;
  doc[key::BOOT2] = disc.boot2;
  doc[key::VERSION] = json_or_null(disc.version);
  doc[key::VIDEO_MODE] = json_or_null(disc.video_mode);
  doc[key::ELF_PATH] = disc.elf_path;
  doc[key::ELF_SIZE] = disc.elf_size;
  doc[key::ELF_SHA1] = disc.elf_sha1;
  // Addresses are plain JSON numbers here, not hex text: 0x00100008 is written as 1048584.
  doc[key::ENTRY] = disc.entry;
  doc[key::SEGMENTS] = std::move(segments);
  doc[key::SECTIONS] = std::move(sections);
  doc[key::GAME] = std::move(game);
  doc[key::PROBLEMS] = disc.problems;
  // Texts from the disc are UTF-8 already; replacing instead of throwing
  // keeps a stray invalid byte from turning a report into a crash.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace osprey::cli
