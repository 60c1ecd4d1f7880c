#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/iso/iso_image.hpp"

namespace osprey::iso {

/// The SYSTEM.CNF values that matter.
struct SystemCnf {
  std::string boot2;
  std::optional<std::string> ver;
  std::optional<std::string> vmode;
};

struct DiscSegment {
  std::uint32_t vaddr = 0;
  std::uint32_t memsz = 0;
  std::uint32_t filesz = 0;
  bool executable = false;
};

struct DiscSection {
  std::string name;
  std::uint32_t addr = 0;
  std::uint32_t size = 0;
  bool executable = false;
};

/// The report of one disc image. Holds the open image and the parsed boot
/// executable for the stages that read them again.
struct Disc {
  IsoImage disc_image;
  elf::BootElf boot_elf;
  std::string volume_id;
  std::string system_id;
  std::uint32_t sectors = 0;
  std::string boot2;
  std::optional<std::string> version;
  std::optional<std::string> video_mode;
  std::string elf_path;
  std::uint64_t elf_size = 0;
  std::string elf_sha1;
  std::uint32_t entry = 0;
  std::vector<DiscSegment> segments;
  std::vector<DiscSection> sections;
  std::optional<Game> game;
  std::vector<std::string> problems;
};

/// Reads a disc image and says what it is, against a table of known games.
Result<Disc> inspect_disc(const std::filesystem::path& path, std::span<const KnownGame> games);

std::optional<SystemCnf> parse_system_cnf(std::string_view text);
std::optional<std::string> boot2_path(std::string_view boot2);
/// The problems of a recognised disc: empty, or one text.
std::vector<std::string> check_boot_path(const SystemCnf& cnf, const KnownGame& game);

}  // namespace osprey::iso
