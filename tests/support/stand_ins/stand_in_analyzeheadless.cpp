// Role "analyzeheadless": Ghidra's headless analyser as the Ghidra stage runs
// it, with the export script as its post-script. It checks the shape of its
// command line (exit 87 and a message naming the arguments otherwise), that
// the project folder, the executable and the script exist (exit 2 otherwise),
// writes a line to the -log file, and then writes the script's two outputs:
// ghidra-config.toml and ghidra-functions.csv.
//
// Knobs: STANDIN_ANALYZEHEADLESS_FUNCTIONS  the function list's text
//          (default: a header and one row)
//        STANDIN_ANALYZEHEADLESS_CONFIG     ghidra-config.toml's text
//          (default: an empty stubs list)
//        STANDIN_ANALYZEHEADLESS_NO_LIST    set: write neither output, as an
//          export script that failed quietly would

#include <array>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "role.hpp"

namespace {

using osprey::testing::stand_in::RoleContext;
namespace platform = osprey::platform;

constexpr std::size_t ARG_COUNT = 19;
// The fixed arguments by position; the others are paths.
constexpr std::array<std::pair<std::size_t, std::string_view>, 12> FIXED = {{
    {1, "osprey"},
    {2, "-import"},
    {4, "-overwrite"},
    {5, "-processor"},
    {6, "r5900:LE:32:default"},
    {7, "-analysisTimeoutPerFile"},
    {8, "14400"},
    {9, "-scriptPath"},
    {11, "-postScript"},
    {12, "ExportPS2Functions.java"},
    {15, "-log"},
    {17, "-scriptlog"},
}};

bool is(std::string_view path, platform::FileType type) {
  const auto found = platform::file_type(platform::path_from_utf8(path));
  return found && *found == type;
}

bool write(std::string_view path, std::string_view text) {
  std::ofstream out(platform::path_from_utf8(path), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

int run_analyzeheadless(const RoleContext& ctx) {
  const auto& args = ctx.args();
  bool shape = args.size() == ARG_COUNT;
  for (const auto& [index, text] : FIXED) shape = shape && args[index] == text;
  if (!shape) {
    std::string given;
    for (const auto& arg : args) given += " [" + arg + "]";
    RoleContext::err("analyzeHeadless stand-in: unexpected arguments:" + given + "\n");
    return 87;
  }
  const std::string script = platform::path_to_utf8(platform::path_from_utf8(args[10]) / "ExportPS2Functions.java");
  const std::pair<std::string_view, bool> checks[] = {
      {args[0], is(args[0], platform::FileType::Directory)},
      {args[3], is(args[3], platform::FileType::File)},
      {script, is(script, platform::FileType::File)},
  };
  for (const auto& [path, ok] : checks) {
    if (!ok) {
      RoleContext::err("analyzeHeadless stand-in: missing " + std::string(path) + "\n");
      return 2;
    }
  }
  if (!write(args[16], "INFO  analysed " + args[3] + "\n")) return 3;
  if (ctx.knob("NO_LIST")) return 0;
  const std::string functions = ctx.knob("FUNCTIONS").value_or("Name,Start,End,Size\nentry,0x100000,0x100010,16\n");
  const std::string config = ctx.knob("CONFIG").value_or("[general]\nstubs = []\n");
  if (!write(args[13], config) || !write(args[14], functions)) return 3;
  RoleContext::out("INFO  ExportPS2Functions.java: done\n");
  return 0;
}

}  // namespace

OSPREY_STAND_IN_ROLE("analyzeheadless", run_analyzeheadless);
