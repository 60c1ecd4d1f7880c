/*
 * Reads or writes a file in one go through binary streams, so that no line ending is translated,
 * and answers a failed stream with the last system error.
 */
#include "file_io.hpp"

#include <fstream>

namespace osprey::pipeline {

platform::OsResult<std::string> read_whole_file(const std::filesystem::path& path) {
  // Opened at its end, so that tellg gives the size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::unexpected(platform::last_os_error());
  const std::streamoff size = in.tellg();
  std::string bytes;
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    if (!in) return std::unexpected(platform::last_os_error());
    // The file may have grown since its size was read: take the rest too.
    char more[4096];
    while (in.read(more, sizeof more) || in.gcount() > 0) bytes.append(more, static_cast<std::size_t>(in.gcount()));
  }
  // Reading up to the end sets eof and fail as a matter of course, so only bad counts as an error
  // here.
  if (in.bad()) return std::unexpected(platform::last_os_error());
  return bytes;
}

platform::OsResult<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) out.flush();
  if (!out) return std::unexpected(platform::last_os_error());
  out.close();
  if (!out) return std::unexpected(platform::last_os_error());
  return {};
}

}  // namespace osprey::pipeline
