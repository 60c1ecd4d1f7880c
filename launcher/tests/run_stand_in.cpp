// A stand-in for the console program in the launcher's tests. It ignores its
// arguments and runs the actions in STAND_IN_ACTIONS, separated by '|':
//   out:TEXT / err:TEXT   a line on stdout / stderr
//   raw:HEX               bytes on stdout
//   flood:N               N lines "flood 1" .. "flood N" on stdout
//   long:N                N bytes 'x' without a newline, then "\nafter\n"
//   args                  every argument on its own stdout line
//   env:NAME              the variable's value or "<unset>" on stdout
//   pid:FILE              writes this process's id into FILE
//   child:FILE            starts a copy of itself that sleeps for a minute
//                         and writes the copy's id into FILE; does not wait
//                         for it
//   session-child:FILE    the same, but the copy keeps this one's output
//                         streams and leaves for a session of its own,
//                         ignoring SIGTERM (POSIX)
//   leave-session         see session-child
//   only:WORD             ends at once (code 0) unless the first argument is WORD
//   sleep:MS / exit:CODE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/leftover.hpp"

namespace {

void put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : text) {
    if (c == separator) {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(current);
  return parts;
}

}  // namespace

// The process id, from the system's own call (own_id.cpp per system).
std::uint32_t own_id();

int main(int argc, char** argv) {
  using namespace osprey::platform;
  init_console_process();
  const auto args = command_line_args(argc, argv);
  const std::string actions = get_env("STAND_IN_ACTIONS").value_or("");
  for (const std::string& action : split(actions, '|')) {
    if (action.empty()) continue;
    const auto colon = action.find(':');
    const std::string name = action.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : action.substr(colon + 1);
    if (name == "only") {
      if (args.size() < 2 || args[1] != value) return 0;
    } else if (name == "out") {
      put(stdout, value + "\n");
    } else if (name == "err") {
      put(stderr, value + "\n");
    } else if (name == "raw") {
      std::string bytes;
      for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16)));
      }
      put(stdout, bytes);
    } else if (name == "flood") {
      const int count = std::stoi(value);
      for (int i = 1; i <= count; ++i) std::fprintf(stdout, "flood %d\n", i);
      std::fflush(stdout);
    } else if (name == "long") {
      put(stdout, std::string(static_cast<std::size_t>(std::stoul(value)), 'x') + "\nafter\n");
    } else if (name == "args") {
      for (std::size_t i = 1; i < args.size(); ++i) put(stdout, args[i] + "\n");
    } else if (name == "env") {
      put(stdout, get_env(value).value_or("<unset>") + "\n");
    } else if (name == "pid") {
      std::ofstream(path_from_utf8(value)) << own_id();
    } else if (name == "leave-session") {
      osprey::testing::leave_session();
    } else if (name == "child" || name == "session-child") {
      const bool session = name == "session-child";
      Command command;
      command.program = executable_path().value_or(path_from_utf8(args[0]));
      auto env = Environment::current();
      env.set("STAND_IN_ACTIONS", session ? "leave-session|sleep:60000" : "sleep:60000");
      command.env = env;
      command.out = session ? Stdio::Inherit : Stdio::Null;
      command.err = session ? Stdio::Inherit : Stdio::Null;
      auto child = Child::spawn(command);
      if (!child) return 98;
      // Written here rather than by the grandchild, which may not have run a
      // line yet when this process ends and the run is over.
      std::ofstream(path_from_utf8(value)) << child->id();
      new Child(std::move(*child));  // left running on purpose
    } else if (name == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
    } else if (name == "exit") {
      return static_cast<int>(std::stoul(value));
    } else {
      put(stderr, "stand-in: unknown action " + name + "\n");
      return 99;
    }
  }
  return 0;
}
