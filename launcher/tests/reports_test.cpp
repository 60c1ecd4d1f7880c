/*
 * Parses the JSON reports on a disc and on a list of checks and writes them out again in the
 * launcher's own form. Comparing the dumped text fixes key names and key order as well as values.
 * The last test covers the limits that the JSON reader sets on nesting and on the number of
 * values.
 */
#include "cli/reports.hpp"

#include <gtest/gtest.h>

#include "settings/config.hpp"
#include "settings/json_reader.hpp"

namespace osprey::launcher {
namespace {

TEST(DiscReport, SupportedDiscInTheLaunchersForm) {
  // Snake-case keys come out in camel case, and fields the launcher has no use for, such as
  // sectors or the game's x, are dropped without an error.
  auto disc = parse_disc_report(R"( {"volume_id":"MANHUNT","system_id":"PLAYSTATION","sectors":5,
    "boot2":"cdrom0:\\SLUS_208.27;1","version":"1.01","video_mode":"NTSC","elf_path":"SLUS_208.27",
    "elf_size":1,"entry":"0x100000","segments":[{"a":1}],"sections":[],
    "elf_sha1":"0123","game":{"title":"Manhunt","region":"USA","serial":"SLUS-20827","x":null},"problems":[]} )");
  ASSERT_TRUE(disc) << one_line(disc.error());
  EXPECT_EQ(disc_to_json(*disc).dump(),
            R"({"volumeId":"MANHUNT","boot2":"cdrom0:\\SLUS_208.27;1","version":"1.01","videoMode":"NTSC",)"
            R"("elfSha1":"0123","game":{"title":"Manhunt","region":"USA","serial":"SLUS-20827"},"problems":[]})");
}

TEST(DiscReport, Faults) {
  // An empty array counts as a record given by position, so its first field is the one missing.
  // The stray bracket follows 58 characters of report and a space, which puts it at column 60.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"volume_id":"V","boot2":"B","problems":[]})", "missing field `elf_sha1`"},
      {R"({"volume_id":"V","boot2":"B","elf_sha1":"s","problems":[],"game":{"title":"t","region":"r"}})",
       "missing field `serial`"},
      {R"({"volume_id":"V","boot2":"B","elf_sha1":"s","problems":[1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"volume_id":"V","boot2":"B","elf_sha1":"s","problems":[]} [])",
       "parse error at line 1, column 60: syntax error while parsing value - unexpected '['; expected end of input"},
      {R"([])", "missing field `volume_id`"},
  };
  for (const auto& [text, message] : cases) {
    auto disc = parse_disc_report(text);
    ASSERT_FALSE(disc) << text;
    EXPECT_EQ(one_line(disc.error()), message) << text;
  }
}

TEST(Checks, PassThroughAndOrder) {
  // The state is passed on as text, so the unfamiliar value `maybe` survives. Keys are written in
  // a fixed order, whatever order they came in.
  auto checks = parse_checks(R"([{"neededFor":"run","detail":"d","state":"maybe","title":"T","id":"x"}])");
  ASSERT_TRUE(checks);
  EXPECT_EQ(checks_to_json(*checks).dump(),
            R"([{"id":"x","title":"T","state":"maybe","detail":"d","neededFor":"run"}])");
  EXPECT_FALSE(parse_checks(R"([{"id":"x"}])"));
  EXPECT_FALSE(parse_checks(R"([1])"));
}

}  // namespace
}  // namespace osprey::launcher

namespace osprey::launcher {
namespace {

TEST(JsonReader, BoundsCraftedTexts) {
  // Brackets nested 600 deep must be refused with an error instead of exhausting the stack; the
  // 500 at the end show that the limit lies above that.
  auto deep = parse_json(std::string(600, '[') + std::string(600, ']'));
  ASSERT_FALSE(deep);
  EXPECT_EQ(one_line(deep.error()), "recursion limit exceeded");
  std::string wide = "[0";
  // Makes an array of 70001 zeros, flat but over the cap of 65536 values, so only the count can
  // stop it.
  for (int i = 0; i < 70000; ++i) wide += ",0";
  wide += "]";
  auto many = parse_json(wide);
  ASSERT_FALSE(many);
  EXPECT_EQ(one_line(many.error()), "the JSON text holds more than 65536 values");
  EXPECT_TRUE(parse_json(std::string(500, '[') + std::string(500, ']')));
}

}  // namespace
}  // namespace osprey::launcher
