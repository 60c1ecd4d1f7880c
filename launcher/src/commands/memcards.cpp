/*
 * Lists the entries of the memory card folder with their file count, size and last change, and
 * writes the list as JSON. scan_memcards walks the top level: a real folder there is one save,
 * which measure_save_dir adds up through its subfolders, and a file or link is a save of its own.
 * unix_ms converts the times and save_before gives the order. File system errors arrive in error
 * codes, and inside a save folder the first one ends the scan.
 */
#include "commands/memcards.hpp"

#include <algorithm>
#include <chrono>

#include "osprey/core/data_folder.hpp"
#include "osprey/core/json_optional.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
namespace {

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::optional<fs::file_time_type> newest;
};

Error fs_error(const std::error_code& ec) { return osprey::platform::os_error_of(ec).to_error(); }

void consider(std::optional<fs::file_time_type>& newest, fs::file_time_type time) {
  if (!newest || time > *newest) newest = time;
}

// A real folder: not a link or junction, which count as single entries.
bool is_save_folder(const fs::directory_entry& entry, std::error_code& ec) {
  // symlink_status looks at the entry itself and not at its target. Links are therefore not
  // descended into, which keeps measure_save_dir from running in circles.
  const auto status = entry.symlink_status(ec);
  return !ec && fs::is_directory(status) && !fs::is_symlink(status);
}

// Subfolders add their contents but are not counted themselves: files of 100 and 50 bytes next to
// a subfolder with one file of 10 bytes give 3 files and 160 bytes.
Result<Totals> measure_save_dir(const fs::path& folder) {
  Totals totals;
  std::error_code ec;
  // The folder's own time is the starting point, so an empty save folder has a date too.
  const auto own = fs::last_write_time(folder, ec);
  if (ec) return fail(fs_error(ec));
  consider(totals.newest, own);
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(fs_error(ec));
  // A failed increment sets ec and turns the iterator into the end, which stops the loop. The
  // check after the loop keeps a partial total from passing as complete.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const bool folder_entry = is_save_folder(entry, ec);
    if (ec) return fail(fs_error(ec));
    if (folder_entry) {
      auto inner = measure_save_dir(entry.path());
      if (!inner) return inner;
      totals.files += inner->files;
      totals.bytes += inner->bytes;
      if (inner->newest) consider(totals.newest, *inner->newest);
      continue;
    }
    totals.files += 1;
    const auto size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
    if (ec) return fail(fs_error(ec));
    totals.bytes += size;
    const auto time = entry.last_write_time(ec);
    if (ec) return fail(fs_error(ec));
    consider(totals.newest, time);
  }
  if (ec) return fail(fs_error(ec));
  return totals;
}

std::optional<std::uint64_t> unix_ms(const std::optional<fs::file_time_type>& time) {
  if (!time) return std::nullopt;
  const auto since = std::chrono::file_clock::to_sys(*time).time_since_epoch();
  // floor rounds down, so half a millisecond before 1970 becomes -1 and is dropped; a plain cast
  // would round it to 0 and keep it.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(since).count();
  if (ms < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ms);
}

// Saves with a date come before those without, newer before older, and equal dates go by name.
bool save_before(const Save& a, const Save& b) {
  if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
  if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
  // Byte order of the UTF-8 names.
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

}  // namespace

fs::path memcard_dir(const fs::path& data_dir) {
  return memcards_dir(data_dir, osprey::iso::SUPPORTED_GAMES.front().serial);
}

Result<MemcardList> scan_memcards(const fs::path& data_dir) {
  MemcardList list;
  list.dir = memcard_dir(data_dir);
  std::error_code ec;
  fs::directory_iterator it(list.dir, ec);
  if (ec) {
    // A folder that is not there yet is a normal state: the list comes back with its path, no
    // saves and exists still false.
    if (ec == std::errc::no_such_file_or_directory) return list;
    return fail(fs_error(ec).context(fmt::format("Reading {}", osprey::platform::path_to_utf8(list.dir))));
  }
  list.exists = true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    Save save;
    save.name = osprey::platform::path_to_utf8(entry.path().filename());
    const bool folder = is_save_folder(entry, ec);
    if (ec) return fail(fs_error(ec));
    if (folder) {
      auto totals = measure_save_dir(entry.path());
      if (!totals) return fail(std::move(totals.error()));
      save.files = totals->files;
      save.bytes = totals->bytes;
      save.modified = unix_ms(totals->newest);
    } else {
      save.files = 1;
      std::error_code size_ec;
      save.bytes = entry.is_regular_file(size_ec) ? entry.file_size(size_ec) : 0;
      std::error_code time_ec;
      const auto time = entry.last_write_time(time_ec);
      // For a single file, a time that cannot be read leaves modified empty, and the entry is
      // still listed.
      if (!time_ec) save.modified = unix_ms(time);
    }
    list.saves.push_back(std::move(save));
  }
  if (ec) return fail(fs_error(ec));
  std::stable_sort(list.saves.begin(), list.saves.end(), save_before);
  return list;
}

nlohmann::ordered_json memcards_to_json(const MemcardList& list) {
  nlohmann::ordered_json saves = nlohmann::ordered_json::array();
  for (const auto& s : list.saves) {
    saves.push_back({{"name", s.name},
                     {"files", s.files},
                     {"bytes", s.bytes},
                     {"modified", json_or_null(s.modified)}});
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["dir"] = osprey::platform::path_to_utf8(list.dir);
  out["exists"] = list.exists;
  out["saves"] = std::move(saves);
  return out;
}

}  // namespace osprey::launcher
