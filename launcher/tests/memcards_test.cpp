#include "memcards.hpp"

#include <gtest/gtest.h>

#include "config.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/temp_dir.hpp"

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
  TempDir dir;
  const std::string card = "memcards/SLUS_208.27/";
  set_time(dir.write(card + "B-save/a.bin", std::string(100, 'a')), 1000);
  set_time(dir.write(card + "B-save/b.bin", std::string(50, 'b')), 3000);
  set_time(dir.write(card + "B-save/sub/c.bin", std::string(10, 'c')), 2000);
  set_time(dir / card / "B-save/sub", 1000);
  set_time(dir / card / "B-save", 1000);
  const fs::path empty = dir.mkdir(card + "a-empty");
  set_time(empty, 3000);
  set_time(dir.write(card + "A-stray.bin", "12345"), 3000);
  set_time(dir.write(card + "old", "x"), -5);

  auto list = scan_memcards(dir.path());
  ASSERT_TRUE(list) << one_line(list.error());
  EXPECT_TRUE(list->exists);
  EXPECT_EQ(memcards_to_json(*list)["saves"].dump(),
            R"([{"name":"A-stray.bin","files":1,"bytes":5,"modified":3000000},)"
            R"({"name":"B-save","files":3,"bytes":160,"modified":3000000},)"
            R"({"name":"a-empty","files":0,"bytes":0,"modified":3000000},)"
            R"({"name":"old","files":1,"bytes":1,"modified":null}])");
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
