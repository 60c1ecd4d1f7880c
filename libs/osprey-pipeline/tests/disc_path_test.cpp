#include "disc_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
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
      {"donn\xC3\xA9" "es \xC3\xBF", "DONN\xC3\x89" "ES \xC5\xB8"},                      // é ÿ
      {"\xC4\xB3 \xC4\xBA \xC5\xBA", "\xC4\xB2 \xC4\xB9 \xC5\xB9"},                      // ĳ ĺ ź
      {"\xCE\xAC\xCE\xB1\xCF\x8E", "\xCE\x86\xCE\x91\xCE\x8F"},                          // ά α ώ
      {"\xD0\xB6\xD1\x91\xD2\x91\xD3\x82", "\xD0\x96\xD0\x81\xD2\x90\xD3\x81"},          // ж ё ґ ӂ
      {"\xEF\xBD\x81 \xE1\xBA\xA1", "\xEF\xBC\xA1 \xE1\xBA\xA0"},                          // fullwidth a, ạ
      // Beyond the scripts of a hand-made table: circled and Roman-numeral
      // letters, Latin Extended-B, Greek Extended.
      {"\xE2\x93\x90", "\xE2\x92\xB6"},  // ⓐ Ⓐ
      {"\xE2\x85\xB0", "\xE2\x85\xA0"},  // ⅰ Ⅰ
      {"\xC6\x80", "\xC9\x83"},          // ƀ Ƀ
      {"\xE1\xBC\x80", "\xE1\xBC\x88"},  // ἀ Ἀ
      // Kept as they are: no simple upper case (ß, İ, the Kelvin sign), or
      // one in ASCII, which only a-z fold into (ı, ſ).
      {"\xC3\x9F \xC3\xB7", "\xC3\x9F \xC3\xB7"},  // ß ÷
      {"\xC4\xB0", "\xC4\xB0"},                  // İ
      {"\xE2\x84\xAA", "\xE2\x84\xAA"},          // K
      {"\xC4\xB1 \xC5\xBF", "\xC4\xB1 \xC5\xBF"},  // ı ſ
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // no case
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8"},  // 𐐨: outside the 16-bit table
      {"a\xFF" "b\xC3", "A\xFF" "B\xC3"},         // not UTF-8
  };
  for (const auto& [name, folded] : cases) EXPECT_EQ(fold_name_case(name), folded) << printable_disc_path(name);
}

TEST(IsExtractionName, TheListAndTheStampAtTheRoot) {
  const std::pair<std::string_view, bool> cases[] = {
      {".osprey-lbn.tsv", true},     {".OSPREY-STAMP", true},  {".osprey-stamp/FILE", true},
      {"DATA/.osprey-stamp", false}, {"X.part", false},        {"DATA.Part/X", false},
      {"SYSTEM.CNF", false},
  };
  for (const auto& [path, reserved] : cases) {
    const auto components = safe_disc_path(path);
    ASSERT_TRUE(components) << path;
    EXPECT_EQ(is_extraction_name(*components), reserved) << path;
  }
}

TEST(FindNameClash, NamesThatWindowsCannotKeepApart) {
  using Kind = NameClash::Kind;
  struct Case {
    std::vector<std::string_view> paths;
    std::optional<std::tuple<Kind, std::string, std::string>> clash;
  };
  const Case cases[] = {
      {{"ab", "AB"}, std::tuple{Kind::LetterCase, "ab", "AB"}},
      {{"A", "B", "A"}, std::tuple{Kind::Versions, "A", "A"}},                         // A;1 and A;2
      {{"DATA/X", "data/Y"}, std::tuple{Kind::LetterCase, "DATA", "data"}},            // folders
      {{"DATA", "data/X"}, std::tuple{Kind::LetterCase, "DATA", "data"}},              // a file and a folder
      {{"A", "A/X"}, std::tuple{Kind::FileAndFolder, "A", "A/"}},                      // spelled alike
      {{"D/A/X", "D/A"}, std::tuple{Kind::FileAndFolder, "D/A/", "D/A"}},              //
      {{"D/SUB/x", "D/y", "D/SUB/X"}, std::tuple{Kind::LetterCase, "D/SUB/x", "D/SUB/X"}},  // deep, a folder seen twice
      {{"D/\xC3\xBC", "D/\xC3\x9C"}, std::tuple{Kind::LetterCase, "D/\xC3\xBC", "D/\xC3\x9C"}},  // ü Ü
      {{"\xE2\x93\x90", "\xE2\x92\xB6"}, std::tuple{Kind::LetterCase, "\xE2\x93\x90", "\xE2\x92\xB6"}},  // ⓐ Ⓐ
      // The copy of a file goes through its name and ".part".
      {{"D/X.PART", "D/X"}, std::tuple{Kind::PartFile, "D/X", "D/X.PART"}},
      {{"x", "X.Part/Y"}, std::tuple{Kind::PartFile, "x", "X.Part"}},                  // letter case as Windows
      {{"A.part.part", "A.part"}, std::tuple{Kind::PartFile, "A.part", "A.part.part"}},
      // Apart on Windows.
      {{"DATA/X", "DATA/Y", "A/B", "B/A"}, std::nullopt},
      {{"ab", "ab.txt", "X/ab"}, std::nullopt},
      {{"MOVIES/INTRO.PART", "DATA.PART/X", "INTRO"}, std::nullopt},                   // no file of that stem beside
      {{"D/X.PART", "D/X/Y"}, std::nullopt},                                           // a folder is not copied
      {{"D/X.PART", "E/X"}, std::nullopt},                                             // in another folder
      {{".part"}, std::nullopt},
      {{"\xC4\xB0", "I", "i\xCC\x87"}, std::nullopt},                                  // İ I i+dot
      {{"\xC3\x9F", "SS", "ss.x", "\xE1\xBA\x9E"}, std::nullopt},                     // ß SS ẞ
      {{"\xE2\x84\xAA", "K"}, std::nullopt},                                           // K K
      {{"\xC4\xB1", "I"}, std::nullopt},                                               // ı I
      {{"\xC5\xBF", "S"}, std::nullopt},                                               // ſ S
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string_view>> paths;
    for (std::string_view path : c.paths) paths.push_back(*safe_disc_path(path));
    const auto found = find_name_clash(paths);
    ASSERT_EQ(found.has_value(), c.clash.has_value()) << c.paths.front() << " " << (found ? found->second : "");
    if (found) {
      EXPECT_EQ(std::tuple(found->kind, found->first, found->second), *c.clash) << c.paths.front();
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
