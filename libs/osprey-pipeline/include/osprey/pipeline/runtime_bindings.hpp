#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "osprey/core/error.hpp"

namespace osprey::pipeline {

/// The file of the Ghidra export script that lists the stubs.
inline constexpr std::string_view GHIDRA_CONFIG = "ghidra-config.toml";

/// The stubs list of ghidra-config.toml in the workspace `ghidra` folder:
/// the quoted handler@0xADDR texts of the `stubs` key of its [general]
/// section, in file order.
Result<std::vector<std::string>> read_stubs(const std::filesystem::path& ghidra_dir);

/// The stubs list of a ghidra-config.toml text; errors carry no file context.
Result<std::vector<std::string>> parse_stubs(std::string_view text);

/// The start address of every row of a functions.csv text that can be read,
/// each row split at its last three commas as the map stage reads it.
std::unordered_set<std::uint32_t> map_starts(std::string_view functions_csv);

/// The binding texts whose address is not among the starts, in table order.
/// `bindings` is the matched game's table (RUNTIME_BINDINGS for the supported game).
std::vector<std::string_view> unbound_bindings(const std::unordered_set<std::uint32_t>& starts,
                                               std::span<const std::string_view> bindings);

/// Fails, naming every one of them, when one of the game's runtime bindings
/// is not the start of a function in the map at `functions_csv`.
Status check_runtime_bindings(const std::filesystem::path& functions_csv, std::span<const std::string_view> bindings);

/// Appends the game's binding texts to the stubs list, in table order
/// (duplicates are kept).
void append_runtime_bindings(std::vector<std::string>& stubs, std::span<const std::string_view> bindings);

}  // namespace osprey::pipeline
