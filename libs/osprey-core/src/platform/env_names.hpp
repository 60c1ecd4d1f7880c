#pragma once

#include <string_view>

namespace osprey::platform::detail {

/// Whether two environment variable names name the same variable: ASCII case
/// ignored on Windows, exact on POSIX.
bool env_name_equal(std::string_view a, std::string_view b);

}  // namespace osprey::platform::detail
