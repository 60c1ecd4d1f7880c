#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "osprey/core/error.hpp"

namespace osprey::launcher {

/// One entry of the memory card folder.
struct Save {
  std::string name;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> modified;  ///< ms since 1970; none before 1970
};

struct MemcardList {
  std::filesystem::path dir;
  bool exists = false;
  std::vector<Save> saves;
};

/// The supported game's memory card folder in a data folder:
/// memcards/SLUS_208.27, where the game keeps its saves.
std::filesystem::path memcard_dir(const std::filesystem::path& data_dir);

/// Lists the memory card folder of the data folder, newest save first.
Result<MemcardList> scan_memcards(const std::filesystem::path& data_dir);

nlohmann::ordered_json memcards_to_json(const MemcardList& list);

}  // namespace osprey::launcher
