/*
 * Pins the supported-game table and the runtime binding list to fixed values, so that an edit to
 * either shows up as a failing test. The one record is compared field by field and tied to the
 * shared list by address; the list itself is then checked for position, text form and duplicates.
 * The display text for records is checked on the real table, on two made-up records and on none.
 */
#include "osprey/iso/game.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace osprey::iso {
namespace {

bool is_binding_text(std::string_view text) {
  const std::size_t at = text.find("@0x");
  // An empty name has to be refused here, since all_of is true for an empty range. In
  // "sceFsInit@0x00351FB0" the mark is at 9, so the name is 9 characters long and the digits start
  // at 12.
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view name = text.substr(0, at);
  const std::string_view digits = text.substr(at + 3);
  auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto upper_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return std::ranges::all_of(name, name_char) && digits.size() == 8 && std::ranges::all_of(digits, upper_hex);
}

// Turns the ranges into pairs, which gtest can compare and print.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(const std::vector<AddrRange>& ranges) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const auto& r : ranges) out.emplace_back(r.start, r.end);
  return out;
}

TEST(SupportedGames, HoldTheOneSupportedRecord) {
  ASSERT_EQ(SUPPORTED_GAMES.size(), 1u);
  const KnownGame& game = SUPPORTED_GAMES.front();
  EXPECT_EQ(game.title, "Manhunt");
  EXPECT_EQ(game.region, "USA");
  EXPECT_EQ(game.serial, "SLUS_208.27");
  EXPECT_EQ(game.boot2, "cdrom0:\\SLUS_208.27;1");
  EXPECT_EQ(game.version, "1.02");
  // A build setting: empty (no disc matches) or the digest in lower case.
  EXPECT_TRUE(game.elf_sha1.empty() ||
              (game.elf_sha1.size() == 40 && std::ranges::all_of(game.elf_sha1, [](char c) {
                 return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               })))
      << game.elf_sha1;

  EXPECT_EQ(game.layout.code.start, 0x100000u);
  EXPECT_EQ(game.layout.code.end, 0x542570u);
  EXPECT_EQ(game.layout.ctors.start, 0x542570u);
  EXPECT_EQ(game.layout.ctors.end, 0x5426BCu);
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(pairs(game.layout.no_code), (Pairs{{0x45A600, 0x48CF58}, {0x48E2F8, 0x53C500}}));
  // The data ranges repeat the two no_code ranges and add a third, which starts where ctors ends
  // (0x5426BC).
  EXPECT_EQ(pairs(game.layout.data), (Pairs{{0x45A600, 0x48CF58}, {0x48E2F8, 0x53C500}, {0x5426BC, 0x548B00}}));
  EXPECT_EQ(game.frame_limit, std::optional<std::uint32_t>(0x548960));

  ASSERT_EQ(game.bindings.size(), 68u);
  // Equal addresses show that the record views the shared list and holds no copy of it.
  EXPECT_EQ(game.bindings.data(), RUNTIME_BINDINGS.data());

  const Game identity = game.game();
  EXPECT_EQ(identity.title, "Manhunt");
  EXPECT_EQ(identity.region, "USA");
  EXPECT_EQ(identity.serial, "SLUS_208.27");
}

TEST(RuntimeBindings, KeepTheirTextsAndOrder) {
  // The first binding of each group, by position.
  const std::vector<std::pair<std::size_t, std::string_view>> marks = {
      {0, "sceSifGetSreg@0x00350210"},   {15, "sceSifRpcLoop@0x00351918"},
      {16, "sceFsInit@0x00351FB0"},      {22, "sceIoctl@0x00352DE0"},
      {23, "sceSifInitIopHeap@0x00355038"}, {34, "sceSifRebootIop@0x00356488"},
      {35, "sceCdGetError@0x003576D8"},  {47, "sceCdTrayReq@0x00358D78"},
      {48, "scePadInit@0x00130508"},     {67, "scePadGetModVersion@0x001316B8"},
  };
  for (const auto& [index, text] : marks) EXPECT_EQ(RUNTIME_BINDINGS[index], text) << index;

  std::set<std::string_view> seen;
  for (std::string_view binding : RUNTIME_BINDINGS) {
    EXPECT_TRUE(is_binding_text(binding)) << binding;
    // insert gives false in second when an equal text is already in the set; string_view compares
    // by content, not by address.
    EXPECT_TRUE(seen.insert(binding).second) << "twice: " << binding;
  }
}

TEST(SupportedGameList, OneTextPerRecord) {
  EXPECT_EQ(supported_game_list(SUPPORTED_GAMES), (std::vector<std::string>{"Manhunt (USA, SLUS_208.27)"}));
  const std::vector<KnownGame> two = {
      KnownGame{.title = "One", .region = "EU", .serial = "SLES_000.01"},
      KnownGame{.title = "Two", .region = "JP", .serial = "SLPS_000.02"},
  };
  EXPECT_EQ(supported_game_list(two), (std::vector<std::string>{"One (EU, SLES_000.01)", "Two (JP, SLPS_000.02)"}));
  EXPECT_TRUE(supported_game_list({}).empty());
}

}  // namespace
}  // namespace osprey::iso
