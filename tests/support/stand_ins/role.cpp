/*
 * Keeps the list of roles and gives each role its knobs and output. Registration objects at
 * namespace scope fill the list during static initialization; main then searches it by name.
 */
#include "role.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "osprey/platform/env.hpp"
#include "osprey/testing/tool_stand_in.hpp"

namespace osprey::testing::stand_in {
namespace {

// Built on first use, so registrations in other source files work whatever order they are
// initialized in.
std::vector<std::pair<std::string, RoleMain>>& registry() {
  static std::vector<std::pair<std::string, RoleMain>> roles;
  return roles;
}

bool write(std::FILE* stream, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // The flush runs even after a short write, and both must succeed.
  return std::fflush(stream) == 0 && written;
}

}  // namespace

std::optional<std::string> RoleContext::knob(std::string_view name) const {
  return platform::get_env(knob_name(name));
}

std::string RoleContext::knob_name(std::string_view name) const { return stand_in_knob(role_, name); }

bool RoleContext::out(std::string_view text) { return write(stdout, text); }
bool RoleContext::err(std::string_view text) { return write(stderr, text); }

RoleRegistration::RoleRegistration(std::string_view name, RoleMain main) { registry().emplace_back(name, main); }

// Matching is case-sensitive, and the first registration of a name wins.
RoleMain find_role(std::string_view name) {
  for (const auto& [role, main] : registry()) {
    if (role == name) return main;
  }
  return nullptr;
}

std::vector<std::string> role_names() {
  std::vector<std::string> names;
  for (const auto& entry : registry()) names.push_back(entry.first);
  // Registration order can vary between builds; sorting keeps the list stable.
  std::ranges::sort(names);
  return names;
}

}  // namespace osprey::testing::stand_in
