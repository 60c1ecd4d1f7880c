// Role "vswhere": the Visual Studio installer's query tool. Called with
// anything but the query the build uses, it fails with code 87 as the real
// tool does for arguments it rejects. Otherwise it prints the installation
// folder and CRLF, as the real tool does with -utf8, or nothing when there is
// no installation.
//
// Knobs: STANDIN_VSWHERE_INSTALLATION  the installation folder to print
//        (unset or empty: no installation).

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "role.hpp"

namespace {

using osprey::testing::stand_in::RoleContext;

constexpr std::array<std::string_view, 8> QUERY = {
    "-latest", "-products", "*", "-requires", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
    "-property", "installationPath", "-utf8"};

int run_vswhere(const RoleContext& ctx) {
  if (!std::ranges::equal(ctx.args(), QUERY)) {
    std::string given;
    for (const auto& arg : ctx.args()) given += " [" + arg + "]";
    RoleContext::err("vswhere stand-in: unexpected arguments:" + given + "\n");
    return 87;
  }
  if (auto installation = ctx.knob("INSTALLATION"); installation && !installation->empty()) {
    RoleContext::out(*installation + "\r\n");
  }
  return 0;
}

}  // namespace

OSPREY_STAND_IN_ROLE("vswhere", run_vswhere);
