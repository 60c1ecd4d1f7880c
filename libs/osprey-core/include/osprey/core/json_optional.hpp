#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace osprey {

/// An optional member of a JSON record: its value, or null when absent (the
/// records write every member, never leave one out).
template <typename T>
nlohmann::ordered_json json_or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace osprey
