/*
 * Checks three parts of the recompile step on fresh temporary folders: comparing an extracted boot
 * ELF with an expected SHA-1, measuring a folder of generated code, and deciding whether a name
 * may be used as a plain file name. The ELF tests hash the expected text at run time, so no digest
 * is written down here. The scan test builds its large inputs by size alone.
 */
#include "osprey/pipeline/recompile.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "osprey/elf/sha1.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using osprey::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

std::string sha1_of(std::string_view text) {
  return sha1_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

/// A file of `size` bytes without writing them (a hole where supported).
void sized_file(const std::filesystem::path& path, std::uint64_t size) {
  // resize_file needs an existing file, so the stream creates an empty one and is closed before
  // the size changes.
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, size);
}

TEST(VerifyExtractedElf, ReturnsThePathOfTheMatchingFile) {
  const TempDir dir;
  dir.write("disc/DATA/GAME.ELF", "elf bytes");
  // The boot path comes with the disc's backslash, yet the result must be an ordinary path under
  // the folder.
  auto path = verify_extracted_elf(dir / "disc", "DATA\\GAME.ELF", sha1_of("elf bytes"));
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, dir / "disc" / "DATA/GAME.ELF");
}

TEST(VerifyExtractedElf, MissingOrDifferentFileFails) {
  const TempDir dir;
  dir.write("disc/GAME.ELF", "half a cop");
  const auto disc = platform::path_to_utf8(dir / "disc");
  const auto file = platform::path_to_utf8(dir / "disc" / "GAME.ELF");

  auto differs = verify_extracted_elf(dir / "disc", "GAME.ELF", sha1_of("elf bytes"));
  ASSERT_FALSE(differs);
  EXPECT_EQ(differs.error().message(), "the extracted boot ELF " + file + " differs from the disc's; delete the folder " +
                                           disc + " and run again");

  auto missing = verify_extracted_elf(dir / "disc", "OTHER.ELF", sha1_of("elf bytes"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "the extracted boot ELF is missing: " + platform::path_to_utf8(dir / "disc" / "OTHER.ELF"));
  // The outer message names only the path; the single cause below it must survive for the reason
  // to be reported.
  EXPECT_EQ(missing.error().causes().size(), 1u);
}

TEST(ScanGeneratedCode, SizeLimitSparesOnlyTheRequiredOutputs) {
  const TempDir dir;
  const auto src = dir.mkdir("src");
  sized_file(src / "at_limit.cpp", GENERATED_SIZE_LIMIT);
  sized_file(src / "over_limit.cpp", GENERATED_SIZE_LIMIT + 1);
  sized_file(src / "register_functions.cpp", 40u * 1024 * 1024);
  dir.write("src/small.h", "abc");
  dir.mkdir("src/folder");

  auto code = scan_generated_code(src);
  ASSERT_TRUE(code) << code.error().text;
  EXPECT_EQ(code->entries, 5u);
  // The folder counts as an entry but adds no bytes: limit, limit + 1, 41,943,040 and 3 make the
  // sum, oversized files included.
  EXPECT_EQ(code->total_bytes, 2 * GENERATED_SIZE_LIMIT + 1 + 40u * 1024 * 1024 + 3);
  // The limit is inclusive: a file of exactly that size passes, one byte more is listed.
  EXPECT_THAT(code->oversized, ElementsAre(Pair("over_limit.cpp", GENERATED_SIZE_LIMIT + 1)));
}

TEST(ScanGeneratedCode, UnlistableFolderFails) {
  const TempDir dir;
  EXPECT_FALSE(scan_generated_code(dir / "missing"));
}

TEST(PlainFileName, RefusesNamesThatLeaveTheFolder) {
  for (const char* name : {"main.cpp", "ps2_recompiled_stubs.h", "a..b", ".hidden"}) {
    EXPECT_TRUE(is_plain_file_name(name)) << name;
  }
  // Both separators and the colon are refused whatever the host, so a drive-relative name or an
  // NTFS stream name fails on Linux too.
  for (const char* name : {"", ".", "..", "../x.cpp", "..\\x.cpp", "/etc/passwd", "\\\\server\\share\\x", "C:x.cpp",
                           "C:\\x.cpp", "sub/x.cpp", "file.cpp:stream"}) {
    EXPECT_FALSE(is_plain_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace osprey::pipeline
