/*
 * Turns the text that nm prints into a list of functions and looks one up by name.
 */
#include "osprey/testing/r5900_symbols.hpp"

#include <sstream>
#include <stdexcept>

namespace osprey::testing {

std::vector<R5900Symbol> r5900_functions(std::string_view nm_text) {
  std::vector<R5900Symbol> symbols;
  std::istringstream in{std::string(nm_text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string address, size, type, name;
    // Symbols without a size (labels such as _ftext) have three fields.
    if (!(fields >> address >> size >> type >> name) || (type != "T" && type != "t")) continue;
    // Both fields are hexadecimal without a prefix, so a size of 00000020 becomes 32.
    symbols.push_back({name, static_cast<std::uint32_t>(std::stoul(address, nullptr, 16)),
                       static_cast<std::uint32_t>(std::stoul(size, nullptr, 16))});
  }
  return symbols;
}

// Returns a reference into the caller's vector, which must outlive it. The first match wins; an
// unknown name throws.
const R5900Symbol& r5900_function(const std::vector<R5900Symbol>& symbols, std::string_view name) {
  for (const R5900Symbol& symbol : symbols) {
    if (symbol.name == name) return symbol;
  }
  throw std::runtime_error("the R5900 program has no function " + std::string(name));
}

}  // namespace osprey::testing
