#pragma once

// The tool stand-in: one program that plays an outside tool (vswhere.exe,
// ps2_recomp.exe, analyzeHeadless, cmake, ...) and takes its role from its own
// file name: a copy named vswhere.exe plays vswhere. Tests install copies with
// osprey/testing/tool_stand_in.hpp; batch tools get a small wrapper script
// that runs a copy named after the role.
//
// Adding a role:
//   1. Write tests/support/stand_ins/stand_in_<role>.cpp (the build picks up
//      every stand_in_*.cpp in this folder) with a function
//      `int run_<role>(const RoleContext&)` and, at namespace scope,
//      `OSPREY_STAND_IN_ROLE("<role>", run_<role>);`. The role name is the
//      tool's file name without its extension, in lower case.
//   2. Read test knobs with ctx.knob("NAME"), the variable
//      STANDIN_<ROLE>_NAME (ROLE in upper case, other characters as '_').
//      The product reads none of these variables.
//   3. Describe the role's knobs and behaviour in a comment at the top of
//      its file.
//
// Knobs every role has, applied around the role's own work in this order:
//   STANDIN_<ROLE>_ARGS_LOG    file to which "cwd=<folder>" and one
//                              "arg=<argument>" line per argument are
//                              appended, then an "end" line
//   STANDIN_<ROLE>_DELAY_MS    wait this long before anything else
//   STANDIN_<ROLE>_WAIT_FOR    then wait until this file exists (a gate that
//                              the test opens; after two minutes the
//                              stand-in gives up and exits with 97)
//   STANDIN_<ROLE>_STDOUT      text written on standard output as given
//   STANDIN_<ROLE>_STDERR      text written on standard error as given
//   STANDIN_<ROLE>_STDOUT_LINES  write this many filler lines on standard
//                              output (stops at the first failed write)
//   STANDIN_<ROLE>_STDERR_LINES  the same on standard error
//   (the role's own work runs here)
//   STANDIN_<ROLE>_LEAVE_MS    leave a copy of this program behind that holds
//                              both output streams, leaves for a session of
//                              its own and sleeps this long (as cl.exe leaves
//                              mspdbsrv.exe); its id is added as a line to
//                              the file STANDIN_<ROLE>_LEAVE_PID when set
//   STANDIN_<ROLE>_EXIT        exit with this code instead of the role's

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::testing::stand_in {

/// What a role gets: its name and arguments, and its knobs.
class RoleContext {
 public:
  RoleContext(std::string role, std::vector<std::string> args) : role_(std::move(role)), args_(std::move(args)) {}

  /// The role name, e.g. "vswhere".
  const std::string& role() const { return role_; }
  /// The arguments after the program name, in UTF-8.
  const std::vector<std::string>& args() const { return args_; }
  /// The knob STANDIN_<ROLE>_<name>; none when unset.
  std::optional<std::string> knob(std::string_view name) const;
  /// The knob's variable name.
  std::string knob_name(std::string_view name) const;

  /// Writes on standard output / standard error and flushes.
  /// False when the write failed.
  static bool out(std::string_view text);
  static bool err(std::string_view text);

 private:
  std::string role_;
  std::vector<std::string> args_;
};

using RoleMain = int (*)(const RoleContext&);

/// Registers a role; use OSPREY_STAND_IN_ROLE.
struct RoleRegistration {
  RoleRegistration(std::string_view name, RoleMain main);
};

/// The role registered under `name`; none when there is no such role.
RoleMain find_role(std::string_view name);
/// Every registered role name, sorted.
std::vector<std::string> role_names();

}  // namespace osprey::testing::stand_in

#define OSPREY_STAND_IN_ROLE(name, function) \
  static const ::osprey::testing::stand_in::RoleRegistration osprey_stand_in_role_##function{name, function}
