// The disc report: written by `inspect`'s writer from a real inspection of a
// synthetic disc, read back by the launcher's reader.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/reports.hpp"
#include "disc_report.hpp"
#include "known_game_program.hpp"
#include "osprey/core/disc_report_format.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/iso/disc.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "settings/config.hpp"

namespace osprey {
namespace {

using testing::TempDir;

// One synthetic disc: the text of its SYSTEM.CNF, and whether the inspection is given a table that
// holds the test game or an empty one.
struct Case {
  const char* name;
  std::string system_cnf;
  bool known;  ///< the synthetic game in the table of known games
};

// Texts from SYSTEM.CNF reach the report as they are, JSON's special
// characters and a byte that is not UTF-8 included.
const std::string BOOT2_LINE = std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\n";
// The first case must stay one whose report names a game, because the key order test inspects
// CASES[0] and looks inside its game object. In the last case VMODE holds C3 A9, a valid two-byte
// character, and then 9B, a continuation byte without a lead; that single byte is what makes the
// text invalid UTF-8.
const Case CASES[] = {
    {"the known game", BOOT2_LINE + "VER = 1.00\nVMODE = NTSC\n", true},
    {"another game without VER", BOOT2_LINE + "VMODE = PAL\n", false},
    {"the known game booting another file", "BOOT2 = cdrom0:\\TEST_000.01;2\nVER = 1.00\n", true},
    {"quotes, backslashes and controls", BOOT2_LINE + "VER = 1.\"0\\0\x1b\tX\nVMODE = \xC3\xA9\x9bN\n", true},
};

// Writes the case's image into `dir` and inspects it. The executable is filed under
// TEST_GAME_SERIAL in every case, also where BOOT2 names TEST_000.01. The checks are EXPECT
// because gtest's ASSERT macros need a function that returns void.
iso::Disc inspect(const TempDir& dir, const Case& c) {
  const std::filesystem::path image = dir / "game.iso";
  auto layout = testing::IsoWriter()
                    .volume_id("TEST_DISC")
                    .system_id("PLAYSTATION")
                    .file("SYSTEM.CNF", c.system_cnf)
                    .file(TEST_GAME_SERIAL, testing::minimal_ps2_elf())
                    .write(image);
  EXPECT_TRUE(layout);
  std::vector<iso::KnownGame> games;
  if (c.known) games.push_back(cli::testing::test_known_game());
  auto disc = iso::inspect_disc(image, games);
  EXPECT_TRUE(disc) << (disc ? "" : disc.error().message());
  return std::move(disc.value());
}

/// A text as it arrives: the writer replaces what is not UTF-8.
std::optional<std::string> as_written(const std::optional<std::string>& text) {
  // An absent text stays absent, so a disc without VER must be read back without a version and not
  // with an empty one.
  if (!text) return std::nullopt;
  return utf8_lossy(*text);
}

TEST(DiscReportFormat, WhatInspectWritesTheLauncherReadsBack) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const iso::Disc disc = inspect(dir, c);
    const std::string json = cli::disc_report_json(disc);

    auto read = launcher::parse_disc_report(json);
    // Fatal, since every check below dereferences `read`; the JSON is printed with the error to
    // show what was refused.
    ASSERT_TRUE(read) << launcher::one_line(read.error()) << "\n" << json;
    EXPECT_EQ(read->volume_id, disc.volume_id);
    EXPECT_EQ(read->boot2, disc.boot2);
    EXPECT_EQ(read->version, as_written(disc.version));
    EXPECT_EQ(read->video_mode, as_written(disc.video_mode));
    EXPECT_EQ(read->elf_sha1, disc.elf_sha1);
    // Both sides must agree on whether there is a game before the fields are compared, or
    // `read->game` could be dereferenced while empty.
    ASSERT_EQ(read->game.has_value(), disc.game.has_value());
    if (disc.game) {
      EXPECT_EQ(read->game->title, disc.game->title);
      EXPECT_EQ(read->game->region, disc.game->region);
      EXPECT_EQ(read->game->serial, disc.game->serial);
    }
    EXPECT_EQ(read->problems, disc.problems);
  }
}

TEST(DiscReportFormat, TheWriterGivesEveryKeyInTheDefinedOrder) {
  const TempDir dir;
  // ordered_json keeps the keys in the order of the text; the plain json type would sort them by
  // name and hide a moved key.
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(cli::disc_report_json(inspect(dir, CASES[0])));
  std::vector<std::string> keys;
  for (const auto& item : doc.items()) keys.push_back(item.key());
  // Comparing whole vectors makes a missing, an additional and a moved key fail alike.
  EXPECT_EQ(keys, std::vector<std::string>(disc_report::KEYS.begin(), disc_report::KEYS.end()));
  EXPECT_TRUE(doc[disc_report::SEGMENTS][0].contains(disc_report::segment::VADDR));
  EXPECT_TRUE(doc[disc_report::SECTIONS][0].contains(disc_report::section::NAME));
  EXPECT_TRUE(doc[disc_report::GAME].contains(disc_report::game::SERIAL));
}

}  // namespace
}  // namespace osprey
