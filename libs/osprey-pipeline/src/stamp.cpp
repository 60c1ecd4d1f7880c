/*
 * Keeps one small text file, STAMP_FILE, in a folder and reads, deletes or writes it through the
 * given OwnedFolder.
 */
#include "osprey/pipeline/stamp.hpp"

#include <string>

#include "osprey/core/whole_file.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {

bool stamp_matches(const platform::OwnedFolder& owner, const std::filesystem::path& folder,
                   std::string_view expected) {
  // A stamp longer than the expected text cannot match: it is not read.
  const auto content = read_file_bytes(owner, folder / STAMP_FILE, expected.size());
  // A stamp that is missing or cannot be read counts as a mismatch, just like one with other text;
  // the comparison is byte for byte, so a final line feed matters.
  return content && *content == expected;
}

platform::OsResult<void> clear_stamp(const platform::OwnedFolder& owner, const std::filesystem::path& folder) {
  return owner.remove_file(folder / STAMP_FILE);
}

Status write_stamp(const platform::OwnedFolder& owner, const std::filesystem::path& folder, std::string_view text) {
  const std::filesystem::path path = folder / STAMP_FILE;
  if (auto written = write_file_bytes(owner, path, text); !written) {
    return fail(written.error().to_error().context(fmt::format("writing {}", platform::path_to_utf8(path))));
  }
  return {};
}

}  // namespace osprey::pipeline
