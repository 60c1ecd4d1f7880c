// The `inspect` subcommand: the disc report as aligned text or as JSON.

#include <iterator>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "osprey/core/env_paths.hpp"
#include "osprey/core/json_optional.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/iso/disc.hpp"
#include "osprey/platform/env.hpp"
#include "stdout.hpp"

namespace osprey::cli {
namespace {

// Each row passes through the one lambda below, which pads the label and escapes the value. A new
// row should use it as well, since volume names, paths and section names come from the disc.
std::string text_report(const std::filesystem::path& iso, const iso::Disc& disc) {
  std::string out;
  // Texts from the disc may hold terminal controls; none reaches the terminal.
  auto line = [&out](fmt::string_view label, const std::string& value) {
    fmt::format_to(std::back_inserter(out), "{:<12}: {}\n", label, escape_controls(value));
  };
  line("disc", platform::path_to_utf8(iso));
  line("volume", fmt::format("{} ({}), {} sectors", disc.volume_id, disc.system_id, disc.sectors));
  line("BOOT2", disc.boot2);
  line("version", disc.version.value_or("(none)"));
  line("video mode", disc.video_mode.value_or("(none)"));
  line("boot ELF", fmt::format("{} ({} bytes)", disc.elf_path, disc.elf_size));
  line("ELF SHA-1", disc.elf_sha1);
  // The width of 10 includes the "0x", so 0x100008 is printed as 0x00100008 and addresses line up.
  line("entry point", fmt::format("{:#010x}", disc.entry));
  for (const auto& s : disc.segments) {
    // The end is the first address after the segment. The sum wraps at 32 bits: 0xfffff000 plus
    // 0x2000 gives 0x1000.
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
  // Gives each problem its own row; a usable disc has none.
  for (const auto& problem : disc.problems) line("PROBLEM", problem);
  return out;
}

// Carries the same disc data as the text, but without the image path, and with addresses as plain
// numbers instead of hex strings. The values go in without escape_controls because JSON has its
// own escaping of control characters.
std::string json_report(const iso::Disc& disc) {
  using Json = nlohmann::ordered_json;
  Json doc = Json::object();
  doc["volume_id"] = disc.volume_id;
  doc["system_id"] = disc.system_id;
  doc["sectors"] = disc.sectors;
  doc["boot2"] = disc.boot2;
  doc["version"] = json_or_null(disc.version);
  doc["video_mode"] = json_or_null(disc.video_mode);
  doc["elf_path"] = disc.elf_path;
  doc["elf_size"] = disc.elf_size;
  doc["elf_sha1"] = disc.elf_sha1;
  doc["entry"] = disc.entry;
  Json segments = Json::array();
  for (const auto& s : disc.segments) {
    segments.push_back(Json{{"vaddr", s.vaddr}, {"memsz", s.memsz}, {"filesz", s.filesz}, {"executable", s.executable}});
  }
  doc["segments"] = std::move(segments);
  Json sections = Json::array();
  for (const auto& s : disc.sections) {
    sections.push_back(Json{{"name", s.name}, {"addr", s.addr}, {"size", s.size}, {"executable", s.executable}});
  }
  doc["sections"] = std::move(sections);
  // An unknown game is written as null, so the key is present either way. Both branches are
  // spelled as Json because the conditional operator needs a common type.
  doc["game"] = disc.game ? Json{{"title", disc.game->title}, {"region", disc.game->region}, {"serial", disc.game->serial}}
                          : Json(nullptr);
  doc["problems"] = disc.problems;
  // Texts from the disc are UTF-8 already; replacing instead of throwing
  // keeps a stray invalid byte from turning a report into a crash.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

// Returns an error when the image cannot be resolved or inspected. Once there is a report, the
// verdict is in the exit code: 0 for a known game without problems, 2 otherwise.
Result<ExitCode> inspect_command(const CommandArgs& args) {
  auto iso = resolve_iso(args.iso);
  if (!iso) return std::unexpected(std::move(iso.error()));
  auto disc = iso::inspect_disc(*iso, args.games);
  if (!disc) return std::unexpected(std::move(disc.error()));

  // Written before the verdict, so an unusable disc still gets its full report, with the reasons
  // in it.
  write_stdout(args.json ? json_report(*disc) : text_report(*iso, *disc));
  // A disc that cannot be recompiled is reported, not failed.
  if (!disc->game || !disc->problems.empty()) return ExitCode::NotUsable;
  return ExitCode::Success;
}

}  // namespace osprey::cli
