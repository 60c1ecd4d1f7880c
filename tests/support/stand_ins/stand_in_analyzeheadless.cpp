// Role "analyzeheadless": Ghidra's headless analyser as the Ghidra stage runs
// it, with the export script as its post-script. It checks the shape of its
// command line (exit 87 and a message naming the arguments otherwise), that
// the project folder, the executable and the script exist (exit 2 otherwise),
// writes a line to the -log file, and then writes the script's two outputs:
// ghidra-config.toml and ghidra-functions.csv.
//
// Knobs: STANDIN_ANALYZEHEADLESS_FUNCTIONS  the function list's text
//          (default: a header and one row)
//        STANDIN_ANALYZEHEADLESS_SYMBOLS    the executable's symbol listing
//          (an R5900 program's .nm file): the function list is one row per
//          function symbol instead, its name demangled as Ghidra shows it
//          (_Z3topIiiEiT_T0_ as top<int, int>); the disc may hold the program
//          without its symbols
//        STANDIN_ANALYZEHEADLESS_CONFIG     ghidra-config.toml's text
//          (default: an empty stubs list)
//        STANDIN_ANALYZEHEADLESS_NO_LIST    set: write neither output, as an
//          export script that failed quietly would

#include <array>
#include <cxxabi.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/testing/r5900_symbols.hpp"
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

/// A demangled function's name without its return type and parameters:
/// "int top<int, int>(int, int)" gives "top<int, int>".
std::string ghidra_name(const std::string& symbol) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !demangled) return symbol;
  std::string name = demangled.get();
  int depth = 0;
  std::size_t name_start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (c == '(' && depth == 0) return name.substr(name_start, i - name_start);
    if (c == ' ' && depth == 0) name_start = i + 1;
  }
  return name.substr(name_start);
}

/// The function list of a symbol listing.
std::string functions_from_symbols(const std::string& nm_path) {
  std::ifstream in(platform::path_from_utf8(nm_path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string list = "Name,Start,End,Size\n";
  for (const auto& symbol : osprey::testing::r5900_functions(text.str())) {
    std::ostringstream row;
    row << ghidra_name(symbol.name) << ",0x" << std::hex << symbol.start << ",0x" << symbol.start + symbol.size << ","
        << std::dec << symbol.size << "\n";
    list += row.str();
  }
  return list;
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
  const auto symbols = ctx.knob("SYMBOLS");
  const std::string functions = symbols ? functions_from_symbols(*symbols)
                                        : ctx.knob("FUNCTIONS").value_or("Name,Start,End,Size\nentry,0x100000,0x100010,16\n");
  const std::string config = ctx.knob("CONFIG").value_or("[general]\nstubs = []\n");
  if (!write(args[13], config) || !write(args[14], functions)) return 3;
  RoleContext::out("INFO  ExportPS2Functions.java: done\n");
  return 0;
}

}  // namespace

OSPREY_STAND_IN_ROLE("analyzeheadless", run_analyzeheadless);
