/*
 * Runs inspect_disc and its helpers against small disc images built for each case, from a valid
 * disc to ones with false records. The fixture's tests mostly write an image with IsoWriter to a
 * temporary folder, inspect it and compare the report or the chain of error messages; the last
 * three tests call the text helpers directly, without an image. CNF, game_elf, GAME_SHA1 and
 * test_game describe the same invented game and must keep agreeing with each other.
 */
#include "osprey/iso/disc.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "osprey/elf/sha1.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::iso {
namespace {

using testing::ElfBuilder;
using testing::Fill;
using testing::IsoWriter;
using testing::TempDir;

constexpr std::uint64_t RAM = 0x2000000;
const std::string BOOT2 = "cdrom0:\\TEST_000.01;1";
// Built from BOOT2, which must stay defined above it: these constants are initialised in order.
const std::string CNF = "BOOT2 = " + BOOT2 + "\r\nVER = 1.00\r\nVMODE = PAL\r\n";

/// The synthetic game's boot executable: code and a .bss-like data segment.
std::vector<std::uint8_t> game_elf() {
  using namespace osprey::testing;
  // The data segment is given first although its address is higher, so the test can see that the
  // report has segments in address order. It holds 0x10 bytes in the file and 0x80 in memory; .bss
  // at 0x200010 covers the remaining 0x70.
  return ElfBuilder()
      .entry(0x100008)
      .load(0x200000, filler_bytes(0x10, 9), 0x80, PF_R | PF_W)
      .load(0x100000, filler_bytes(0x100, 3), std::nullopt, PF_R | PF_X)
      .section({.name = ".text", .flags = SHF_ALLOC | SHF_EXECINSTR, .addr = 0x100000, .size = 0x100})
      .section({.name = ".bss", .type = SHT_NOBITS, .flags = SHF_ALLOC | SHF_WRITE, .addr = 0x200010, .size = 0x70})
      .build();
}

/// Directory records packed into sectors, none crossing a sector's end.
std::vector<std::uint8_t> packed(const std::vector<std::vector<std::uint8_t>>& records) {
  std::vector<std::uint8_t> all;
  std::size_t in_sector = 0;
  for (const auto& record : records) {
    // With 46-byte records, 44 fill 2024 bytes and the next would cross the end, so 24 zeros come
    // first; read_dir takes a zero length as the end of the sector. The last sector is not padded.
    if (in_sector + record.size() > 2048) {
      all.resize(all.size() + 2048 - in_sector, 0);
      in_sector = 0;
    }
    all.insert(all.end(), record.begin(), record.end());
    in_sector += record.size();
  }
  return all;
}

/// `count` records of one multi-extent file, every piece the same `size`
/// bytes at block `lba`: a file that claims `count` times what it holds.
std::vector<std::vector<std::uint8_t>> repeated_pieces(std::string_view name, int count, std::uint32_t lba,
                                                       std::uint32_t size) {
  std::vector<std::vector<std::uint8_t>> records;
  for (int i = 0; i < count; ++i) {
    // Every record but the last carries the multi-extent flag; without that ending, read_dir would
    // reject the directory before any size check is reached.
    records.push_back(testing::dir_record(name, lba, size, i + 1 < count ? testing::ISO_FLAG_MULTI_EXTENT : 0));
  }
  return records;
}

/// Any other valid executable.
std::vector<std::uint8_t> other_elf() { return testing::minimal_ps2_elf(); }

// Computed from the bytes rather than written down, so it follows any change to game_elf.
const std::string GAME_SHA1 = sha1_hex(game_elf());

// Only the digest varies. The boot path equals BOOT2, so a disc with CNF gives no boot path
// problem.
KnownGame test_game(std::string_view sha1) {
  return KnownGame{.title = "Test Game", .region = "EU", .serial = "TEST_000.01", .boot2 = "cdrom0:\\TEST_000.01;1",
                   .version = "1.00", .elf_sha1 = sha1};
}

// Every image goes to the same path, so a second write within a test takes the place of the first,
// which the table tests rely on. inspect() knows the test game alone, while the other overload
// takes any table.
class InspectDiscTest : public ::testing::Test {
 protected:
  std::filesystem::path image() const { return dir_ / "disc.iso"; }

  void write(const IsoWriter& writer) {
    auto written = writer.write(image());
    ASSERT_TRUE(written) << written.error().message();
  }

  Result<Disc> inspect(std::span<const KnownGame> games) { return inspect_disc(image(), games); }
  Result<Disc> inspect() {
    const KnownGame game = test_game(GAME_SHA1);
    return inspect_disc(image(), std::span(&game, 1));
  }

  TempDir dir_;
};

TEST_F(InspectDiscTest, ReportsTheSupportedGame) {
  write(IsoWriter().volume_id("TEST_DISC").file("SYSTEM.CNF", CNF).file("TEST_000.01", game_elf()).file("DATA/X.BIN", "x"));
  auto disc = inspect();
  ASSERT_TRUE(disc) << disc.error().message();
  EXPECT_EQ(disc->volume_id, "TEST_DISC");
  EXPECT_EQ(disc->system_id, "PLAYSTATION");
  // The sector count comes from the volume descriptor and must agree with the real file length.
  EXPECT_EQ(std::uint64_t{disc->sectors} * 2048, std::filesystem::file_size(image()));
  EXPECT_EQ(disc->boot2, BOOT2);
  EXPECT_EQ(disc->version, std::optional<std::string>("1.00"));
  EXPECT_EQ(disc->video_mode, std::optional<std::string>("PAL"));
  EXPECT_EQ(disc->elf_path, "TEST_000.01");
  EXPECT_EQ(disc->elf_size, game_elf().size());
  EXPECT_EQ(disc->elf_sha1, GAME_SHA1);
  EXPECT_EQ(disc->entry, 0x100008u);

  ASSERT_EQ(disc->segments.size(), 2u);  // in address order
  EXPECT_EQ(disc->segments[0].vaddr, 0x100000u);
  EXPECT_EQ(disc->segments[0].memsz, 0x100u);
  EXPECT_EQ(disc->segments[0].filesz, 0x100u);
  EXPECT_TRUE(disc->segments[0].executable);
  EXPECT_EQ(disc->segments[1].vaddr, 0x200000u);
  EXPECT_EQ(disc->segments[1].memsz, 0x80u);
  EXPECT_EQ(disc->segments[1].filesz, 0x10u);
  EXPECT_FALSE(disc->segments[1].executable);
  ASSERT_EQ(disc->sections.size(), 2u);
  EXPECT_EQ(disc->sections[0].name, ".text");
  EXPECT_EQ(disc->sections[0].addr, 0x100000u);
  EXPECT_EQ(disc->sections[0].size, 0x100u);
  EXPECT_TRUE(disc->sections[0].executable);
  EXPECT_EQ(disc->sections[1].name, ".bss");
  EXPECT_FALSE(disc->sections[1].executable);

  ASSERT_TRUE(disc->game);
  EXPECT_EQ(disc->game->title, "Test Game");
  EXPECT_EQ(disc->game->region, "EU");
  EXPECT_EQ(disc->game->serial, "TEST_000.01");
  EXPECT_TRUE(disc->problems.empty());

  // The report keeps the image open and the parsed executable for later stages.
  EXPECT_EQ(disc->boot_elf.base, 0x100000u);
  // Looked up through the image moved into the report, which shows that it is still usable after
  // inspect_disc has returned.
  auto data = find_entry(disc->disc_image, "DATA/X.BIN");
  ASSERT_TRUE(data && *data);
  auto bytes = read_entry(disc->disc_image, **data);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, std::vector<std::uint8_t>{'x'});
}

// Each case names the whole error chain, outermost first, so both the context added by
// inspect_disc and the cause below it are fixed. A changed message text along the way fails here.
TEST_F(InspectDiscTest, FailuresSayWhatIsWrong) {
  const std::string path = platform::path_to_utf8(dir_ / "disc.iso");
  // A disc with the given SYSTEM.CNF and a valid boot file, so the text alone causes the failure.
  auto cnf = [](std::string text) { return std::move(IsoWriter().file("SYSTEM.CNF", text).file("TEST_000.01", game_elf())); };
  struct Case {
    const char* label;
    std::function<IsoWriter()> disc;
    std::vector<std::string> chain;  ///< a cause ending in '*' is compared as a prefix
  };
  const std::vector<Case> cases = {
      {"not an image", [] { return std::move(IsoWriter().image_size(2047)); },
       {"reading " + path, "not an ISO 9660 image: the image is too short for a volume descriptor"}},
      {"corrupt root",
       [] {
         std::vector<std::uint8_t> records(2048, 0);
         // 20 is below the 34-byte minimum but stays inside the sector, so the crossing check
         // passes and the length check answers.
         records[0] = 20;
         return std::move(IsoWriter().raw_dir("", records));
       },
       {"looking for SYSTEM.CNF on the disc", "corrupt directory record at sector 18: record shorter than 34 bytes"}},
      {"no SYSTEM.CNF", [] { return std::move(IsoWriter().file("TEST_000.01", game_elf())); },
       {"the disc has no SYSTEM.CNF: it is not a PS2 game disc"}},
      {"SYSTEM.CNF past the image end",
       [] { return std::move(IsoWriter().raw_dir("", testing::dir_record("SYSTEM.CNF;1", 900000, 10))); },
       {"reading SYSTEM.CNF at sector 900000", "reading the disc image: unexpected end of file"}},
      // 200 pieces of 4 KiB at block 0: 800 KiB claimed by a 100 KiB image.
      {"SYSTEM.CNF amplified",
       [] { return std::move(IsoWriter().raw_dir("", packed(repeated_pieces("SYSTEM.CNF;1", 200, 0, 4096))).image_size(100 * 1024)); },
       {"SYSTEM.CNF is 819200 bytes, far more than a PS2 game disc's (at most 16384): it is not a PS2 game disc"}},
      {"SYSTEM.CNF too large",
       [] { return std::move(IsoWriter().sparse_file("SYSTEM.CNF", 16 * 1024 + 1).file("TEST_000.01", game_elf())); },
       {"SYSTEM.CNF is 16385 bytes, far more than a PS2 game disc's (at most 16384): it is not a PS2 game disc"}},
      // SYSTEM.CNF's text at block 40; the boot file claims 200 times 64 KiB.
      {"boot file amplified",
       [] {
         // 200 * 65536 = 13107200 bytes is below the 32 MiB limit of inspect_disc, so it is the
         // comparison with the 102400-byte image in read_entry that stops it. The error names
         // sector 0, the block of the first piece.
         auto records = repeated_pieces("TEST_000.01;1", 200, 0, 64 * 1024);
         // Put in front, since a record placed between the pieces would break the run of the
         // multi-extent file.
         records.insert(records.begin(), testing::dir_record("SYSTEM.CNF;1", 40, static_cast<std::uint32_t>(CNF.size())));
         return std::move(IsoWriter()
                              .raw_dir("", packed(records))
                              .patch(40 * 2048, std::vector<std::uint8_t>(CNF.begin(), CNF.end()))
                              .image_size(100 * 1024));
       },
       {"reading TEST_000.01", "corrupt directory record at sector 0: extents larger than the image"}},
      {"boot file past the image end",
       [] {
         // 100 bytes fit the image by size, so the failure comes from the read at block 900000 and
         // names that sector.
         return std::move(IsoWriter().raw_dir(
             "", packed({testing::dir_record("SYSTEM.CNF;1", 40, static_cast<std::uint32_t>(CNF.size())),
                         testing::dir_record("TEST_000.01;1", 900000, 100)})).patch(40 * 2048, std::vector<std::uint8_t>(CNF.begin(), CNF.end())));
       },
       {"reading TEST_000.01 at sector 900000", "reading the disc image: unexpected end of file"}},
      // LOOP/BACK is the root: a BOOT2 path of 1,500 folders through it.
      {"boot path through a loop",
       [&] {
         std::string boot2 = "BOOT2 = cdrom0:\\";
         // 1500 rounds of 10 characters make 15030 bytes with the rest of the line, under the
         // 16384 limit, so SYSTEM.CNF is accepted and the path reaches find_entry. The root's
         // block comes up again when BACK is about to be searched for the third component, and the
         // walk stops there. The path in the message is cut short, hence the '*' in the expected
         // text.
         for (int i = 0; i < 1500; ++i) boot2 += "LOOP\\BACK\\";
         return std::move(cnf(boot2 + "TEST_000.01;1\n")
                              .raw_dir("LOOP", testing::dir_record("BACK", testing::ISO_ROOT_LBA, 2048, testing::ISO_FLAG_DIR)));
       },
       {"looking for LOOP\\BACK\\*", "corrupt directory record at sector 18: directory loop"}},
      {"control characters in the boot path", [&] { return cnf("BOOT2 = cdrom0:\\\x1b[2JX\rY\n"); },
       {"the boot file \\x1b[2JX\\rY named in SYSTEM.CNF is missing"}},
      {"no BOOT2", [&] { return cnf("VER = 1.00\nBOOT = cdrom0:\\TEST_000.01;1\n"); },
       {"SYSTEM.CNF has no BOOT2 line: it is not a PS2 game disc"}},
      {"other device", [&] { return cnf("BOOT2 = host0:TEST_000.01\n"); },
       {"SYSTEM.CNF boots host0:TEST_000.01, not a file on the disc"}},
      {"empty path", [&] { return cnf("BOOT2 = cdrom0:\\;1\n"); }, {"SYSTEM.CNF boots cdrom0:\\;1, not a file on the disc"}},
      {"missing boot file", [&] { return cnf("BOOT2 = cdrom0:\\SLUS_999.99;1\n"); },
       {"the boot file SLUS_999.99 named in SYSTEM.CNF is missing"}},
      {"boot file too large",
       [] { return std::move(IsoWriter().file("SYSTEM.CNF", CNF).sparse_file("TEST_000.01", RAM + 1)); },
       {"the boot file TEST_000.01 is larger than PS2 memory"}},
      {"boot file is a folder",
       [] { return std::move(IsoWriter().file("SYSTEM.CNF", CNF).dir("TEST_000.01")); },
       {"reading TEST_000.01", "TEST_000.01 is a directory"}},
      {"boot file not ELF", [] { return std::move(IsoWriter().file("SYSTEM.CNF", CNF).file("TEST_000.01", "MZ")); },
       {"reading the boot file TEST_000.01", "not an ELF file: *"}},
      {"boot file big-endian",
       [] { return std::move(IsoWriter().file("SYSTEM.CNF", CNF).file("TEST_000.01", ElfBuilder().big_endian().load(0x100000, {1, 2, 3, 4}).build())); },
       {"reading the boot file TEST_000.01", "not a PS2 EE executable: not little-endian"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write(c.disc());
    auto disc = inspect();
    ASSERT_FALSE(disc);
    const auto& chain = disc.error().chain();
    // Equal lengths are required first, since the loop below indexes both chains.
    ASSERT_EQ(chain.size(), c.chain.size()) << chain.front();
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (c.chain[i].ends_with('*')) {
        EXPECT_TRUE(chain[i].starts_with(c.chain[i].substr(0, c.chain[i].size() - 1))) << chain[i];
      } else {
        EXPECT_EQ(chain[i], c.chain[i]);
      }
    }
  }
}

TEST_F(InspectDiscTest, MissingImageFailsToOpen) {
  auto disc = inspect_disc(dir_ / "absent.iso", SUPPORTED_GAMES);
  ASSERT_FALSE(disc);
  // message() gives the outermost text alone. The cause below it comes from opening the file, so
  // it is counted but its wording is not compared.
  EXPECT_EQ(disc.error().message(), "opening " + platform::path_to_utf8(dir_ / "absent.iso"));
  EXPECT_EQ(disc.error().chain().size(), 2u);
}

// The digest decides which game it is, so these spelling differences do not prevent recognition;
// they only decide whether a problem is listed. Case alone is no problem, while a doubled
// backslash, another version number or a folder is, because check_boot_path compares the whole
// BOOT2 text.
TEST_F(InspectDiscTest, RecognisesTheGameWhateverTheSpelling) {
  struct Case {
    const char* label;
    std::string cnf;
    std::string file_name;       ///< as recorded on the disc
    std::string elf_path;        ///< as the report gives it
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"lower-case key, CRLF", "boot2 = cdrom0:\\TEST_000.01;1\r\nver = 1.00\r\n", "TEST_000.01", "TEST_000.01", {}},
      {"second BOOT2 wins", "BOOT2 = host0:NOPE\nBOOT2 = cdrom0:\\TEST_000.01;1\n", "TEST_000.01", "TEST_000.01", {}},
      {"boot file in another case", CNF, "test_000.01", "TEST_000.01", {}},
      {"BOOT2 in another case", "BOOT2 = CDROM0:\\test_000.01;1\n", "TEST_000.01", "test_000.01", {}},
      {"two backslashes", "BOOT2 = cdrom0:\\\\TEST_000.01;1\n", "TEST_000.01", "TEST_000.01",
       {"SYSTEM.CNF boots cdrom0:\\\\TEST_000.01;1, expected cdrom0:\\TEST_000.01;1"}},
      {"version 2", "BOOT2 = cdrom0:\\TEST_000.01;2\n", "TEST_000.01", "TEST_000.01",
       {"SYSTEM.CNF boots cdrom0:\\TEST_000.01;2, expected cdrom0:\\TEST_000.01;1"}},
      {"in a folder", "BOOT2 = cdrom0:\\BIN/TEST_000.01;1\n", "BIN/TEST_000.01", "BIN/TEST_000.01",
       {"SYSTEM.CNF boots cdrom0:\\BIN/TEST_000.01;1, expected cdrom0:\\TEST_000.01;1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write(IsoWriter().file("SYSTEM.CNF", c.cnf).file(c.file_name, game_elf()));
    auto disc = inspect();
    ASSERT_TRUE(disc) << disc.error().message();
    // The spelling from SYSTEM.CNF, not the one recorded on the disc.
    EXPECT_EQ(disc->elf_path, c.elf_path);
    ASSERT_TRUE(disc->game);
    EXPECT_EQ(disc->game->serial, "TEST_000.01");
    EXPECT_EQ(disc->problems, c.problems);
  }
}

TEST_F(InspectDiscTest, BootFileOfExactlyPs2MemoryIsRead) {
  // A valid executable padded to 32 MiB: the size check lets it through.
  auto elf = game_elf();
  // Exactly RAM bytes pass because inspect_disc refuses only a greater size;
  // FailuresSayWhatIsWrong covers RAM + 1. The digest is taken over the whole file, added zeros
  // included, so it is computed again from the padded bytes below.
  elf.resize(RAM, 0);
  write(IsoWriter().file("SYSTEM.CNF", CNF).file("TEST_000.01", elf));
  auto disc = inspect(SUPPORTED_GAMES);
  ASSERT_TRUE(disc) << disc.error().message();
  EXPECT_EQ(disc->elf_size, RAM);
  EXPECT_EQ(disc->elf_sha1, sha1_hex(elf));
}

TEST_F(InspectDiscTest, MatchesTheDigestIgnoringCaseOnly) {
  write(IsoWriter().file("SYSTEM.CNF", CNF).file("TEST_000.01", game_elf()));
  std::string upper = GAME_SHA1;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // One digit more and, below, one fewer than the 40 of a SHA-1: a match needs equal length, not
  // just a common start.
  const std::string longer = GAME_SHA1 + "0";
  const std::string prefix = GAME_SHA1.substr(0, 39);

  struct Case {
    const char* label;
    std::vector<KnownGame> games;
    std::optional<std::string> serial;
  };
  auto named = [](std::string_view sha1, std::string_view serial) {
    KnownGame game = test_game(sha1);
    game.serial = serial;
    return game;
  };
  // The "first match" case lists two entries that both fit, so the order of the table decides and
  // FIRST is reported.
  const std::vector<Case> cases = {
      {"upper case", {named(upper, "UPPER")}, "UPPER"},
      {"first match", {named("", "EMPTY"), named(GAME_SHA1, "FIRST"), named(upper, "SECOND")}, "FIRST"},
      {"longer digest", {named(longer, "LONGER")}, std::nullopt},
      {"shorter digest", {named(prefix, "SHORTER")}, std::nullopt},
      {"no table", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto disc = inspect(c.games);
    ASSERT_TRUE(disc) << disc.error().message();
    ASSERT_EQ(disc->game.has_value(), c.serial.has_value());
    if (c.serial) {
      EXPECT_EQ(disc->game->serial, *c.serial);
      EXPECT_TRUE(disc->problems.empty());
    } else {
      // The one problem is that the game is unsupported; the boot path is compared only for a
      // known game.
      EXPECT_EQ(disc->problems.size(), 1u);
    }
  }
}

// An executable outside the table still gives a full report. This runs against the real table, so
// adding a game there changes the expected list in the message.
TEST_F(InspectDiscTest, OtherExecutableIsNotSupported) {
  write(IsoWriter().file("SYSTEM.CNF", CNF).file("TEST_000.01", other_elf()));
  auto disc = inspect(SUPPORTED_GAMES);
  ASSERT_TRUE(disc) << disc.error().message();
  EXPECT_FALSE(disc->game);
  EXPECT_EQ(disc->problems,
            (std::vector<std::string>{"this disc's boot file (TEST_000.01, SHA-1 " + sha1_hex(other_elf()) +
                                      ") is not a supported game. Supported: Manhunt (USA, SLUS_208.27)"}));
  EXPECT_EQ(disc->elf_sha1, sha1_hex(other_elf()));
}

// Without BOOT2 the whole parse yields nothing, even when VER and VMODE are present. BOOT and
// BOOT2X show that the key must match in full, and an empty BOOT2 value is kept as an empty text,
// distinct from a missing line.
TEST(ParseSystemCnf, ReadsBoot2VerAndVmode) {
  struct Case {
    const char* label;
    std::string text;
    std::optional<std::string> boot2;
    std::optional<std::string> ver;
    std::optional<std::string> vmode;
  };
  const std::vector<Case> cases = {
      {"usual", "BOOT2 = cdrom0:\\SLUS_208.27;1\nVER = 1.02\nVMODE = NTSC\n", "cdrom0:\\SLUS_208.27;1", "1.02", "NTSC"},
      {"lower case, CRLF", "boot2 = cdrom0:\\A;1\r\nVer=1.00\r\nvmode =PAL\r\n", "cdrom0:\\A;1", "1.00", "PAL"},
      {"later line wins", "BOOT2 = first\nBOOT2 = second\nVER = 1\nVER = 2", "second", "2", std::nullopt},
      {"last line without newline", "VER = 1.00\nBOOT2 = cdrom0:\\A;1", "cdrom0:\\A;1", "1.00", std::nullopt},
      {"spaces and tabs", "  \tBoot2 \t=\t cdrom0:\\A;1 \t\r\n", "cdrom0:\\A;1", std::nullopt, std::nullopt},
      {"split at the first =", "BOOT2 = a=b\n", "a=b", std::nullopt, std::nullopt},
      {"empty value", "BOOT2 =\n", "", std::nullopt, std::nullopt},
      {"lines without = and other keys", "PS2\nBOOT = x\nBOOT2X = y\nBOOT2 = z\n", "z", std::nullopt, std::nullopt},
      {"no BOOT2", "VER = 1.00\nVMODE = NTSC\n", std::nullopt, std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto cnf = parse_system_cnf(c.text);
    ASSERT_EQ(cnf.has_value(), c.boot2.has_value());
    if (!cnf) continue;
    EXPECT_EQ(cnf->boot2, *c.boot2);
    EXPECT_EQ(cnf->ver, c.ver);
    EXPECT_EQ(cnf->vmode, c.vmode);
  }
}

// Covers where the text is split: at the first colon, so A:B stays whole, and at the first
// semicolon, so ;1;2 goes together. The device must be exactly cdrom0 apart from case, which rules
// out cdrom and cdrom01, and a path of separators alone counts as no file.
TEST(Boot2Path, GivesTheFileOnTheDisc) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"cdrom0:\\SLUS_208.27;1", "SLUS_208.27"},
      {"cdrom0:\\\\SLUS_208.27;1", "SLUS_208.27"},
      {"CDROM0:/\\SLUS_208.27", "SLUS_208.27"},
      {"cdrom0:\\DATA\\MAIN.ELF;1", "DATA\\MAIN.ELF"},
      {"cdrom0:MAIN.ELF;1;2", "MAIN.ELF"},
      {"cdrom0:\\A:B", "A:B"},
      {"host0:SLUS_208.27", std::nullopt},
      {"cdrom0:\\;1", std::nullopt},
      {"cdrom0:", std::nullopt},
      {"cdrom:\\SLUS_208.27", std::nullopt},
      {"cdrom01:\\SLUS_208.27", std::nullopt},
      {"SLUS_208.27", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [boot2, path] : cases) EXPECT_EQ(boot2_path(boot2), path) << boot2;
}

// No disc is needed: check_boot_path reads only the two BOOT2 texts, so the digest given to
// test_game does not matter. Leaving out the version is a difference too, as is changing it.
TEST(CheckBootPath, ComparesIgnoringCaseOnly) {
  const KnownGame game = test_game("");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"cdrom0:\\TEST_000.01;1", true},
      {"CDROM0:\\test_000.01;1", true},
      {"cdrom0:\\TEST_000.01;2", false},
      {"cdrom0:\\\\TEST_000.01;1", false},
      {"cdrom0:\\TEST_000.01", false},
  };
  for (const auto& [boot2, good] : cases) {
    const auto problems = check_boot_path(SystemCnf{boot2, {}, {}}, game);
    if (good) {
      EXPECT_TRUE(problems.empty()) << boot2;
    } else {
      EXPECT_EQ(problems, (std::vector<std::string>{"SYSTEM.CNF boots " + boot2 + ", expected cdrom0:\\TEST_000.01;1"}));
    }
  }
}

}  // namespace
}  // namespace osprey::iso
