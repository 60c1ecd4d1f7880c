/*
 * Reads whole files under a byte limit and writes whole files, either in place or by way of a
 * rename. The two forms of read_file_bytes differ only in how they open the file and then share
 * read_rest, as the two forms of write_file_bytes share write_whole. write_atomically instead
 * fills a temporary file in the target's folder and renames it over the target, so the target is
 * not touched until the new content is complete. The prefix, length and alphabet of temporary
 * names serve both to make them and to recognise them again.
 */
#include "osprey/core/whole_file.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <system_error>
#include <thread>

#include "osprey/core/utf8.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t READ_BUFFER = 64 * 1024;
// 21 attempts and at most 20 waits while another program holds the target.
constexpr int REPLACE_ATTEMPTS = 21;
// With 20 waits this comes to at least 500 ms of sleeping before a replacement is given up.
constexpr auto REPLACE_RETRY_DELAY = std::chrono::milliseconds(25);
constexpr std::string_view TEMP_PREFIX = ".tmp";
constexpr std::size_t TEMP_SUFFIX_LENGTH = 6;
constexpr std::string_view TEMP_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

platform::OsError too_large(std::uint64_t max_size) {
  return platform::too_large_refusal(fmt::format("the file holds more than {} bytes, the most read of it", max_size));
}

std::string temp_name(std::mt19937& rng) {
  // Both bounds are inclusive, hence the size less one: 62 characters give indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, TEMP_ALPHABET.size() - 1);
  std::string name(TEMP_PREFIX);
  for (std::size_t i = 0; i < TEMP_SUFFIX_LENGTH; ++i) name.push_back(TEMP_ALPHABET[pick(rng)]);
  return name;
}

/// Writes and flushes `bytes` into a new temporary file in `folder`; its path.
Result<fs::path> write_temporary(const fs::path& folder, std::string_view bytes) {
  std::mt19937 rng(std::random_device{}());
  for (;;) {
    const fs::path temp = folder / temp_name(rng);
    auto file = platform::WriteFile::create_new(temp);
    // The name is taken, so another is drawn; any other failure to create the file ends the loop
    // below.
    if (!file && file.error().kind == platform::OsError::Kind::AlreadyExists) continue;
    // A failed creation goes into `written` too, so that one error path serves all the steps. Each
    // later step runs only if the one before it succeeded.
    platform::OsResult<void> written = file ? file->write_all(bytes) : std::unexpected(std::move(file.error()));
    if (written) written = file->sync();
    if (written) written = file->finish();
    if (written) return temp;
    // Only a file created here is removed. It is closed first, since Windows can refuse to delete
    // a file that is still open.
    if (file) {
      file->close();
      (void)platform::remove_file(temp);
    }
    return fail("{}: {}", platform::path_to_utf8(temp), written.error().text);
  }
}

/// The rest of an open file, at most `max_size` bytes.
platform::OsResult<std::string> read_rest(platform::ReadOnlyFile& file, std::uint64_t max_size) {
  std::string bytes;
  // The size only allows an early refusal and one allocation; if it cannot be had, reading goes on
  // without it.
  if (const auto size = file.size()) {
    if (*size > max_size) return std::unexpected(too_large(max_size));
    bytes.reserve(static_cast<std::size_t>(*size));
  }
  // Read to the end rather than trusting the size: the file may change. At
  // most one byte past the bound is read, enough to tell it is exceeded.
  std::array<std::uint8_t, READ_BUFFER> buffer;
  for (;;) {
    // Cannot wrap below zero: the check at the end of the loop returns as soon as `bytes` outgrows
    // `max_size`.
    const std::uint64_t room = max_size - bytes.size();
    // With a limit of 10 and 10 bytes read, room is 0 and one byte is asked for: getting none
    // returns the content, getting one makes 11 and is refused. The addition happens only below
    // the buffer's size, so it neither overflows nor passes the buffer's end.
    const std::size_t want = room < buffer.size() ? static_cast<std::size_t>(room) + 1 : buffer.size();
    const auto n = file.read(std::span(buffer).first(want));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(buffer.data()), *n);
    if (bytes.size() > max_size) return std::unexpected(too_large(max_size));
  }
}

/// Writes `bytes` as the whole content of a file just created or emptied.
platform::OsResult<void> write_whole(platform::WriteFile& file, std::string_view bytes) {
  if (auto written = file.write_all(bytes); !written) return written;
  return file.finish();
}

}  // namespace

platform::OsResult<std::string> read_file_bytes(const fs::path& path, std::uint64_t max_size) {
  auto file = platform::ReadOnlyFile::open_regular(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return read_rest(*file, max_size);
}

platform::OsResult<std::string> read_file_bytes(const platform::OwnedFolder& owner, const fs::path& path,
                                                std::uint64_t max_size) {
  auto file = owner.open_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return read_rest(*file, max_size);
}

Result<std::string> read_utf8_file(const fs::path& path, std::uint64_t max_size) {
  const std::string context = fmt::format("reading {}", platform::path_to_utf8(path));
  auto bytes = read_file_bytes(path, max_size);
  if (!bytes) return fail(bytes.error().to_error().context(context));
  if (!is_valid_utf8(*bytes)) return fail(Error("the file is not valid UTF-8").context(context));
  return std::move(*bytes);
}

platform::OsResult<void> write_file_bytes(const fs::path& path, std::string_view bytes) {
  auto file = platform::WriteFile::create(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return write_whole(*file, bytes);
}

platform::OsResult<void> write_file_bytes(const platform::OwnedFolder& owner, const fs::path& path,
                                          std::string_view bytes) {
  auto file = owner.create_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return write_whole(*file, bytes);
}

Status write_atomically(const fs::path& target, std::string_view bytes) {
  const fs::path folder = target.parent_path();
  // A bare name such as "a.txt" has no parent path and is refused, not taken as relative to the
  // current folder.
  if (folder.empty()) return fail("Destination has no parent directory");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    return fail(Error(platform::os_error_of(ec).text)
                    .context(fmt::format("Creating {}", platform::path_to_utf8(folder))));
  }
  auto temp = write_temporary(folder, bytes);
  if (!temp) return fail(std::move(temp.error()));
  for (int attempt = 1;; ++attempt) {
    auto renamed = platform::rename_replace(*temp, target);
    if (renamed) return {};
    // Only a denied access is retried, as another program's hold on the target may pass. The
    // failure of attempt 21 is final, and the temporary file is then removed.
    const bool retry = renamed.error().kind == platform::OsError::Kind::AccessDenied && attempt < REPLACE_ATTEMPTS;
    if (!retry) {
      (void)platform::remove_file(*temp);
      return fail(renamed.error().to_error().context(fmt::format("Replacing {}", platform::path_to_utf8(target))));
    }
    std::this_thread::sleep_for(REPLACE_RETRY_DELAY);
  }
}

bool is_atomic_write_temporary(std::string_view file_name) {
  // The length is checked first, so substr below starts within the name. ".tmpAb3xY9" has 4 + 6
  // characters and passes; ".tmpAb3xY" is too short, and ".tmpAb-xY9" fails on the hyphen.
  if (file_name.size() != TEMP_PREFIX.size() + TEMP_SUFFIX_LENGTH || !file_name.starts_with(TEMP_PREFIX)) return false;
  return file_name.substr(TEMP_PREFIX.size()).find_first_not_of(TEMP_ALPHABET) == std::string_view::npos;
}

}  // namespace osprey
