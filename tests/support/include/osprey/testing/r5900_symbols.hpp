#pragma once

// The symbol listings that the R5900 program builder writes beside each
// program (nm -S --defined-only -n, see tests/support/r5900/r5900_program.cmake).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::testing {

struct R5900Symbol {
  std::string name;  ///< as the executable holds it (mangled names stay mangled)
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};

/// The function symbols of a listing (types T and t, with a size), in
/// address order.
std::vector<R5900Symbol> r5900_functions(std::string_view nm_text);

/// The function named `name`; throws when the listing has none.
const R5900Symbol& r5900_function(const std::vector<R5900Symbol>& symbols, std::string_view name);

}  // namespace osprey::testing
