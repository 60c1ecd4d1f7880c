#include "disc_path.hpp"

#include <gtest/gtest.h>

namespace osprey::pipeline {
namespace {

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
    ASSERT_TRUE(components) << c.path;
    EXPECT_EQ(*components, c.components) << c.path;
  }
}

TEST(SafeDiscPath, RefusesEveryPathThatCouldLeaveTheFolderOrChangeItsMeaning) {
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
    EXPECT_FALSE(safe_disc_path(path)) << printable_disc_path(path);
  }
}

TEST(PrintableDiscPath, ShowsControlCharactersAsEscapes) {
  EXPECT_EQ(printable_disc_path("A\nB\x1b" "C\xC2\x9B" "D\xC3\xA9"), "A\\x0aB\\x1bC\\xc2\\x9bD\xC3\xA9");
  EXPECT_EQ(printable_disc_path("DATA/FILE.BIN"), "DATA/FILE.BIN");
}

}  // namespace
}  // namespace osprey::pipeline
