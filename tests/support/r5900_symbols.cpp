#include "osprey/testing/r5900_symbols.hpp"

#include <algorithm>
#include <sstream>

#include <fmt/format.h>

namespace osprey::testing {

std::vector<FunctionSymbol> function_symbols(std::string_view nm_text) {
  std::vector<FunctionSymbol> symbols;
  std::istringstream in{std::string(nm_text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string address, size, type, name;
    if (!(fields >> address >> size >> type >> name) || (type != "T" && type != "t")) continue;
    symbols.push_back({name, static_cast<std::uint32_t>(std::stoul(address, nullptr, 16)),
                       static_cast<std::uint32_t>(std::stoul(size, nullptr, 16))});
  }
  return symbols;
}

const FunctionSymbol* find_symbol(std::span<const FunctionSymbol> symbols, std::string_view name) {
  const auto it = std::ranges::find(symbols, name, &FunctionSymbol::name);
  return it == symbols.end() ? nullptr : &*it;
}

std::string ghidra_function_list(std::span<const FunctionSymbol> symbols) {
  std::string list = "Name,Start,End,Size\n";
  for (const FunctionSymbol& s : symbols) {
    list += fmt::format("{},{:#x},{:#x},{}\n", s.name, s.start, s.start + s.size, s.size);
  }
  return list;
}

}  // namespace osprey::testing
