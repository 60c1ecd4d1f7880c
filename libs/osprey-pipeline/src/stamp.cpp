#include "osprey/pipeline/stamp.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"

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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.flush();
  if (!out) {
    const platform::OsError error = platform::last_os_error();
    return fail(error.to_error().context(fmt::format("writing {}", platform::path_to_utf8(path))));
  }
  return {};
}

}  // namespace osprey::pipeline
