/*
 * Reads a whole file into memory, either as raw bytes or as text that must be valid UTF-8.
 * read_utf8_file builds on read_file_bytes and adds the path as context to either failure, while
 * read_file_bytes hands back the bare system error.
 */
#include "osprey/core/file_text.hpp"

#include <array>

#include "osprey/core/utf8.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file.hpp"

namespace osprey {

platform::OsResult<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return std::unexpected(file.error());
  std::string bytes;
  // The size only serves to reserve memory, so failing to get it is no error.
  if (const auto size = file->size()) bytes.reserve(static_cast<std::size_t>(*size));
  // Read to the end rather than trusting the size: the file may change.
  std::array<std::uint8_t, 64 * 1024> buffer;
  for (;;) {
    const auto n = file->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  const std::string context = fmt::format("reading {}", platform::path_to_utf8(path));
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail(bytes.error().to_error().context(context));
  if (!is_valid_utf8(*bytes)) return fail(Error("the file is not valid UTF-8").context(context));
  return std::move(*bytes);
}

}  // namespace osprey
