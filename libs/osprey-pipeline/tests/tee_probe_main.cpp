// Runs a child and copies its two streams as the game's output is copied:
//   osprey-tee-probe LOG PROGRAM [ARGS...]
// Ends with the child's exit code (100 and a message when it cannot start).

#include <cstdio>
#include <string>
#include <vector>

#include "osprey/pipeline/output_readers.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/system.hpp"

int main(int argc, char** argv) {
  using namespace osprey;
  platform::init_console_process();
  const std::vector<std::string> args = platform::command_line_args(argc, argv);
  if (args.size() < 3) {
    std::fputs("usage: osprey-tee-probe LOG PROGRAM [ARGS...]\n", stderr);
    return 100;
  }
  auto log = pipeline::SharedLog::create(platform::path_from_utf8(args[1]));
  if (!log) {
    std::fprintf(stderr, "creating the log: %s\n", log.error().text.c_str());
    return 100;
  }
  platform::Command command;
  command.program = platform::path_from_utf8(args[2]);
  command.args.assign(args.begin() + 3, args.end());
  auto run = pipeline::ProgramRun::start(command, {.on_line = pipeline::tee_game_output(*log)},
                                         {.on_line = pipeline::tee_game_output(*log)});
  if (!run) {
    std::fprintf(stderr, "starting the child: %s\n", run.error().text.c_str());
    return 100;
  }
  log->reset();
  auto end = run->finish();
  return end ? end->exit_code : 100;
}
