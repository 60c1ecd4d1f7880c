/*
 * Runs the console program for a JSON report and turns its two output streams into a typed result
 * or one error. The doctor and inspect calls differ only in arguments, parser and messages; both
 * go through one template, which starts the child, waits for its end, judges the exit code and
 * then parses standard output. Standard error is used only when the exit code rules a report out,
 * and is then condensed to a single line.
 */
#include "cli/report_runs.hpp"

#include <limits>

#include "cli/cli_command.hpp"
#include "osprey/core/ascii.hpp"
#include "osprey/core/line_assembler.hpp"
#include "osprey/core/text_lines.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/pipeline/output_readers.hpp"
#include "osprey/pipeline/program_run.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
using osprey::platform::path_to_utf8;

namespace {

// A report is read back whole: no line of it may be cut, and the stream
// costs memory in proportion to its size only.
constexpr LineCap WHOLE_LINES{std::numeric_limits<std::size_t>::max() / 2};

template <typename T, typename Parse>
Result<T> run_report(const fs::path& program, const Config& config, const Dirs& dirs,
                     std::vector<std::string> args, Parse parse, std::string_view parse_context,
                     std::string_view fallback) {
  auto command = cli_command(program, config, dirs);
  command.args = std::move(args);
  // Both streams are read whole on readers of their own, so that neither
  // pipe can fill up and stall the child.
  using osprey::pipeline::read_all_lines;
  std::string out;
  std::string err;
  const auto running = [&] { return fmt::format("Running {}", path_to_utf8(program)); };
  auto run = osprey::pipeline::ProgramRun::start(command, {.on_line = read_all_lines(out), .cap = WHOLE_LINES},
                                                 {.on_line = read_all_lines(err), .cap = WHOLE_LINES});
  if (!run) return fail(run.error().to_error().context(running()));
  // The texts are used only after this returns, when the child has ended.
  auto end = run->finish();
  if (!end) return fail(end.error().to_error().context(running()));
  // Code 2 goes on to the parser just as 0 does; with any other code the collected standard output
  // is ignored.
  if (end->exit_code != 0 && end->exit_code != 2) return fail(Error(summarize_stderr(err, fallback)));
  auto parsed = parse(out);
  if (!parsed) return fail(std::move(parsed.error()).context(std::string(parse_context)));
  return std::move(*parsed);
}

}  // namespace

Result<std::vector<Check>> run_doctor(const fs::path& program, const Config& config, const Dirs& dirs) {
  std::vector<std::string> args = {"doctor", "--json"};
  // With no disc configured the argument is left out, not passed as an empty string.
  if (!config.paths.iso.empty()) args.push_back(config.paths.iso);
  return run_report<std::vector<Check>>(program, config, dirs, std::move(args), parse_checks,
                                        "Reading osprey's PC checks", "The PC checks could not run");
}

Result<Disc> run_inspect(const fs::path& program, const Config& config, const Dirs& dirs, std::string_view iso) {
  return run_report<Disc>(program, config, dirs, {"inspect", "--json", std::string(iso)}, parse_disc_report,
                          "Reading osprey's disc report", "The disc image could not be read");
}

// Lines before the first "Error:" are skipped. "Error: cannot open", "Caused by:", "0: no such
// file" becomes "cannot open: no such file".
std::string summarize_stderr(std::string_view bytes, std::string_view fallback) {
  const std::string text = utf8_lossy(bytes);
  std::vector<std::string_view> lines;
  for (const std::string_view line : split_lines(text)) {
    if (const std::string_view trimmed = trim_ascii(line); !trimmed.empty()) lines.push_back(trimmed);
  }
  // Blank or whitespace-only output counts as none.
  if (lines.empty()) return std::string(fallback);
  std::size_t first = 0;
  while (first < lines.size() && !lines[first].starts_with("Error:")) ++first;
  if (first == lines.size()) return std::string(lines.back());
  std::string_view head = lines[first];
  while (head.starts_with("Error:")) head = trim_ascii(head.substr(6));
  std::string summary(head);
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.starts_with("Caused by") || line.starts_with("Location")) continue;
    // Strips a cause's leading number and colon, so "0: no such file" leaves " no such file" for
    // the trim below.
    while (!line.empty() && ((line.front() >= '0' && line.front() <= '9') || line.front() == ':')) {
      line.remove_prefix(1);
    }
    line = trim_ascii(line);
    if (!line.empty()) {
      summary += ": ";
      summary += line;
    }
  }
  return summary;
}

}  // namespace osprey::launcher
