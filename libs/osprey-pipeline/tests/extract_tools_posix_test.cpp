// Discs mastered by real tools, extracted by the stage and by bsdtar: the
// two folder trees must hold the same files with the same bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "osprey/iso/disc.hpp"
#include "osprey/pipeline/extract.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using testing::pattern_bytes;
using testing::TempDir;

// Asks the shell, whose `command -v` exits with 0 only if the program is found. The name goes into
// the command line unquoted, so pass plain program names.
bool installed(const char* program) {
  const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}


// Sizes are picked around the 2048-byte sector: 4096 fills two exactly, 2049 runs one byte into a
// second, one file is empty and one is a little over 3 MiB. The boot ELF and SYSTEM.CNF are needed
// for inspect_disc to accept the image.
void make_tree(const fs::path& root) {
  const std::string cnf = "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n";
  testing::write_file(root / "SYSTEM.CNF", cnf);
  testing::write_file(root / "SLUS_123.45", testing::minimal_ps2_elf());
  testing::write_file(root / "DATA/SUB/DEEP.BIN", pattern_bytes(11, 4096));
  testing::write_file(root / "DATA/SUB/ODD.TXT", pattern_bytes(99, 2049));
  testing::write_file(root / "DATA/EMPTY.BIN", "");
  testing::write_file(root / "AUDIO/TRACK01.BIN", pattern_bytes(1234, 3 * 1024 * 1024 + 17));
  fs::create_directories(root / "EMPTY");
}

/// Every file below `root` with its bytes, by '/' path; the stage's own files left out.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are passed over, so EMPTY is not part of the comparison.
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), root).generic_string();
    // These two exist only in the stage's output and would make the file counts differ.
    if (name == LBN_FILE || name == ".osprey-stamp") continue;
    files[name] = testing::read_file(entry.path());
  }
  return files;
}

struct Tool {
  const char* name;
  const char* program;
  std::vector<std::string> args;
};

// GoogleTest finds this by argument lookup and prints the tool's name for a parameter instead of
// its raw bytes.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

class ExtractToolsTest : public ::testing::TestWithParam<Tool> {};

TEST_P(ExtractToolsTest, FilesAreByteIdenticalToWhatBsdtarExtracts) {
  const Tool& tool = GetParam();
  if (!installed(tool.program) || !installed("bsdtar")) GTEST_SKIP() << tool.program << " or bsdtar is missing";
  TempDir dir;
  make_tree(dir / "tree");
  const fs::path image = dir / "disc.iso";

  platform::Command master;
  master.program = tool.program;
  master.args = tool.args;
  // The shared options follow the tool's own, because xorriso takes `-as mkisofs` first and only
  // then reads the rest as mkisofs options.
  for (std::string arg : {std::string("-V"), std::string("OSPREY_TOOLS"), std::string("-o"), image.string(), (dir / "tree").string()}) {
    master.args.push_back(arg);
  }
  auto mastered = testing::run_captured(master);
  ASSERT_TRUE(mastered && mastered->code == 0) << (mastered ? mastered->err : mastered.error().text);

  // bsdtar changes into the -C folder and does not create it.
  fs::create_directories(dir / "bsdtar");
  platform::Command bsdtar;
  bsdtar.program = "bsdtar";
  bsdtar.args = {"-xf", image.string(), "-C", (dir / "bsdtar").string()};
  auto untarred = testing::run_captured(bsdtar);
  ASSERT_TRUE(untarred && untarred->code == 0) << (untarred ? untarred->err : untarred.error().text);

  auto disc = iso::inspect_disc(image, {});
  ASSERT_TRUE(disc) << disc.error().message();
  ::testing::internal::CaptureStdout();
  const Status extracted = extract_disc(*disc, image, dir / "disc");
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(extracted) << extracted.error().message();

  const auto ours = files_below(dir / "disc");
  const auto theirs = files_below(dir / "bsdtar");
  // The fixed count, the six files of make_tree(), keeps two empty results from passing as equal.
  EXPECT_EQ(ours.size(), 6u);
  // With equal counts, finding each of bsdtar's names in ours is enough to show that the two sets
  // of names are the same.
  ASSERT_EQ(ours.size(), theirs.size());
  for (const auto& [name, bytes] : theirs) {
    ASSERT_TRUE(ours.contains(name)) << name;
    // Compared inside EXPECT_TRUE so that a difference prints the name and not megabytes of file
    // content.
    EXPECT_TRUE(ours.at(name) == bytes) << name << " differs";
  }
}

// The tool's name becomes the test's suffix, so it may hold only characters that GoogleTest allows
// in test names.
INSTANTIATE_TEST_SUITE_P(Masters, ExtractToolsTest,
                         ::testing::Values(Tool{"xorriso", "xorriso", {"-as", "mkisofs", "-iso-level", "2"}},
                                           Tool{"genisoimage", "genisoimage", {"-quiet", "-iso-level", "2"}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace osprey::pipeline
