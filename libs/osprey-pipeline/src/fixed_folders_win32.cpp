/*
 * Gives fixed absolute folders on drive C, without checking that they exist or reading the
 * environment.
 */
#include "toolchain_detail.hpp"

namespace osprey::pipeline::detail {

FixedFolders fixed_folders() {
  return {{std::filesystem::path(L"C:\\tools")}, std::filesystem::path(L"C:\\Program Files"),
          std::filesystem::path(L"C:\\Program Files (x86)")};
}

}  // namespace osprey::pipeline::detail
