/*
 * Defines the command line as a table of rows and turns an argument list into either a command to
 * run or a finished exit with its texts. Each parse builds a fresh CLI11 definition from the
 * table, refuses a flag given a value, lets CLI11 parse, maps its exceptions to exits and converts
 * the matches into CommandArgs. The same rows register the subcommands and find their handlers, so
 * a name is written in one place.
 */
#include "cli.hpp"

#include <array>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "osprey/core/progress_line.hpp"
#include "osprey/core/version.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::cli {
namespace {

constexpr std::string_view NAME = "osprey";
constexpr std::string_view ABOUT = "OSPREY PROJECT \u2014 Recompile and run your PS2 copy of Manhunt natively on Windows";

constexpr std::string_view HELP_COMMAND = "help";
constexpr std::string_view HELP_ABOUT = "Print this message or the help of the given subcommand(s)";

struct StepName {
  PrepareStep step;
  std::string_view name;
};
// Both directions of `--until` rest on this table: add_until takes the accepted names from it and
// step_from_name maps them back. A step missing here could not be chosen on the command line.
constexpr std::array<StepName, 5> STEPS{{
    {PrepareStep::Extract, STEP_EXTRACT},
    {PrepareStep::Ghidra, STEP_GHIDRA},
    {PrepareStep::Map, STEP_MAP},
    {PrepareStep::Recompile, STEP_RECOMPILE},
    {PrepareStep::Build, STEP_BUILD},
}};

void add_iso(CLI::App& sub) {
  sub.add_option("ISO", "The disc image. Defaults to `OSPREY_ISO`")->type_name("");
}

void add_json(CLI::App& sub, std::string_view help) {
  // Even with overrides disabled, CLI11 accepts a value equal to the flag's own default, such as
  // "true", so flag_given_a_value looks at the raw words before the parse.
  sub.add_flag("--json")->description(std::string(help))->disable_flag_override();
}

void add_until(CLI::App& sub) {
  std::vector<std::string> names;
  for (const auto& entry : STEPS) names.emplace_back(entry.name);
  // Besides showing in the help, the default string is what as<std::string>() yields when the
  // option was not given, so command_from gets "build" without a case for its absence.
  sub.add_option("--until", "Stop after this step")
      ->type_name("UNTIL")
      ->default_str(std::string(step_name(PrepareStep::Build)))
      ->check(CLI::IsMember(names));
}

// In the order of the help.
constexpr std::array<Subcommand, 5> SUBCOMMANDS{{
    {"config", "Show the paths the environment gives (`OSPREY_ISO`, `OSPREY_CACHE_DIR`, `OSPREY_DATA_DIR`) and check them",
     [](CLI::App&) {}, config_command},
    {"inspect", "Read a disc image (read-only) and say whether osprey supports it",
     [](CLI::App& sub) {
       add_iso(sub);
       add_json(sub, "Print the report as JSON (for the launcher)");
     },
     inspect_command},
    {"prepare",
     "Recompile the game from a disc image: extract it, map its functions, generate C++ and build the game "
     "executable. Finished steps are skipped. Prints `PROGRESS done/total step: detail` lines",
     [](CLI::App& sub) {
       add_iso(sub);
       add_until(sub);
     },
     prepare_game},
    {"doctor", "Check that this PC can recompile and play: the disc, the tools, free space and the build",
     [](CLI::App& sub) {
       add_iso(sub);
       add_json(sub, "Print the checks as JSON (for the launcher)");
     },
     doctor_command},
    {"run",
     "Start the recompiled game (run `prepare` first). The game's output is shown and kept in the data folder's "
     "`logs`",
     add_iso, run_game},
}};

// Recurses to the root first, so the usage line of the `run` subcommand starts with "osprey run".
std::string full_name(const CLI::App& app) {
  const CLI::App* parent = app.get_parent();
  if (parent == nullptr) return app.get_name();
  return full_name(*parent) + " " + app.get_name();
}

// The innermost subcommand the parser had reached.
const CLI::App& deepest(const CLI::App& app) {
  const auto subs = app.get_subcommands();
  return subs.empty() ? app : deepest(*subs.front());
}

// Makes the usage line for the subcommand where parsing failed, not for the whole program, so a
// bad `prepare` argument shows how `prepare` is called. The returned exit owns its text and does
// not depend on the definition afterwards.
CliExit usage_error(const CLI::App& where, std::string_view message) {
  const std::string usage = CLI::Formatter().make_usage(&where, full_name(where));
  return {ExitCode::Usage, "", fmt::format("error: {}\n\n{}\nFor more information, try '--help'.\n", message, usage)};
}

// Words the parser left over when it stopped at the missing subcommand.
std::string leftover_message(const CLI::App& app, std::string_view fallback) {
  const auto rest = app.remaining();
  if (rest.empty()) return std::string(fallback);
  const std::string& first = rest.front();
  // A leading dash marks a mistyped option: "--foo" is reported as an unexpected argument, "foo"
  // as an unrecognized subcommand.
  if (first.starts_with("-")) return fmt::format("unexpected argument '{}'", first);
  return fmt::format("unrecognized subcommand '{}'", first);
}

// An ISO that was not given stays empty instead of turning into an empty path, which lets the
// handler fall back to the environment. The null test covers subcommands that do not declare the
// option, such as `config`.
std::optional<std::filesystem::path> iso_of(const CLI::App& sub) {
  const CLI::Option* option = sub.get_option_no_throw("ISO");
  if (option == nullptr || option->count() == 0) return std::nullopt;
  return platform::path_from_utf8(option->as<std::string>());
}

std::optional<PrepareStep> step_from_name(std::string_view name) {
  for (const auto& entry : STEPS) {
    if (entry.name == name) return entry.step;
  }
  return std::nullopt;
}

const Subcommand* find_subcommand(std::string_view name) {
  for (const auto& row : SUBCOMMANDS) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The matches as a command. Failures here mean the definition and this
// conversion disagree; they are reported like parser errors.
std::variant<CliCommand, CliExit> command_from(const CLI::App& app) {
  const auto subs = app.get_subcommands();
  if (subs.empty()) return usage_error(app, "a subcommand is required but one was not provided");
  const CLI::App& sub = *subs.front();
  const std::string& name = sub.get_name();
  // `help` has no row in SUBCOMMANDS, so it has to be answered before the table lookup below,
  // which would not find it.
  if (name == HELP_COMMAND) {
    const auto* topics = sub.get_option("COMMAND");
    // app.help() would show the help of "help" itself, the parsed subcommand.
    if (topics->count() == 0) return CliExit{ExitCode::Success, app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal), ""};
    // The IsMember check in build_cli has already limited the topic to registered names, so
    // get_subcommand finds it.
    return CliExit{ExitCode::Success, app.get_subcommand(topics->as<std::vector<std::string>>().front())->help(app.get_name()), ""};
  }
  const Subcommand* row = find_subcommand(name);
  if (row == nullptr) return usage_error(*build_cli(), fmt::format("the subcommand '{}' wasn't recognized", name));

  CliCommand command{row, {}};
  command.args.iso = iso_of(sub);
  // A subcommand that does not declare the option gives null here and keeps the default from
  // CommandArgs; the same goes for `--until` below.
  if (const CLI::Option* json = sub.get_option_no_throw("--json")) command.args.json = json->count() > 0;
  if (const CLI::Option* until = sub.get_option_no_throw("--until")) {
    const auto step = step_from_name(until->as<std::string>());
    if (!step) return usage_error(*build_cli(), "the following required argument was not provided: until");
    command.args.until = *step;
  }
  return command;
}

// CLI11 takes "--json=true" as the flag's own value; a flag takes none,
// whatever the value. Words after "--" are the disc image's, not options.
std::optional<CliExit> flag_given_a_value(const CLI::App& app, std::span<const std::string> args) {
  const CLI::App* where = &app;
  // Skips the program name. subspan(1) needs at least one element, which parse_cli ensures by
  // returning early on shorter lists.
  for (const std::string& arg : args.subspan(1)) {
    if (arg == "--") break;
    // Just the first subcommand name moves `where`. In "prepare run --json=1" the word "run" is
    // the disc image, so the error still shows the usage of `prepare`.
    if (where == &app && find_subcommand(arg) != nullptr) {
      where = app.get_subcommand(arg);
      continue;
    }
    // The prefix is 7 characters long, so "--json=true" is reported with the value 'true' and
    // "--json=" with an empty one.
    if (arg.starts_with("--json=")) {
      return usage_error(*where, fmt::format("the flag '--json' takes no value, not '{}'", arg.substr(7)));
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const Subcommand> subcommands() { return SUBCOMMANDS; }

std::string_view step_name(PrepareStep step) {
  for (const auto& entry : STEPS) {
    if (entry.step == step) return entry.name;
  }
  // The table holds every enumerator, so this is reached just for a value cast from outside the
  // enum.
  return STEP_BUILD;
}

std::unique_ptr<Cli> build_cli() {
  auto app = std::make_unique<CLI::App>(std::string(ABOUT), std::string(NAME));
  app->set_version_flag("-V,--version", fmt::format("{} {}", NAME, VERSION));
  // A command line without a subcommand then raises the RequiredError that parse_cli turns into a
  // usage error.
  app->require_subcommand(1);
  // CLI11 would take "/name" for an option on Windows; it may be a disc image path.
  app->allow_windows_style_options(false);

  std::vector<std::string> topics;
  for (const auto& row : SUBCOMMANDS) {
    CLI::App* sub = app->add_subcommand(std::string(row.name), std::string(row.help));
    row.add_options(*sub);
    topics.emplace_back(row.name);
  }
  // Added after the table rows, which puts `help` last in the list and lets "help help" pass the
  // check.
  topics.emplace_back(HELP_COMMAND);
  CLI::App* help = app->add_subcommand(std::string(HELP_COMMAND), std::string(HELP_ABOUT));
  help->add_option("COMMAND", "The subcommand whose help to print")->type_name("")->check(CLI::IsMember(topics));
  return app;
}

std::variant<CliCommand, CliExit> parse_cli(std::span<const std::string> args) {
  auto app = build_cli();
  // A bare call prints the help on the error stream with the usage code. An empty list ends here
  // too, and the code below relies on that: rend() - 1 needs the program name to be there.
  if (args.size() <= 1) return CliExit{ExitCode::Usage, "", app->help()};
  if (auto refused = flag_given_a_value(*app, args)) return *refused;
  // CLI11 takes the arguments in reverse order, without the program name.
  std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
  // The order of the handlers matters: the help, version and required exceptions all derive from
  // ParseError, so the general handler must stay last or it would report a help request as a usage
  // error.
  try {
    app->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CLI11 passes this call on to the parsed subcommand, so "osprey run --help" prints the help
    // of `run`.
    return CliExit{ExitCode::Success, app->help(), ""};
  } catch (const CLI::CallForAllHelp&) {
    return CliExit{ExitCode::Success, app->help("", CLI::AppFormatMode::All), ""};
  } catch (const CLI::CallForVersion& version) {
    return CliExit{ExitCode::Success, std::string(version.what()) + "\n", ""};
  } catch (const CLI::RequiredError& error) {
    const CLI::App& where = deepest(*app);
    // At the top level the missing item is the subcommand, and a leftover word says more than
    // CLI11's own text: "osprey foo" gives "unrecognized subcommand 'foo'".
    if (&where == app.get()) return usage_error(where, leftover_message(*app, error.what()));
    return usage_error(where, error.what());
  } catch (const CLI::ParseError& error) {
    return usage_error(deepest(*app), error.what());
  }
  return command_from(*app);
}

}  // namespace osprey::cli
