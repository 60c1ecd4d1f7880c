/*
 * Checks how arguments become a Windows command line and how such a line is split again. Ordinary
 * programs get the C runtime's backslash rules, while batch files get different quoting because
 * cmd.exe parses their line first. The cases are plain string work with no process started.
 */
#include <gtest/gtest.h>

#include "osprey/platform/process.hpp"
#include "platform/command_line.hpp"

namespace osprey::platform {
namespace {

using Args = std::vector<std::string>;

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  // Backslashes matter only in front of a quote. The single one ending "trail space\" is doubled
  // so that it doesn't escape the closing quote, while "trail\" needs no quotes and stays as it
  // is.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"C:\\dir\\file", "C:\\dir\\file"},         // backslashes alone stay
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"trail\\", "trail\\"},                      // nothing to quote, so no doubling
      {"trail space\\", "\"trail space\\\\\""},    // doubled before the closing quote
      {"a\\\"b", "\"a\\\\\\\"b\""},                // 2n+1 backslashes before a quote
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(quote_windows_arg(arg), quoted) << arg;
}

TEST(WindowsCommandLine, SplitsByTheCRuntimeRules) {
  // Before a quote, 2n backslashes give n and leave the quote as a delimiter, and 2n+1 give n and
  // a literal quote. So three before a quote yield one backslash and a quote character, while four
  // yield two backslashes and open a quoted part.
  const std::pair<std::string, Args> cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"\"a b c\" d e", {"a b c", "d", "e"}},
      {"\"ab\\\"c\" \"\\\\\" d", {"ab\"c", "\\", "d"}},
      {"a\\\\\\b d\"e f\"g h", {"a\\\\\\b", "de fg", "h"}},
      {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
      {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
      {"a\"b\"\" c d", {"ab\" c d"}},  // "" inside quotes is a literal quote
      {"\"\" x \"\"", {"", "x", ""}},
      {"unclosed \"quote here", {"unclosed", "quote here"}},
  };
  for (const auto& [line, args] : cases) EXPECT_EQ(split_windows_command_line(line), args) << line;
}

TEST(WindowsCommandLine, QuotingRoundTripsThroughSplitting) {
  const Args args = {"plain", "", "with space", "quote\"inside", "\"", "back\\slash", "trail\\",
                     "trail space\\", "\\\"", "\\\\\"\\\\", "tab\tand\nnewline", "\xC3\xBCnicode"};
  std::string line;
  // The blank after the last argument must not produce an extra empty one when the line is split.
  for (const auto& arg : args) line += quote_windows_arg(arg) + " ";
  EXPECT_EQ(split_windows_command_line(line), args);
}

TEST(WindowsCommandLine, RecognisesBatchFilesIgnoringCase) {
  // The characters "^", "_" and "[" lie between "Z" and "a" in ASCII, so these cases catch case
  // folding that alters more than letters. A name that is nothing but ".bat" doesn't count as a
  // batch file.
  const std::pair<const char*, bool> cases[] = {
      {"run.bat", true}, {"C:\\x\\RUN.BAT", true}, {"a.Cmd", true}, {"a.exe", false},
      {"bat", false},    {"a.bat.exe", false},     {"a.bats", false}, {".bat", false},
      {"x.BaT", true},   {"a.b^t", false},         {"a.c_d", false},  {"a.[md", false},
  };
  for (const auto& [name, batch] : cases) EXPECT_EQ(detail::is_batch_file(name), batch) << name;
}

TEST(WindowsCommandLine, QuotesBatchArgumentsAgainstCmdExe) {
  // Here an inner quote is doubled instead of escaped by a backslash. Each percent sign becomes
  // "%%cd:~,%", which keeps cmd.exe from reading %PATH% as a variable to expand.
  const std::pair<std::string, std::string> cases[] = {
      {"plain-1.0", "plain-1.0"},
      {"C:\\dir\\file.txt", "C:\\dir\\file.txt"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"R&D", "\"R&D\""},  // no blank, but & would end the command
      {"a|b>c", "\"a|b>c\""},
      {"C:\\dir\\", "\"C:\\dir\\\\\""},
      {"%PATH%", "\"%%cd:~,%PATH%%cd:~,%\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(detail::quote_batch_arg(arg), quoted) << arg;
  // No quoting carries a line break through cmd.exe, so such an argument is refused.
  EXPECT_FALSE(detail::quote_batch_arg("two\nlines"));
  EXPECT_FALSE(detail::quote_batch_arg("cr\r"));
}

TEST(WindowsCommandLine, BuildsProgramAndBatchLines) {
  // The program is quoted even when it has no blank. The optional last string is appended as it
  // stands, without quoting.
  EXPECT_EQ(detail::program_command_line("C:\\t\\a.exe", {"x y", "z"}, std::nullopt),
            "\"C:\\t\\a.exe\" \"x y\" z");
  EXPECT_EQ(detail::program_command_line("cmd.exe", {"/c"}, std::string("\"\"a b\" && set\"")),
            "\"cmd.exe\" /c \"\"a b\" && set\"");
  EXPECT_FALSE(detail::program_command_line("a\"b.exe", {}, std::nullopt));
  // The explicit length of 4 keeps the embedded NUL; built from the literal alone, the string
  // would end after "n".
  EXPECT_FALSE(detail::program_command_line("a.exe", {std::string("n\0ul", 4)}, std::nullopt));

  // With /s, cmd.exe strips the first and last quote after /c and keeps the rest, which is why the
  // whole command sits in one more pair around the quoted script path.
  EXPECT_EQ(detail::batch_command_line("C:\\W\\cmd.exe", "C:\\My Tools\\go.bat", {"one", "R&D"}, std::nullopt),
            "\"C:\\W\\cmd.exe\" /d /s /c \"\"C:\\My Tools\\go.bat\" one \"R&D\"\"");
  EXPECT_EQ(detail::batch_command_line("cmd.exe", "go.cmd", {}, std::string("-x && set")),
            "\"cmd.exe\" /d /s /c \"\"go.cmd\" -x && set\"");
  EXPECT_FALSE(detail::batch_command_line("cmd.exe", "go.bat", {"bad\nline"}, std::nullopt));
  EXPECT_FALSE(detail::batch_command_line("cmd.exe", "go\".bat", {}, std::nullopt));
}

}  // namespace
}  // namespace osprey::platform
