// Images written by real mastering tools, read back and compared with the
// folder tree they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "osprey/elf/sha1.hpp"
#include "osprey/iso/disc.hpp"
#include "osprey/iso/iso_image.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::iso {
namespace {

namespace fs = std::filesystem;
using testing::pattern_bytes;
using testing::TempDir;
using testing::write_file;

// One 2048-byte sector short of 32 MiB: 33554432 - 2048 = 33552384 bytes, or 16383 whole sectors.
constexpr std::uint64_t NEAR_32_MIB = 32 * 1024 * 1024 - 2048;

// Tries the PATH folders in order and returns the first candidate this process may execute. An
// unset or empty PATH gives none, which the tests turn into a skip rather than a failure.
std::optional<fs::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view dirs(path);
  while (!dirs.empty()) {
    // Without a further colon, find gives npos, and the clamp makes the last folder run to the end
    // of the text.
    const std::size_t colon = std::min(dirs.find(':'), dirs.size());
    const fs::path candidate = fs::path(std::string(dirs.substr(0, colon))) / name;
    // An empty PATH piece leaves the bare program name with no parent folder. It is passed over,
    // so the current folder is not searched through it.
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    // Steps over the folder and its colon. For "/bin:/usr/bin" the first pass removes 5
    // characters; the second removes 8, not 9, because removing more than the view holds is
    // undefined.
    dirs.remove_prefix(std::min(colon + 1, dirs.size()));
  }
  return std::nullopt;
}


/// What the tree holds: file bytes by upper-case path, folders as none.
using Tree = std::map<std::string, std::optional<std::vector<std::uint8_t>>>;

/// Makes a PS2-like folder tree; the large file is left out of `tree` and checked apart.
Tree make_tree(const fs::path& root) {
  Tree tree;
  // Puts the same bytes on disk and into the expected tree. The write has to come first, since the
  // move then empties `bytes`.
  auto put = [&](const std::string& path, std::vector<std::uint8_t> bytes) {
    write_file(root / path, bytes);
    tree[path] = std::move(bytes);
  };
  const std::string cnf = "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
  put("SYSTEM.CNF", {cnf.begin(), cnf.end()});
  put("SLUS_123.45", testing::minimal_ps2_elf());
  // Exactly two 2048-byte sectors; ODD.TXT below is one byte over a sector, so its last sector is
  // nearly all padding that must not be read back as content.
  put("DATA/SUB/DEEP.BIN", pattern_bytes(11, 4096));
  put("DATA/SUB/ODD.TXT", pattern_bytes(99, 2049));
  put("DATA/EMPTY.BIN", {});
  put("AUDIO/TRACK01.BIN", pattern_bytes(1234, 100000));
  fs::create_directories(root / "EMPTY");
  // `put` records files only, so each parent folder is entered by hand. list_tree reports every
  // folder it meets, and a missing one would break the comparison.
  tree["DATA"] = std::nullopt;
  tree["DATA/SUB"] = std::nullopt;
  tree["AUDIO"] = std::nullopt;
  tree["EMPTY"] = std::nullopt;
  tree["BIG"] = std::nullopt;
  fs::create_directories(root / "BIG");
  // resize_file works only on an existing file, so an empty one is created first.
  std::ofstream(root / "BIG/NEAR32.BIN").close();
  fs::resize_file(root / "BIG/NEAR32.BIN", NEAR_32_MIB);  // zeros, sparse on disk
  return tree;
}

// Walks the image depth first, filling `out` for comparison with make_tree's result and `entries`
// with the record of every path, the large file included. It returns void because gtest's ASSERT
// macros need that; a failed assertion ends only the current call, and callers carry on with the
// next entry.
void list_tree(IsoImage& image, const DirEntry& dir, const std::string& prefix, Tree& out,
               std::map<std::string, DirEntry>& entries) {
  auto listed = read_dir(image, dir);
  ASSERT_TRUE(listed) << listed.error().message();
  for (const DirEntry& entry : *listed) {
    const std::string path = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    entries[path] = entry;
    if (entry.is_dir) {
      out[path] = std::nullopt;
      list_tree(image, entry, path, out, entries);
    } else if (path != "BIG/NEAR32.BIN") {
      auto bytes = read_entry(image, entry);
      ASSERT_TRUE(bytes) << bytes.error().message();
      out[path] = std::move(*bytes);
    }
  }
}

struct Tool {
  const char* label;
  const char* program;
  std::vector<std::string> args;  ///< before the output and the source folder
};

// gtest finds this overload by argument-dependent lookup and shows the label where it would
// otherwise dump the parameter's bytes.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.label; }

class MasteringToolTest : public ::testing::TestWithParam<Tool> {};

TEST_P(MasteringToolTest, TreeAndBytesMatchTheSource) {
  const Tool& tool = GetParam();
  auto program = find_program(tool.program);
  if (!program) GTEST_SKIP() << tool.program << " is not installed";

  TempDir dir;
  const fs::path source = dir / "tree";
  const fs::path image_path = dir / "disc.iso";
  const Tree want = make_tree(source);

  platform::Command command;
  command.program = *program;
  command.args = tool.args;
  // "-o" must stay last here, because the image path appended next is its value. The volume and
  // system names are checked again after opening.
  for (std::string arg : {"-V", "OSPREY_TOOLS", "-sysid", "PLAYSTATION", "-o"}) command.args.push_back(arg);
  command.args.push_back(image_path.string());
  command.args.push_back(source.string());
  auto run = testing::run_captured(command);
  ASSERT_TRUE(run) << run.error().text;
  ASSERT_EQ(run->code, 0) << tool.program << " failed: " << run->err;

  auto opened = open_image(image_path);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->volume_id, "OSPREY_TOOLS");
  EXPECT_EQ(opened->system_id, "PLAYSTATION");
  // The sector count is widened to 64 bits before multiplying, so the product cannot wrap at 32
  // bits.
  EXPECT_EQ(std::uint64_t{opened->sectors} * 2048, fs::file_size(image_path));

  Tree got;
  std::map<std::string, DirEntry> entries;
  list_tree(opened->image, opened->image.root(), "", got, entries);
  EXPECT_EQ(got, want);

  // Must precede the lookup below: operator[] would quietly insert a default entry for a missing
  // path.
  ASSERT_TRUE(entries.contains("BIG/NEAR32.BIN"));
  const DirEntry& big = entries["BIG/NEAR32.BIN"];
  EXPECT_EQ(big.total_size(), NEAR_32_MIB);
  std::uint64_t nonzero = 0;
  // Counts nonzero bytes chunk by chunk, so the test need not hold the whole file in memory. The
  // expected count is 0 because the source was only ever extended with zeros.
  auto copied = copy_extents(opened->image, big, [&](std::span<const std::uint8_t> chunk) -> platform::OsResult<void> {
    nonzero += static_cast<std::uint64_t>(std::ranges::count_if(chunk, [](std::uint8_t b) { return b != 0; }));
    return {};
  });
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(*copied, NEAR_32_MIB);
  EXPECT_EQ(nonzero, 0u);

  // Looks the file up the way a boot path spells it, with a leading backslash, lower case and a
  // version suffix; the entry found must still carry the plain upper-case name.
  auto cnf = find_entry(opened->image, "\\system.cnf;1");
  // Two checks: the lookup itself succeeded, and it found an entry.
  ASSERT_TRUE(cnf && *cnf);
  EXPECT_EQ((*cnf)->name, "SYSTEM.CNF");

  // Hashes the same builder output that make_tree stored as SLUS_123.45, so the record below
  // matches the disc by serial, boot line, version and hash.
  const std::string sha1 = sha1_hex(testing::minimal_ps2_elf());
  const KnownGame game{.title = "Tool Game", .region = "EU", .serial = "SLUS_123.45",
                       .boot2 = "cdrom0:\\SLUS_123.45;1", .version = "1.00", .elf_sha1 = sha1};
  auto disc = inspect_disc(image_path, std::span(&game, 1));
  ASSERT_TRUE(disc) << disc.error().message();
  ASSERT_TRUE(disc->game);
  EXPECT_TRUE(disc->problems.empty());
  EXPECT_EQ(disc->elf_sha1, sha1);
  EXPECT_EQ(disc->version, std::optional<std::string>("1.00"));
  EXPECT_EQ(disc->video_mode, std::optional<std::string>("NTSC"));
}

// Runs the test once per tool setup. The label becomes the test name's suffix, where gtest accepts
// only letters, digits and underscores, and no duplicates.
INSTANTIATE_TEST_SUITE_P(Tools, MasteringToolTest,
                         ::testing::Values(Tool{"xorriso", "xorriso", {"-as", "mkisofs", "-iso-level", "2"}},
                                           // Rock Ridge adds system use fields after each name.
                                           Tool{"xorriso_rock_ridge", "xorriso", {"-as", "mkisofs", "-iso-level", "2", "-R"}},
                                           Tool{"genisoimage", "genisoimage", {"-quiet", "-iso-level", "2"}},
                                           Tool{"genisoimage_joliet", "genisoimage", {"-quiet", "-iso-level", "2", "-R", "-J"}}),
                         [](const ::testing::TestParamInfo<Tool>& param) { return std::string(param.param.label); });

// Stream buffer iterators take raw bytes without skipping whitespace, and binary mode prevents
// line-end translation. A file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> read_file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the same kind of map as make_tree, but from disk. Keys are relative to `root` with
// forward slashes, so they compare equal to the hand-written ones.
Tree read_folder(const fs::path& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string path = fs::relative(item.path(), root).generic_string();
    if (item.is_directory()) {
      tree[path] = std::nullopt;
    } else {
      tree[path] = read_file_bytes(item.path());
    }
  }
  return tree;
}

// The test writer's images are what later suites rely on: a real reader must
// see in them exactly what was put in.
TEST(IsoWriterWithXorriso, ExtractedTreeMatches) {
  auto program = find_program("xorriso");
  if (!program) GTEST_SKIP() << "xorriso is not installed";
  TempDir dir;
  const auto deep = pattern_bytes(5, 5000);
  // The first extent fills two sectors exactly, so the 100 bytes of the second can follow without
  // a gap in the file's content.
  const auto a = pattern_bytes(0, 4096);
  const auto b = pattern_bytes(4096, 100);
  ASSERT_TRUE(testing::IsoWriter()
                  .file("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_123.45;1\n")
                  .file("DATA/SUB/DEEP.BIN", deep)
                  .file("DATA/EMPTY.BIN", std::vector<std::uint8_t>{})
                  .multi_extent_file("MULTI.BIN", {a, std::vector<std::uint8_t>(b)})
                  .dir("EMPTY")
                  .write(dir / "disc.iso"));
  platform::Command command;
  command.program = *program;
  // xorriso refuses to copy files out to disk until "-osirrox on" is given, so it comes before
  // "-extract".
  command.args = {"-osirrox", "on", "-indev", (dir / "disc.iso").string(), "-extract", "/", (dir / "out").string()};
  auto run = testing::run_captured(command);
  ASSERT_TRUE(run) << run.error().text;
  ASSERT_EQ(run->code, 0) << run->err;

  const std::string cnf = "BOOT2 = cdrom0:\\SLUS_123.45;1\n";
  // The two extents must come out as one file of 4096 + 100 = 4196 bytes.
  std::vector<std::uint8_t> multi = a;
  multi.insert(multi.end(), b.begin(), b.end());
  // DATA and DATA/SUB were never added to the writer by name; they are expected because the file
  // paths imply them.
  const Tree want = {
      {"SYSTEM.CNF", std::vector<std::uint8_t>(cnf.begin(), cnf.end())},
      {"DATA", std::nullopt},
      {"DATA/SUB", std::nullopt},
      {"DATA/SUB/DEEP.BIN", deep},
      {"DATA/EMPTY.BIN", std::vector<std::uint8_t>{}},
      {"MULTI.BIN", multi},
      {"EMPTY", std::nullopt},
  };
  EXPECT_EQ(read_folder(dir / "out"), want);
}

}  // namespace
}  // namespace osprey::iso
