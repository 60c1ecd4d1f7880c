#pragma once

// A made-up environment for the toolchain finders: variables from a table,
// and the executable, source root and fixed folders a test chooses.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "osprey/platform/env.hpp"
#include "toolchain_detail.hpp"

namespace osprey::pipeline::testing {

using Vars = std::map<std::string, std::string>;

inline detail::ToolEnv tool_env(Vars vars, std::filesystem::path source_root = "no-such-source-root",
                                detail::FixedFolders fixed = {},
                                std::optional<std::filesystem::path> executable = std::nullopt) {
  detail::ToolEnv env;
  env.lookup = [vars = std::move(vars)](std::string_view name) -> std::optional<platform::OsString> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return platform::path_from_utf8(it->second).native();
  };
  env.executable = std::move(executable);
  env.source_root = std::move(source_root);
  env.fixed = std::move(fixed);
  return env;
}

inline std::string text(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

}  // namespace osprey::pipeline::testing
