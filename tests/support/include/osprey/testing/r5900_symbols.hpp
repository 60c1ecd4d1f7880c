#pragma once

// The symbols of the R5900 test programs (tests/support/r5900), which stand
// in for the function list that Ghidra exports from a game.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::testing {

/// One function of a test program.
struct FunctionSymbol {
  std::string name;
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};

/// The function symbols (types T and t) of `nm -S --defined-only -n` output,
/// in its order; symbols without a size are left out.
std::vector<FunctionSymbol> function_symbols(std::string_view nm_text);

/// The first symbol named `name`, if any.
const FunctionSymbol* find_symbol(std::span<const FunctionSymbol> symbols, std::string_view name);

/// The text of Ghidra's function list (ghidra-functions.csv) for the symbols.
std::string ghidra_function_list(std::span<const FunctionSymbol> symbols);

}  // namespace osprey::testing
