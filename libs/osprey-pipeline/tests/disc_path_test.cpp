/*
 * Pins down how file paths from a disc are turned into names that Windows can store. Tables of
 * cases cover splitting a path into components, refusing unsafe ones, folding case, spotting
 * reserved names and finding two paths that would land on one name. The tests for reserved names
 * and collisions first split their paths with safe_disc_path, so they depend on its results.
 * Refused paths are printed in escaped form.
 */
#include "disc_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace osprey::pipeline {
namespace {

// Both slashes separate, and empty or "." components after the first name vanish:
// "DATA//./FILE.BIN/" leaves two components. CONSOLE, COM10 and LPT only resemble device names and
// must pass.
TEST(SafeDiscPath, SplitsPlainNamesAsAWindowsPath) {
  struct Case {
    std::string_view path;
    std::vector<std::string_view> components;
  };
  const Case cases[] = {
      {"SYSTEM.CNF", {"SYSTEM.CNF"}},
      {"DATA/SUB/FILE.BIN", {"DATA", "SUB", "FILE.BIN"}},
      {"DATA\\SUB/FILE.BIN", {"DATA", "SUB", "FILE.BIN"}},
      {"DATA//./FILE.BIN/", {"DATA", "FILE.BIN"}},
      {".hidden/.x", {".hidden", ".x"}},
      {"CONSOLE.TXT", {"CONSOLE.TXT"}},
      {"COM10", {"COM10"}},
      {"LPT", {"LPT"}},
      {"A.B.C", {"A.B.C"}},
      {"caf\xC3\xA9", {"caf\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    auto components = safe_disc_path(c.path);
    // Stops the test before a refused path is dereferenced below.
    ASSERT_TRUE(components) << c.path;
    EXPECT_EQ(*components, c.components) << c.path;
  }
}

TEST(SafeDiscPath, RefusesEveryPathThatCouldLeaveTheFolderOrChangeItsMeaning) {
  // Some literals are split, as in "A\x01" "B", because a hex escape would otherwise take the B as
  // another digit. The superscript digits in the COM and LPT entries count as port numbers, so
  // those names are refused as well.
  const std::string_view unsafe[] = {
      "",                       // nothing
      "/ROOT.BIN",              // a root
      "\\ROOT.BIN",             //
      "\\\\?\\C:\\X",           // a device prefix
      "\\\\?\\UNC\\server\\share\\X",  // an extended share
      "//?/C:/X",               // the same prefixes with forward slashes
      "//server/share/X",       //
      "\\\\server\\share\\X",   // a share
      "C:X",                    // a drive
      "C:\\X",                  //
      ".",                      // the folder itself
      "./X",                    //
      "..",                     // the parent
      "A/../../X",              //
      "A\\..\\X",               //
      "A/..",                   //
      "FILE.BIN:stream",        // an alternate data stream
      "CON", "con", "PRN", "AUX", "NUL.txt", "nul.tar.gz", "COM1", "com9.log", "LPT1", "LPT9.x", "COM0",
      "CON .txt",               // spaces before the extension are dropped by Windows
      "CONIN$", "conout$", "COM\xC2\xB9", "LPT\xC2\xB3.txt",
      "DATA/AUX/X",             // a device name as a folder
      "NAME.",                  // trailing dot
      "NAME ",                  // trailing space
      "DIR./X",                 //
      "A\x01" "B",              // control characters
      "A\nB", "A\x1b[31m", "A\x7f", "A\xC2\x9B" "B",
  };
  for (std::string_view path : unsafe) {
    // The failure text goes through the escaping printer, since raw entries such as "A\x1b[31m"
    // would act on the terminal.
    EXPECT_FALSE(safe_disc_path(path)) << printable_disc_path(path);
  }
}

TEST(FoldNameCase, UpperCaseAsWindowsComparesNames) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"abc.Bin;1", "ABC.BIN;1"},
      {"donn\xC3\xA9" "es \xC3\xBF \xC2\xB5", "DONN\xC3\x89" "ES \xC5\xB8 \xCE\x9C"},  // é ÿ µ
      {"\xC3\x9F \xC3\xB7", "\xC3\x9F \xC3\xB7"},                                    // ß and ÷ have none
      {"\xC4\xB3 \xC4\xBA \xC5\xBA \xC4\xB1 \xC5\xBF", "\xC4\xB2 \xC4\xB9 \xC5\xB9 I S"},  // ĳ ĺ ź ı ſ
      {"\xCE\xAC\xCE\xB1\xCF\x82\xCF\x8E", "\xCE\x86\xCE\x91\xCE\xA3\xCE\x8F"},    // άας ώ
      {"\xD0\xB6\xD1\x91\xD2\x91\xD3\x82", "\xD0\x96\xD0\x81\xD2\x90\xD3\x81"},    // жё ґ ӂ
      {"\xEF\xBD\x81 \xE1\xBA\xA1", "\xEF\xBC\xA1 \xE1\xBA\xA0"},                    // fullwidth a, ạ
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},                    // no case
      {"a\xFF" "b\xC3", "A\xFF" "B\xC3"},                                               // not UTF-8
  };
  for (const auto& [name, folded] : cases) EXPECT_EQ(fold_name_case(name), folded) << printable_disc_path(name);
}

// The list and stamp names are reserved only as the first component, so "DATA/.osprey-stamp" is
// free. The ".part" ending counts in a folder name as well as in a file name, and in either case
// of letters.
TEST(IsExtractionName, TheListTheStampAndPartFiles) {
  const std::pair<std::string_view, bool> cases[] = {
      {".osprey-lbn.tsv", true}, {".OSPREY-STAMP", true}, {".osprey-stamp/FILE", true},
      {"X.part", true},         {"DATA/X.PART", true},   {"DATA.Part/X", true},
      {"DATA/.osprey-stamp", false}, {"A.partial", false}, {"part", false}, {"SYSTEM.CNF", false},
  };
  for (const auto& [path, reserved] : cases) {
    const auto components = safe_disc_path(path);
    ASSERT_TRUE(components) << path;
    EXPECT_EQ(is_extraction_name(*components), reserved) << path;
  }
}

// A collision is reported as the two paths up to the component that clashes: "DATA/X" and "data/Y"
// give "DATA" and "data". Sharing a folder with the same spelling is fine, but the same file path
// twice is a collision. Names are compared only within one parent, so "ab" and "X/ab" may coexist.
TEST(FindNameCollision, NamesThatWindowsTakesForOne) {
  struct Case {
    std::vector<std::string_view> paths;
    std::optional<std::pair<std::string, std::string>> collision;
  };
  const Case cases[] = {
      {{"ab", "AB"}, std::pair{"ab", "AB"}},
      {{"A", "B", "A"}, std::pair{"A", "A"}},                          // A;1 and A;2
      {{"DATA/X", "data/Y"}, std::pair{"DATA", "data"}},               // folders
      {{"DATA", "data/X"}, std::pair{"DATA", "data"}},                 // a file and a folder
      {{"D/SUB/x", "D/y", "D/SUB/X"}, std::pair{"D/SUB/x", "D/SUB/X"}},  // deep, a folder seen twice
      {{"D/\xC3\xBC", "D/\xC3\x9C"}, std::pair{"D/\xC3\xBC", "D/\xC3\x9C"}},  // ü Ü
      {{"DATA/X", "DATA/Y", "A/B", "B/A"}, std::nullopt},
      {{"ab", "ab.txt", "X/ab"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string_view>> paths;
    // The result is dereferenced unchecked, so each path in the table must be one that
    // safe_disc_path accepts.
    for (std::string_view path : c.paths) paths.push_back(*safe_disc_path(path));
    const auto found = find_name_collision(paths);
    // Once both sides agree on having a value, the expected pair can be dereferenced whenever one
    // was found.
    ASSERT_EQ(found.has_value(), c.collision.has_value()) << c.paths.front();
    if (found) {
      // The path listed first comes first in the pair.
      EXPECT_EQ(std::pair(found->first, found->second), *c.collision);
    }
  }
}

// Each byte of a control character becomes \x and two lower-case hex digits. U+009B is two bytes
// in UTF-8 and so gives two escapes, while the printable é keeps its bytes.
TEST(PrintableDiscPath, ShowsControlCharactersAsEscapes) {
  EXPECT_EQ(printable_disc_path("A\nB\x1b" "C\xC2\x9B" "D\xC3\xA9"), "A\\x0aB\\x1bC\\xc2\\x9bD\xC3\xA9");
  EXPECT_EQ(printable_disc_path("DATA/FILE.BIN"), "DATA/FILE.BIN");
}

}  // namespace
}  // namespace osprey::pipeline
