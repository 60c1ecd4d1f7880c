#include "osprey/pipeline/stamp.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::pipeline {

bool stamp_matches(const std::filesystem::path& folder, std::string_view expected) {
  std::ifstream in(folder / STAMP_FILE, std::ios::binary);
  if (!in) return false;
  // Read at most one byte more than expected: a longer stamp cannot match.
  std::string content(expected.size() + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (in.bad()) return false;
  content.resize(static_cast<std::size_t>(in.gcount()));
  return content == expected;
}

platform::OsResult<void> clear_stamp(const std::filesystem::path& folder) {
  return platform::remove_file(folder / STAMP_FILE);
}

Status write_stamp(const std::filesystem::path& folder, std::string_view text) {
  const std::filesystem::path path = folder / STAMP_FILE;
  // The system's own error of the failing call, not a stream's stale errno.
  auto file = platform::WriteFile::create(path);
  auto written = file ? file->write_all(text) : std::unexpected(std::move(file.error()));
  if (!written) return fail(written.error().to_error().context(fmt::format("writing {}", platform::path_to_utf8(path))));
  return {};
}

}  // namespace osprey::pipeline
