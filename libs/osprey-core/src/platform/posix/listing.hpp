#pragma once

// The folder listing's reading of an open folder, which the owned folder's
// listing shares.

#include <vector>

#include "osprey/platform/folder_listing.hpp"

namespace osprey::platform::posix {

/// The entries of the folder open as `fd` (taken over and closed), as list_folder gives them.
OsResult<std::vector<FolderEntry>> list_open_folder(int fd, ListSizes sizes);

}  // namespace osprey::platform::posix
