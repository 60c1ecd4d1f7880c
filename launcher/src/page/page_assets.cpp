/*
 * Looks up an embedded page file by request path; leading slashes are dropped and an empty path
 * means index.html.
 */
#include "page/page_assets.hpp"

namespace osprey::launcher {

const PageFile* find_page_file(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  for (const PageFile& file : page_files()) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace osprey::launcher
