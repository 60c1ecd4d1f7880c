// Whole-process tests of `osprey inspect`: the real program (which knows only
// the supported game) and osprey-test-known, the same program with a record
// for the synthetic disc these tests build.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "known_game.hpp"
#include "osprey_process.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using osprey::testing::IsoWriter;
using osprey::testing::minimal_ps2_elf;
using osprey::testing::TempDir;
using cli::testing::clean_env;
using cli::testing::lines_of;
using cli::testing::osprey_exe;
using cli::testing::Outcome;
using cli::testing::run_program;

// Used where the synthetic game must be recognised. Runs through osprey_exe() treat the same disc
// as unsupported.
const std::filesystem::path OSPREY_KNOWN = OSPREY_TEST_KNOWN_EXE;

// Runs a program to its end with a quiet log and, when given, OSPREY_ISO.
Outcome run(const std::filesystem::path& program, std::vector<std::string> args,
            std::optional<std::string> osprey_iso = std::nullopt) {
  auto env = clean_env();
  env.set("OSPREY_LOG", "warn");
  env.set("NO_COLOR", "1");
  // Left out unless a test asks for it: the "no image given" case in FailuresPrintNoReport needs a
  // run in which no image is named anywhere.
  if (osprey_iso) env.set("OSPREY_ISO", *osprey_iso);
  return run_program(program, std::move(args), std::move(env));
}

// Computed from the same builder that fills the discs, so a change to the synthetic ELF needs no
// new hash here. It must stay above NOT_SUPPORTED, which is initialised from it.
const std::string ELF_SHA1 = sha1_hex(minimal_ps2_elf());
// Shared by the text and JSON tests, which expect the same sentence after "PROBLEM     : " and
// inside "problems".
const std::string NOT_SUPPORTED = "this disc's boot file (" + std::string(TEST_GAME_SERIAL) + ", SHA-1 " + ELF_SHA1 +
                                  ") is not a supported game. Supported: Manhunt (USA, SLUS_208.27)";

// A disc of the synthetic game with the given SYSTEM.CNF.
struct TestDisc {
  // Must stay ahead of path: members are initialised in declaration order and path is built from
  // dir.
  TempDir dir;
  std::filesystem::path path;
  std::uint32_t sectors = 0;
  std::string path_text;

  // Puts system_cnf on the disc as given, so a test can leave out keys or add odd bytes, while the
  // boot file and volume names stay the same from test to test.
  explicit TestDisc(std::string_view system_cnf) : path(dir / "game.iso") {
    const auto elf = minimal_ps2_elf();
    auto layout = IsoWriter()
                      .volume_id("TEST_DISC")
                      .system_id("PLAYSTATION")
                      .file("SYSTEM.CNF", system_cnf)
                      .file(TEST_GAME_SERIAL, elf)
                      .write(path);
    // An ASSERT cannot be used in a constructor. If writing fails, the failure is recorded and
    // sectors stays 0.
    EXPECT_TRUE(layout) << (layout ? "" : layout.error().message());
    // Taken from the writer's own layout, so the reports are checked against the image as written
    // and not against a fixed number.
    if (layout) sectors = layout->sectors;
    path_text = platform::path_to_utf8(path);
  }
};

// Has every key and CRLF line ends. Other tests write plain LF and drop VER, so both line endings
// are covered.
const std::string FULL_CNF = std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\nVMODE = NTSC\r\n";

// The part of the text report that is the same whether or not the game is known; callers append
// the game line and any PROBLEM line. The version is a parameter because some discs have no VER,
// which the text report shows as "(none)".
std::vector<std::string> report_head(const TestDisc& disc, std::string_view version) {
  // The addresses follow from minimal_ps2_elf(). Ranges exclude their end: 0x00100000 plus 64
  // bytes gives 0x00100040, where the next segment starts. That one takes 0x100 bytes in memory
  // but none in the file, which matches .bss.
  return {
      "disc        : " + disc.path_text,
      "volume      : TEST_DISC (PLAYSTATION), " + std::to_string(disc.sectors) + " sectors",
      std::string("BOOT2       : ") + TEST_GAME_BOOT2,
      "version     : " + std::string(version),
      "video mode  : NTSC",
      "boot ELF    : " + std::string(TEST_GAME_SERIAL) + " (" + std::to_string(minimal_ps2_elf().size()) +
          " bytes)",
      "ELF SHA-1   : " + ELF_SHA1,
      "entry point : 0x00100008",
      "segment     : 0x00100000-0x00100040 (64 bytes in file), code",
      "segment     : 0x00100040-0x00100140 (0 bytes in file)",
      "section     : 0x00100000-0x00100040 .text (code)",
      "section     : 0x00100040-0x00100140 .bss",
  };
}

TEST(InspectCommand, TextReportOfTheKnownGame) {
  TestDisc disc(FULL_CNF);
  auto result = run(OSPREY_KNOWN, {"inspect", disc.path_text});
  EXPECT_EQ(result.code, 0) << result.err;
  auto expected = report_head(disc, "1.00");
  expected.push_back("game        : Test Game (Europe, " + std::string(TEST_GAME_SERIAL) + ")");
  EXPECT_EQ(lines_of(result.out), expected);
  // The closing newline adds no element to the list of lines, so it needs a check of its own.
  EXPECT_TRUE(result.out.ends_with("\n"));
}

// The image comes from OSPREY_ISO when no argument is given.
TEST(InspectCommand, TextReportOfAnUnsupportedDiscEndsWithTwo) {
  TestDisc disc("BOOT2 = " + std::string(TEST_GAME_BOOT2) + "\nVMODE = NTSC\n");
  auto result = run(osprey_exe(), {"inspect"}, disc.path_text);
  EXPECT_EQ(result.code, 2) << result.err;
  auto expected = report_head(disc, "(none)");
  expected.push_back("game        : not supported");
  expected.push_back("PROBLEM     : " + NOT_SUPPORTED);
  EXPECT_EQ(lines_of(result.out), expected);
}

// Being recognised is not enough for exit code 0: the game line names the game, and the problem
// after it still turns the code into 2.
TEST(InspectCommand, KnownGameWithAProblemEndsWithTwo) {
  std::string boot2 = TEST_GAME_BOOT2;
  // Changes "cdrom0:\TEST_000.01;1" to "cdrom0:\TEST_000.01;2". The boot file keeps its bytes and
  // its hash, so the game is still recognised and only the BOOT2 text differs from the record.
  boot2.back() = '2';
  TestDisc disc("BOOT2 = " + boot2 + "\nVER = 1.00\nVMODE = NTSC\n");
  auto result = run(OSPREY_KNOWN, {"inspect", disc.path_text});
  EXPECT_EQ(result.code, 2) << result.err;
  const auto lines = lines_of(result.out);
  // Guards the index size() - 2 below.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "game        : Test Game (Europe, " + std::string(TEST_GAME_SERIAL) + ")");
  EXPECT_EQ(lines.back(), "PROBLEM     : SYSTEM.CNF boots " + boot2 + ", expected " + TEST_GAME_BOOT2);
}

// A crafted SYSTEM.CNF cannot steer the terminal through the text report;
// the JSON report carries the same text, escaped by JSON's own rules.
TEST(InspectCommand, ControlCharactersFromTheDiscAreShownEscaped) {
  // VER holds an escape sequence that clears a terminal and a carriage return in mid-line, which
  // must stay part of the value instead of ending it. VMODE holds a bell and a lone 0x9b byte.
  TestDisc disc("BOOT2 = " + std::string(TEST_GAME_BOOT2) + "\nVER = 1.\x1b[2J00\rX\nVMODE = \x07NTSC\x9b\n");
  auto text = run(OSPREY_KNOWN, {"inspect", disc.path_text});
  // An unexpected version is no problem in itself: the game is still recognised and the code stays
  // 0.
  EXPECT_EQ(text.code, 0) << text.err;
  const auto lines = lines_of(text.out);
  // The escapes are visible text: the single ESC byte becomes the four characters \x1b, and the
  // carriage return becomes \r.
  EXPECT_THAT(lines, ::testing::Contains("version     : 1.\\x1b[2J00\\rX"));
  // A lone 0x9b is not UTF-8: it arrives as U+FFFD, which is no control.
  EXPECT_THAT(lines, ::testing::Contains("video mode  : \\x07NTSC\xef\xbf\xbd"));
  // Searches the whole output, not just the two fields, for the raw bytes.
  for (char control : {'\x1b', '\r', '\x07'}) EXPECT_EQ(text.out.find(control), std::string::npos) << int(control);

  auto json = run(OSPREY_KNOWN, {"inspect", "--json", disc.path_text});
  // The last argument turns exceptions off: broken JSON gives a discarded value, and the next
  // check can then print the output that failed to parse.
  const auto doc = nlohmann::ordered_json::parse(json.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << json.out;
  // Parsing gives back the original control characters, so nothing is lost, while the raw output
  // checked next must not contain the ESC byte.
  EXPECT_EQ(doc["version"], "1.\x1b[2J00\rX");
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
}

// Returns the keys as printed, which works because ordered_json keeps their order.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Fixes the JSON form for its readers: key names and order, value types, and the layout of the
// text itself.
TEST(InspectCommand, JsonReportOfTheKnownGame) {
  // Without VER the version must be null, not the "(none)" of the text report, and its absence is
  // not listed as a problem.
  TestDisc disc("BOOT2 = " + std::string(TEST_GAME_BOOT2) + "\nVMODE = NTSC\n");
  auto result = run(OSPREY_KNOWN, {"inspect", "--json", disc.path_text});
  EXPECT_EQ(result.code, 0) << result.err;
  ASSERT_TRUE(result.out.ends_with("}\n"));

  const auto doc = nlohmann::ordered_json::parse(result.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << result.out;
  EXPECT_THAT(keys_of(doc), ElementsAre("volume_id", "system_id", "sectors", "boot2", "version", "video_mode",
                                        "elf_path", "elf_size", "elf_sha1", "entry", "segments", "sections", "game",
                                        "problems"));
  EXPECT_EQ(doc["volume_id"], "TEST_DISC");
  EXPECT_EQ(doc["system_id"], "PLAYSTATION");
  // Checked apart from the value, because nlohmann::json treats 5 and 5.0 as equal.
  EXPECT_TRUE(doc["sectors"].is_number_unsigned());
  EXPECT_EQ(doc["sectors"], disc.sectors);
  EXPECT_EQ(doc["boot2"], TEST_GAME_BOOT2);
  EXPECT_TRUE(doc["version"].is_null());
  EXPECT_EQ(doc["video_mode"], "NTSC");
  EXPECT_EQ(doc["elf_path"], TEST_GAME_SERIAL);
  EXPECT_EQ(doc["elf_size"], minimal_ps2_elf().size());
  EXPECT_EQ(doc["elf_sha1"], ELF_SHA1);
  // Addresses are plain numbers in JSON, where the text report has hexadecimal: 0x100008 is
  // printed as 1048584.
  EXPECT_EQ(doc["entry"], 0x100008);

  ASSERT_EQ(doc["segments"].size(), 2u);
  for (const auto& segment : doc["segments"]) {
    EXPECT_THAT(keys_of(segment), ElementsAre("vaddr", "memsz", "filesz", "executable"));
  }
  // Equality of ordered_json objects also depends on key order. The size 0x100 is the distance
  // from 0x100040 to 0x100140 in the text report.
  EXPECT_EQ(doc["segments"][1], (nlohmann::ordered_json{{"vaddr", 0x100040}, {"memsz", 0x100}, {"filesz", 0},
                                                        {"executable", false}}));
  ASSERT_EQ(doc["sections"].size(), 2u);
  EXPECT_EQ(doc["sections"][0], (nlohmann::ordered_json{{"name", ".text"}, {"addr", 0x100000}, {"size", 0x40},
                                                        {"executable", true}}));
  EXPECT_THAT(keys_of(doc["sections"][1]), ElementsAre("name", "addr", "size", "executable"));
  EXPECT_EQ(doc["game"], (nlohmann::ordered_json{{"title", "Test Game"}, {"region", "Europe"},
                                                 {"serial", TEST_GAME_SERIAL}}));
  EXPECT_TRUE(doc["problems"].is_array());
  EXPECT_TRUE(doc["problems"].empty());

  // The layout: two-space steps, "key": value, no trailing spaces.
  const auto lines = lines_of(result.out);
  EXPECT_EQ(lines.front(), "{");
  EXPECT_EQ(lines[1], "  \"volume_id\": \"TEST_DISC\",");
  EXPECT_THAT(lines, ::testing::Contains("  \"version\": null,"));
  EXPECT_THAT(lines, ::testing::Contains("      \"vaddr\": 1048576,"));
  // The line before the closing brace: an empty list stays on one line as [].
  EXPECT_EQ(lines[lines.size() - 2], "  \"problems\": []");
  for (const auto& line : lines) EXPECT_FALSE(line.ends_with(" ")) << '"' << line << '"';
}

// An unsupported disc still yields a complete report. Exit code 2 tells the caller about it, as do
// the null game and the entry in problems.
TEST(InspectCommand, JsonReportOfAnUnsupportedDisc) {
  TestDisc disc(FULL_CNF);
  auto result = run(osprey_exe(), {"inspect", "--json", disc.path_text});
  EXPECT_EQ(result.code, 2) << result.err;
  const auto doc = nlohmann::ordered_json::parse(result.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << result.out;
  EXPECT_TRUE(doc["game"].is_null());
  EXPECT_EQ(doc["problems"], nlohmann::ordered_json::array({NOT_SUPPORTED}));
  EXPECT_THAT(result.out, HasSubstr("  \"game\": null,\n"));
}

// Code 1 means that no report could be made, as opposed to 2 for a report with problems. Stdout
// must stay empty, with --json too, so a reader never gets half a document.
TEST(InspectCommand, FailuresPrintNoReport) {
  TempDir dir;
  const std::string missing = platform::path_to_utf8(dir / "missing.iso");
  const std::string folder = platform::path_to_utf8(dir.mkdir("Manhunt"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"missing image", {"inspect", missing}, "Error: opening " + missing},
      {"missing image, JSON", {"inspect", "--json", missing}, "Error: opening " + missing},
      {"no image given", {"inspect"}, "Error: no disc image given: pass its path or set OSPREY_ISO"},
      {"a folder", {"inspect", folder},
       "Error: opening " + folder + "\n\nCaused by:\n    " + folder + " is a directory"},
  };
  for (const auto& c : cases) {
    auto result = run(osprey_exe(), c.args);
    EXPECT_EQ(result.code, 1) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    // The added newline makes the expected text run to the end of its line, so nothing may follow
    // the path or message there.
    EXPECT_THAT(result.err, HasSubstr(c.error + "\n")) << c.name << ": " << result.err;
  }
}

}  // namespace
}  // namespace osprey::cli
