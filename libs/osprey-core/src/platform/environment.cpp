/*
 * Keeps environment variables as a list of name and value pairs, searched in order with the
 * platform's rule for equal names. set and get stop at the first match, whereas remove drops every
 * match, so no duplicate of a removed name is left to show up afterwards.
 */
#include <algorithm>

#include "osprey/platform/env.hpp"
#include "platform/env_names.hpp"

namespace osprey::platform {

void Environment::set(std::string name, std::string value) {
  for (auto& [key, old] : entries_) {
    if (detail::env_name_equal(key, name)) {
      old = std::move(value);  // keeps the spelling the name already has
      return;
    }
  }
  entries_.emplace_back(std::move(name), std::move(value));
}

void Environment::remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& entry) { return detail::env_name_equal(entry.first, name); });
}

std::optional<std::string> Environment::get(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    if (detail::env_name_equal(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace osprey::platform
