// A whole disc image through inspection, then a walk of its tree that lists
// every directory and reads every file, as extraction does.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>

#include <unistd.h>

#include "osprey/iso/disc.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/iso/iso_image.hpp"

namespace {

// The reader takes a path: each input is written to one file of this process.
const std::filesystem::path& image_path() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("osprey-fuzz-iso-" + std::to_string(::getpid()) + ".iso");
  return path;
}

bool write_image(std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(image_path().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The walk's own rules: 64 levels, each directory block once.
void walk(osprey::iso::IsoImage& image, const osprey::iso::DirEntry& dir, unsigned depth,
          std::set<std::uint32_t>& visited) {
  if (depth > osprey::iso::MAX_DIR_DEPTH || !visited.insert(dir.extents.front().lba).second) return;
  auto entries = osprey::iso::read_dir(image, dir);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (entry.is_dir) {
      walk(image, entry, depth + 1, visited);
      continue;
    }
    (void)osprey::iso::copy_extents(image, entry, [](std::span<const std::uint8_t>) -> osprey::platform::OsResult<void> {
      return {};
    });
    (void)osprey::iso::read_entry(image, entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!write_image(std::span(data, size))) std::abort();
  (void)osprey::iso::inspect_disc(image_path(), osprey::iso::SUPPORTED_GAMES);
  if (auto opened = osprey::iso::open_image(image_path())) {
    std::set<std::uint32_t> visited;
    walk(opened->image, opened->image.root(), 0, visited);
    (void)osprey::iso::find_entry(opened->image, "DATA/SUB/START.C;1");
  }
  return 0;
}
