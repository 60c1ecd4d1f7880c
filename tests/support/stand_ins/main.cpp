// The tool stand-in's entry: picks the role from the program's own file name
// and applies the knobs every role has (see role.hpp).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "osprey/core/ascii.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/leftover.hpp"
#include "role.hpp"

namespace {

using osprey::testing::stand_in::RoleContext;

// Asks the system for the executable's path first and uses the first argument only when that
// fails. The last extension goes and letters are lowered, so "VSWhere.EXE" gives "vswhere".
std::string role_of(const std::vector<std::string>& args) {
  namespace platform = osprey::platform;
  auto exe = platform::executable_path();
  std::filesystem::path self = exe ? *exe : platform::path_from_utf8(args.empty() ? "" : args.front());
  std::string name = platform::path_to_utf8(self.stem());
  for (char& c : name) c = osprey::ascii_lower(c);
  return name;
}

std::optional<long long> number_knob(const RoleContext& ctx, std::string_view name) {
  auto text = ctx.knob(name);
  if (!text || text->empty()) return std::nullopt;
  try {
    // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. Text that is no number
    // or is out of range throws, and the program ends with 98.
    return std::stoll(*text, nullptr, 0);
  } catch (const std::exception&) {
    RoleContext::err("stand-in: " + ctx.knob_name(name) + " is not a number: " + *text + "\n");
    std::exit(98);
  }
}

void log_invocation(const RoleContext& ctx) {
  auto log = ctx.knob("ARGS_LOG");
  if (!log || log->empty()) return;
  // Appending keeps the records of earlier runs, with the "end" line dividing them. Binary mode
  // keeps line feeds as they are on Windows.
  std::ofstream file(osprey::platform::path_from_utf8(*log), std::ios::binary | std::ios::app);
  auto cwd = osprey::platform::current_dir();
  file << "cwd=" << (cwd ? osprey::platform::path_to_utf8(*cwd) : std::string("<unknown>")) << "\n";
  for (const auto& arg : ctx.args()) file << "arg=" << arg << "\n";
  file << "end\n";
}

/// Waits for the gate file; a test that never opens it must not hang forever.
void wait_for_gate(const RoleContext& ctx) {
  auto gate = ctx.knob("WAIT_FOR");
  if (!gate || gate->empty()) return;
  const std::filesystem::path path = osprey::platform::path_from_utf8(*gate);
  // A steady clock keeps the limit at two minutes even when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::error_code ec;
  // With the error code passed, a failed lookup counts as "not there yet" and polling goes on
  // until the deadline instead of throwing.
  while (!std::filesystem::exists(path, ec)) {
    if (std::chrono::steady_clock::now() > deadline) {
      RoleContext::err("stand-in: " + ctx.knob_name("WAIT_FOR") + " never appeared: " + *gate + "\n");
      std::exit(97);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void write_filler_lines(std::FILE* stream, long long count) {
  for (long long n = 1; n <= count; ++n) {
    if (std::fprintf(stream, "stand-in output line %lld\n", n) < 0 || std::ferror(stream)) break;
  }
  std::fflush(stream);
}

/// The variable that makes a copy of this program the process left behind:
/// it sleeps this many milliseconds and ends, whatever its name.
constexpr const char* LEFTOVER_VARIABLE = "STANDIN_LEFTOVER_MS";

/// Leaves a copy of this program behind, holding both output streams.
void leave_copy_behind(const RoleContext& ctx, long long sleep_ms) {
  namespace platform = osprey::platform;
  auto self = platform::executable_path();
  if (!self) std::exit(96);
  platform::Command copy;
  copy.program = *self;
  platform::Environment env = platform::Environment::current();
  // The variable goes into the environment handed to the copy, where main finds it before looking
  // for a role.
  env.set(LEFTOVER_VARIABLE, std::to_string(sleep_ms));
  copy.env = std::move(env);
  const auto id = osprey::testing::leave_behind(copy);
  if (!id) {
    RoleContext::err("stand-in: cannot leave a process behind\n");
    std::exit(96);
  }
  // Reached only once the copy has started, so the file gets no line for a failed start. Appending
  // lets several runs share one file.
  if (auto pid_file = ctx.knob("LEAVE_PID"); pid_file && !pid_file->empty()) {
    std::ofstream(osprey::platform::path_from_utf8(*pid_file), std::ios::binary | std::ios::app) << *id << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace stand_in = osprey::testing::stand_in;
  osprey::platform::init_console_process();
  // Must come before the role and its knobs. The copy has the same file name and inherits
  // LEAVE_MS, so without this early return it would play the role again and leave a further copy,
  // without end.
  if (auto leftover = osprey::platform::get_env(LEFTOVER_VARIABLE)) {
    osprey::testing::leave_session();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(*leftover)));
    return 0;
  }
  std::vector<std::string> args = osprey::platform::command_line_args(argc, argv);
  const std::string role = role_of(args);
  const stand_in::RoleMain run = stand_in::find_role(role);
  if (run == nullptr) {
    std::string known;
    for (const auto& name : stand_in::role_names()) known += " " + name;
    RoleContext::err("stand-in: no role named \"" + role + "\"; copy this program under one of:" + known + "\n");
    return 99;
  }

  // Drops the program name so that roles count their arguments from 0. It has to follow role_of,
  // which may need that name.
  if (!args.empty()) args.erase(args.begin());
  const RoleContext ctx(role, std::move(args));
  log_invocation(ctx);
  if (auto delay = number_knob(ctx, "DELAY_MS")) std::this_thread::sleep_for(std::chrono::milliseconds(*delay));
  wait_for_gate(ctx);
  if (auto text = ctx.knob("STDOUT")) RoleContext::out(*text);
  if (auto text = ctx.knob("STDERR")) RoleContext::err(*text);
  if (auto lines = number_knob(ctx, "STDOUT_LINES")) write_filler_lines(stdout, *lines);
  if (auto lines = number_knob(ctx, "STDERR_LINES")) write_filler_lines(stderr, *lines);
  // Runs after the common output knobs, so their text comes ahead of what the role writes on the
  // same stream.
  const int code = run(ctx);
  if (auto leave = number_knob(ctx, "LEAVE_MS")) leave_copy_behind(ctx, *leave);
  // Read after the role has run, so a forced code replaces only the result: the role's files and
  // output stay, and a copy asked for with LEAVE_MS has already been started. EXIT set to 0 turns
  // a role's 87 into success.
  if (auto forced = number_knob(ctx, "EXIT")) return static_cast<int>(*forced);
  return code;
}
