#include "commands/memcards.hpp"

#include <gtest/gtest.h>

#include "osprey/platform/env.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "settings/config.hpp"

namespace osprey::launcher {
namespace {

using osprey::testing::TempDir;
namespace fs = std::filesystem;

void set_time(const fs::path& path, std::int64_t unix_seconds) {
  const auto sys = std::chrono::sys_seconds(std::chrono::seconds(unix_seconds));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

TEST(Memcards, MissingFolderIsNoError) {
  TempDir dir;
  auto list = scan_memcards(dir.path());
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->exists);
  EXPECT_TRUE(list->saves.empty());
  EXPECT_EQ(list->dir, dir / "memcards" / "SLUS_208.27");
}

TEST(Memcards, SizesTimesAndOrder) {
  // File times far ahead of the folders' own (now), which cannot be set on
  // every system.
  constexpr std::int64_t LATER = 4102444800;  // 2100-01-01
  TempDir dir;
  const std::string card = "memcards/SLUS_208.27/";
  set_time(dir.write(card + "B-save/a.bin", std::string(100, 'a')), LATER + 1000);
  set_time(dir.write(card + "B-save/b.bin", std::string(50, 'b')), LATER + 3000);
  set_time(dir.write(card + "B-save/sub/c.bin", std::string(10, 'c')), LATER + 2000);
  dir.mkdir(card + "a-empty");
  set_time(dir.write(card + "A-stray.bin", "12345"), LATER + 3000);
  const fs::path old = dir.write(card + "old", "x");
  set_time(old, -5);
  // Wine keeps no file time before 1970; the rule is then not reachable.
  const bool before_1970 = fs::last_write_time(old) < std::chrono::file_clock::from_sys(std::chrono::sys_seconds{});

  auto list = scan_memcards(dir.path());
  ASSERT_TRUE(list) << one_line(list.error());
  EXPECT_TRUE(list->exists);
  const auto saves = memcards_to_json(*list)["saves"];
  ASSERT_EQ(saves.size(), 4u);
  // Equal times are ordered by the names' bytes.
  EXPECT_EQ(saves[0].dump(), R"({"name":"A-stray.bin","files":1,"bytes":5,"modified":4102447800000})");
  EXPECT_EQ(saves[1].dump(), R"({"name":"B-save","files":3,"bytes":160,"modified":4102447800000})");
  const auto& empty = saves[2]["name"] == "a-empty" ? saves[2] : saves[3];
  EXPECT_EQ(empty["files"], 0);
  EXPECT_EQ(empty["bytes"], 0);
  EXPECT_TRUE(empty["modified"].is_number());  // the folder's own time
  if (before_1970) {
    // Undated saves come after every dated one.
    EXPECT_EQ(saves[3].dump(), R"({"name":"old","files":1,"bytes":1,"modified":null})");
  }
}

TEST(Memcards, AFileInPlaceOfTheFolderFails) {
  TempDir dir;
  dir.write("memcards/SLUS_208.27", "not a folder");
  auto list = scan_memcards(dir.path());
  ASSERT_FALSE(list);
  EXPECT_TRUE(one_line(list.error())
                  .starts_with(fmt::format("Reading {}: ", osprey::platform::path_to_utf8(dir / "memcards" / "SLUS_208.27"))));
}

}  // namespace
}  // namespace osprey::launcher
