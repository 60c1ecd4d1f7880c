#include "osprey/platform/entry_status.hpp"

#include "platform/win32/entry_type.hpp"

namespace osprey::platform {

OsResult<std::optional<EntryStatus>> entry_status(const std::filesystem::path& path) {
  auto found = win32::find_entry(path);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::optional<EntryStatus>{};
  return EntryStatus{(*found)->type, (*found)->size};
}

}  // namespace osprey::platform
