// Role "ps2_recomp": the recompiler. Called with one argument, config.toml,
// it reads the `output` folder from it and writes the three files the build
// needs plus a few function files, all plain C++ that compiles: the headers
// declare the functions and register_functions.cpp calls them. It prints a
// line on each stream for the log.
//
// Knobs: STANDIN_PS2_RECOMP_FUNCTIONS  number of function files (default 3)
//        STANDIN_PS2_RECOMP_SKIP       a file name not to write
//        STANDIN_PS2_RECOMP_BIG        "name:bytes": one more file of that size
//        STANDIN_PS2_RECOMP_LOG_LINES  lines "log line N" written on stdout first
//        STANDIN_PS2_RECOMP_FUNCTION_BYTES  pad each function file with a
//          comment to about this size (the real recompiler's files are 1-12 KB)

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "osprey/platform/env.hpp"
#include "role.hpp"

namespace {

using osprey::testing::stand_in::RoleContext;
namespace platform = osprey::platform;

/// The value of a TOML basic string as toml_quote writes it.
std::string unquote(std::string_view quoted) {
  std::string out;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      out += quoted[i];
      continue;
    }
    const char c = quoted[++i];
    if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'r') out += '\r';
    else if (c == 'u') {
      out += static_cast<char>(std::stoi(std::string(quoted.substr(i + 1, 4)), nullptr, 16));
      i += 4;
    } else out += c;
  }
  return out;
}

bool write(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

int run_ps2_recomp(const RoleContext& ctx) {
  if (ctx.args().size() != 1) {
    RoleContext::err("ps2_recomp stand-in: expected one argument, config.toml\n");
    return 87;
  }
  std::ifstream config(platform::path_from_utf8(ctx.args()[0]));
  std::string line;
  std::string output;
  while (std::getline(config, line)) {
    if (line.starts_with("output = ")) output = unquote(line.substr(9));
  }
  if (output.empty()) {
    RoleContext::err("ps2_recomp stand-in: no output folder in " + ctx.args()[0] + "\n");
    return 2;
  }
  if (auto lines = ctx.knob("LOG_LINES")) {
    for (int i = 1; i <= std::stoi(*lines); ++i) RoleContext::out("log line " + std::to_string(i) + "\n");
  }
  RoleContext::out("ps2_recomp stand-in: recompiling\n");
  RoleContext::err("ps2_recomp stand-in: a warning on stderr\n");

  const std::filesystem::path dir = platform::path_from_utf8(output);
  const int functions = std::stoi(ctx.knob("FUNCTIONS").value_or("3"));
  const std::string skip = ctx.knob("SKIP").value_or("");
  const std::size_t function_bytes = std::stoul(ctx.knob("FUNCTION_BYTES").value_or("0"));
  std::ostringstream decls;
  std::ostringstream calls;
  for (int i = 0; i < functions; ++i) {
    const std::string name = "osprey_func_" + std::to_string(i);
    decls << "int " << name << "();\n";
    calls << "  sum += " << name << "();\n";
    const std::string file = "func_" + std::to_string(i) + ".cpp";
    std::string text = "#include \"ps2_recompiled_functions.h\"\nint " + name + "() { return " + std::to_string(i + 1) + "; }\n";
    if (text.size() + 4 < function_bytes) text += "// " + std::string(function_bytes - text.size() - 4, 'x') + "\n";
    if (file != skip) write(dir / file, text);
  }
  const std::pair<std::string, std::string> outputs[] = {
      {"ps2_recompiled_functions.h", "#pragma once\n" + decls.str()},
      {"ps2_recompiled_stubs.h", "#pragma once\n"},
      {"register_functions.cpp", "#include \"ps2_recompiled_functions.h\"\n#include \"ps2_recompiled_stubs.h\"\n"
                                 "int osprey_register_functions() {\n  int sum = 0;\n" + calls.str() + "  return sum;\n}\n"},
  };
  for (const auto& [name, text] : outputs) {
    if (name != skip && !write(dir / name, text)) return 3;
  }
  if (auto big = ctx.knob("BIG")) {
    const auto colon = big->rfind(':');
    const std::filesystem::path path = dir / platform::path_from_utf8(big->substr(0, colon));
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, std::stoull(big->substr(colon + 1)));
  }
  return 0;
}

}  // namespace

OSPREY_STAND_IN_ROLE("ps2_recomp", run_ps2_recomp);
