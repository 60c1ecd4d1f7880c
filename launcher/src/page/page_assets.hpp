#pragma once

#include <span>
#include <string_view>

namespace osprey::launcher {

/// One file of the page, embedded in the executable.
struct PageFile {
  std::string_view path;  ///< relative, with forward slashes ("fonts/a.woff2")
  std::string_view mime;
  std::string_view data;
};

std::span<const PageFile> page_files();
/// The file for a request path ("/index.html" or "index.html"), if any.
const PageFile* find_page_file(std::string_view path);

/// The content security policy the page is served with.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src ipc: 'self'";

}  // namespace osprey::launcher
