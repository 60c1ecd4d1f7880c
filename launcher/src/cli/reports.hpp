#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "osprey/core/error.hpp"

namespace osprey::launcher {

struct Game {
  std::string title;
  std::string region;
  std::string serial;
};

/// The part of osprey's disc report that the page uses.
struct Disc {
  std::string volume_id;
  std::string boot2;
  std::optional<std::string> version;
  std::optional<std::string> video_mode;
  std::string elf_sha1;
  std::optional<Game> game;
  std::vector<std::string> problems;
};

/// One PC check; the values pass through uninterpreted.
struct Check {
  std::string id;
  std::string title;
  std::string state;
  std::string detail;
  std::string needed_for;
};

/// Reads the disc report printed by `osprey inspect --json`.
Result<Disc> parse_disc_report(std::string_view text);
/// Reads the list printed by `osprey doctor --json`.
Result<std::vector<Check>> parse_checks(std::string_view text);

nlohmann::ordered_json disc_to_json(const Disc& disc);
nlohmann::ordered_json checks_to_json(const std::vector<Check>& checks);

}  // namespace osprey::launcher
