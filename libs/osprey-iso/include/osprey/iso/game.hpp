#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::iso {

/// The identity of a supported game.
struct Game {
  std::string title;
  std::string region;
  std::string serial;
};

/// An address range in PS2 memory: start included, end excluded.
struct AddrRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

/// Where the game's code, constructor table and code-pointer data lie.
struct CodeLayout {
  AddrRange code;
  AddrRange ctors;
  std::vector<AddrRange> no_code;
  std::vector<AddrRange> data;
};

/// One supported game's record.
struct KnownGame {
  std::string_view title;
  std::string_view region;
  std::string_view serial;
  std::string_view boot2;
  std::string_view version;
  std::string_view elf_sha1;
  CodeLayout layout;
  std::span<const std::string_view> bindings;
  std::optional<std::uint32_t> frame_limit;

  Game game() const { return {std::string(title), std::string(region), std::string(serial)}; }
};

/// The runtime bindings of the supported game, in table order.
extern const std::array<std::string_view, 68> RUNTIME_BINDINGS;

/// The table of supported games.
extern const std::vector<KnownGame> SUPPORTED_GAMES;

/// One "{title} ({region}, {serial})" text per known game.
std::vector<std::string> supported_game_list(std::span<const KnownGame> games);

}  // namespace osprey::iso
