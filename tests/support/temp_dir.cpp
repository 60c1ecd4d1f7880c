/*
 * Gives tests scratch folders that disappear with the object owning them, plus helpers to fill
 * folders and compare their contents. A TempDir creates its folder on construction and holds the
 * path, and its destructor deletes the whole tree. Its write goes through the free write_file,
 * which creates parent folders first, and folder_contents reads files back through read_file into
 * a map that tests can compare.
 */
#include "osprey/testing/temp_dir.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "osprey/platform/env.hpp"

namespace osprey::testing {
namespace {

std::filesystem::path scratch_root() {
  if (auto root = platform::get_env_path("OSPREY_TEST_TMP"); root && !root->empty()) {
    return std::filesystem::absolute(*root);
  }
  return std::filesystem::temp_directory_path();
}

// A new folder with a name no other test (or test process) uses.
std::filesystem::path make_unique_dir(const std::filesystem::path& root) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::create_directories(root);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter separates calls within this process, even when threads run at once; the random
    // number and the low 24 bits of the clock separate processes sharing a root.
    const auto name = fmt::format("osprey-test-{:x}-{:x}-{}", random(), stamp & 0xffffff, counter++);
    auto dir = root / name;
    std::error_code ec;
    // create_directory returns false for a folder that already exists, so a name clash leads to
    // another attempt instead of a shared folder.
    if (std::filesystem::create_directory(dir, ec)) return dir;
  }
  throw std::runtime_error("cannot create a temporary folder under " + root.string());
}

}  // namespace

TempDir::TempDir() : TempDir(scratch_root()) {}

TempDir::TempDir(const std::filesystem::path& root) : path_(make_unique_dir(root)) {}

TempDir TempDir::outside_repo() { return TempDir(std::filesystem::temp_directory_path()); }

// Clearing the source leaves one owner; otherwise its destructor could delete the folder still in
// use here.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing a filesystem_error out of
  // the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& name, std::string_view content) const {
  auto file = path_ / name;
  write_file(file, content);
  return file;
}

std::filesystem::path TempDir::mkdir(const std::filesystem::path& name) const {
  auto dir = path_ / name;
  std::filesystem::create_directories(dir);
  return dir;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  std::error_code ec;
  // A folder that can't be opened yields an empty map.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    // Links are tested first because is_directory follows them.
    if (it->is_symlink()) {
      contents[name] = "link to " + std::filesystem::read_symlink(it->path(), ec).generic_string();
    } else if (it->is_directory()) {
      // The slash marks folders, so a/b.txt gives "a/" with empty text and "a/b.txt" with its
      // bytes.
      contents[name + "/"] = "";
    } else {
      contents[name] = read_file(it->path());
    }
  }
  return contents;
}

}  // namespace osprey::testing
