#pragma once

#include <array>
#include <string_view>

// The PC checks that `osprey doctor --json` prints and the launcher reads
// back: one JSON array of objects with these keys, in this order, every value
// a string. The console program writes it and the launcher parses it; both
// take the keys and the values from here.
namespace osprey::pc_checks {

inline constexpr std::string_view ID = "id";
inline constexpr std::string_view TITLE = "title";
/// One of the STATE_ values.
inline constexpr std::string_view STATE = "state";
inline constexpr std::string_view DETAIL = "detail";
/// One of the NEEDED_FOR_ values; camelCase in both programs.
inline constexpr std::string_view NEEDED_FOR = "neededFor";

inline constexpr std::array<std::string_view, 5> KEYS = {ID, TITLE, STATE, DETAIL, NEEDED_FOR};

inline constexpr std::string_view STATE_OK = "ok";
inline constexpr std::string_view STATE_WARN = "warn";
inline constexpr std::string_view STATE_ERROR = "error";

inline constexpr std::string_view NEEDED_FOR_PREPARE = "prepare";
inline constexpr std::string_view NEEDED_FOR_RUN = "run";
inline constexpr std::string_view NEEDED_FOR_BOTH = "both";

}  // namespace osprey::pc_checks
