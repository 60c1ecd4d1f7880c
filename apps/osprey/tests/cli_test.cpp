/*
 * Checks the command line parser in-process: what it accepts, what it refuses and the help it
 * prints. Tables of arguments go through `parse`, which returns either a command or an exit with a
 * code and two texts; `describe` flattens a command into one line, so a whole result is compared
 * at once. The help tests at the end search the text of build_cli directly, so wording and column
 * widths are part of what they pin down.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "cli.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::variant<CliCommand, CliExit> parse(std::vector<std::string> args) {
  // parse_cli expects the program name first, as main gets it; adding it here leaves just the
  // user's words in the tables.
  args.insert(args.begin(), "osprey");
  return parse_cli(args);
}

// Gives the name, the disc image in quotes or `none`, `json` if set, and for prepare the step.
// {"prepare", "x.iso", "--until", "extract"} becomes "prepare 'x.iso' extract"; the quotes keep a
// path with spaces apart from the words after it. The line for `config` leaves the image out.
std::string describe(const CliCommand& command) {
  const CommandArgs& a = command.args;
  const std::string name(command.subcommand->name);
  std::string text = name;
  if (name != "config") text += a.iso ? " '" + platform::path_to_utf8(*a.iso) + "'" : std::string(" none");
  if (a.json) text += " json";
  if (name == "prepare") text += " " + std::string(step_name(a.until));
  return text;
}

TEST(Cli, ConvertsMatchesToTheCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // The rows cover options before and after the image, `--until` with a space and with "=", and
  // paths outside ASCII. A bare `prepare` has to give the same step as `--until build`.
  const std::vector<Case> cases = {
      {{"config"}, "config"},
      {{"inspect"}, "inspect none"},
      {{"inspect", "--json", "d.iso"}, "inspect 'd.iso' json"},
      {{"inspect", "d.iso", "--json"}, "inspect 'd.iso' json"},
      {{"prepare"}, "prepare none build"},
      {{"prepare", "x.iso", "--until", "extract"}, "prepare 'x.iso' extract"},
      {{"prepare", "--until=ghidra"}, "prepare none ghidra"},
      {{"prepare", "--until", "map"}, "prepare none map"},
      {{"prepare", "--until", "recompile", "x.iso"}, "prepare 'x.iso' recompile"},
      {{"prepare", "--until", "build"}, "prepare none build"},
      {{"doctor"}, "doctor none"},
      {{"doctor", "--json"}, "doctor none json"},
      {{"run", "C:\\Games\\Man hunt.iso"}, "run 'C:\\Games\\Man hunt.iso'"},
      {{"run", "/discs/\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf.iso"},
       "run '/discs/\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf.iso'"},
      // After "--" a leading dash is part of the disc image's name.
      {{"inspect", "--", "-odd.iso"}, "inspect '-odd.iso'"},
      {{"inspect", "--", "--json=x.iso"}, "inspect '--json=x.iso'"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    // Stops at the first refused row, because std::get on the wrong alternative throws. The
    // streamed text is evaluated just on failure, when the outcome does hold a CliExit.
    ASSERT_TRUE(std::holds_alternative<CliCommand>(outcome))
        << c.expected << ": " << std::get<CliExit>(outcome).err;
    EXPECT_EQ(describe(std::get<CliCommand>(outcome)), c.expected);
  }
}

TEST(Cli, RejectsBadArgumentsWithUsageAndHint) {
  struct Case {
    std::vector<std::string> args;
    std::string usage;    // the usage line of the command that failed
    std::string message;  // part of the error message
  };
  // Case matters in names and values alike: `Build` and `Config` are refused although `build` and
  // `config` are accepted. The `--json=` rows show that the flag refuses a value even when it is
  // empty or `true`.
  const std::vector<Case> cases = {
      {{"prepare", "--until", "Build"}, "Usage: osprey prepare", "Build"},
      {{"prepare", "--until", "stage"}, "Usage: osprey prepare", "stage"},
      {{"prepare", "--until", ""}, "Usage: osprey prepare", "until"},
      {{"prepare", "--until"}, "Usage: osprey prepare", "--until"},
      {{"frob"}, "Usage: osprey", "unrecognized subcommand 'frob'"},
      {{"Config"}, "Usage: osprey", "unrecognized subcommand 'Config'"},
      {{"--frob"}, "Usage: osprey", "unexpected argument '--frob'"},
      {{"config", "x.iso"}, "Usage: osprey config", "x.iso"},
      {{"inspect", "--json=yes"}, "Usage: osprey inspect", "json"},
      {{"inspect", "--json=true"}, "Usage: osprey inspect", "the flag '--json' takes no value, not 'true'"},
      {{"doctor", "d.iso", "--json="}, "Usage: osprey doctor", "the flag '--json' takes no value, not ''"},
      {{"inspect", "--json=false"}, "Usage: osprey inspect", "json"},
      {{"inspect", "a.iso", "b.iso"}, "Usage: osprey inspect", "b.iso"},
      {{"run", "--json"}, "Usage: osprey run", "--json"},
      {{"inspect", "-j"}, "Usage: osprey inspect", "-j"},
      {{"config", "-V"}, "Usage: osprey config", "-V"},
      {{"help", "frob"}, "Usage: osprey help", "frob"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<CliExit>(outcome)) << c.usage << " / " << c.message;
    const auto& exit = std::get<CliExit>(outcome);
    EXPECT_EQ(exit.code, ExitCode::Usage) << exit.err;
    EXPECT_EQ(exit.out, "");
    EXPECT_THAT(exit.err, StartsWith("error: ")) << exit.err;
    EXPECT_THAT(exit.err, HasSubstr(c.message)) << exit.err;
    // The blank line in the pattern puts the usage in a paragraph of its own after the message,
    // and the added space ends the command's name.
    EXPECT_THAT(exit.err, HasSubstr("\n\n" + c.usage + " ")) << exit.err;
    EXPECT_THAT(exit.err, HasSubstr("--help")) << exit.err;
  }
}

TEST(Cli, InvalidStepListsThePossibleValues) {
  // `EXTRACT` differs from a real step in case alone and still gets the list, whose values stand
  // in the order in which the steps run.
  for (std::string value : {"Build", "stage", "EXTRACT"}) {
    auto outcome = parse({"prepare", "--until", value});
    ASSERT_TRUE(std::holds_alternative<CliExit>(outcome));
    EXPECT_THAT(std::get<CliExit>(outcome).err, HasSubstr("{extract,ghidra,map,recompile,build}"));
  }
}

TEST(Cli, HelpAndVersionGoToStdoutWithCodeZero) {
  struct Case {
    std::vector<std::string> args;
    std::string contains;
  };
  // `-h` and `help` share one usage line, and so do `prepare --help` and `help prepare`: both ways
  // of asking have to agree.
  const std::vector<Case> cases = {
      {{"--help"}, "OSPREY PROJECT \u2014 Recompile and run your PS2 copy of Manhunt natively on Windows"},
      {{"-h"}, "Usage: osprey [OPTIONS] SUBCOMMAND"},
      {{"help"}, "Usage: osprey [OPTIONS] SUBCOMMAND"},
      {{"help"}, "Recompile the game from a disc image"},
      {{"prepare", "--help"}, "Usage: osprey prepare [OPTIONS] [ISO]"},
      {{"help", "prepare"}, "Usage: osprey prepare [OPTIONS] [ISO]"},
      {{"inspect", "-h"}, "Print the report as JSON (for the launcher)"},
      {{"help", "doctor"}, "Print the checks as JSON (for the launcher)"},
      {{"-V"}, "osprey 0.1.0\n"},
      {{"--version"}, "osprey 0.1.0\n"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<CliExit>(outcome)) << c.contains;
    const auto& exit = std::get<CliExit>(outcome);
    EXPECT_EQ(exit.code, ExitCode::Success);
    EXPECT_EQ(exit.err, "");
    EXPECT_THAT(exit.out, HasSubstr(c.contains));
  }
  // The loop looks for a part of the text; this compares the whole output, so nothing may stand
  // around the version.
  EXPECT_EQ(std::get<CliExit>(parse({"--version"})).out, "osprey 0.1.0\n");
}

TEST(Cli, NoArgumentShowsTheHelpAsAnError) {
  // A start without any words gives the full help on the error side with the usage code, whereas
  // `--help` gives its text on standard output with success.
  auto outcome = parse_cli(std::vector<std::string>{"osprey"});
  ASSERT_TRUE(std::holds_alternative<CliExit>(outcome));
  const auto& exit = std::get<CliExit>(outcome);
  EXPECT_EQ(exit.code, ExitCode::Usage);
  EXPECT_EQ(exit.out, "");
  EXPECT_EQ(exit.err, build_cli()->help());
}

TEST(Cli, HelpListsSubcommandsInOrderWithTheirTexts) {
  const std::string help = build_cli()->help();
  // Each row holds the name padded to the text column and the whole description unbroken, so a
  // changed column width or a wrapped line fails here too.
  const std::vector<std::string> rows = {
      "config                      Show the paths the environment gives (`OSPREY_ISO`, `OSPREY_CACHE_DIR`, "
      "`OSPREY_DATA_DIR`) and check them",
      "inspect                     Read a disc image (read-only) and say whether osprey supports it",
      "prepare                     Recompile the game from a disc image: extract it, map its functions, generate "
      "C++ and build the game executable. Finished steps are skipped. Prints `PROGRESS done/total step: detail` lines",
      "doctor                      Check that this PC can recompile and play: the disc, the tools, free space and "
      "the build",
      "run                         Start the recompiled game (run `prepare` first). The game's output is shown and "
      "kept in the data folder's `logs`",
      "help                        Print this message or the help of the given subcommand(s)",
  };
  std::size_t at = 0;
  for (const auto& row : rows) {
    // The search starts where the last match ended, so a row that is present but out of order is
    // not found either.
    const std::size_t found = help.find(row, at);
    ASSERT_NE(found, std::string::npos) << row << "\nin:\n" << help;
    at = found + row.size();
  }
  EXPECT_THAT(help, HasSubstr("-V,--version"));
  EXPECT_THAT(help, HasSubstr("-h,--help"));
}

TEST(Cli, PrepareHelpShowsUntilWithDefaultAndValues) {
  auto app = build_cli();
  const std::string help = app->get_subcommand("prepare")->help("osprey");
  // One string covers the placeholder, the possible values and the default after the last "=".
  EXPECT_THAT(help, HasSubstr("--until UNTIL:{extract,ghidra,map,recompile,build}=build"));
  EXPECT_THAT(help, HasSubstr("Stop after this step"));
  EXPECT_THAT(help, HasSubstr("ISO                         The disc image. Defaults to `OSPREY_ISO`"));
  // No option has a short form of its own.
  EXPECT_THAT(help, Not(HasSubstr("-u,")));
}

}  // namespace
}  // namespace osprey::cli
