#include "osprey/testing/unlistable_folder.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace osprey::testing {
namespace {

const std::string LEVEL_NAME(200, 'd');

}  // namespace

std::unique_ptr<UnlistableFolder> UnlistableFolder::make(const std::filesystem::path& parent) {
  const std::filesystem::path top = parent / "deep";
  std::filesystem::create_directories(top);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t length = top.native().size();
  while (fd >= 0 && length <= PATH_MAX + LEVEL_NAME.size()) {
    if (::mkdirat(fd, LEVEL_NAME.c_str(), 0755) != 0) break;
    const int next = ::openat(fd, LEVEL_NAME.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    length += LEVEL_NAME.size() + 1;
  }
  if (fd < 0 || length <= PATH_MAX) throw std::runtime_error("cannot make the deep folder chain");
  // A file at the bottom, out of the walk's reach.
  const int file = ::openat(fd, "unreachable.cpp", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file >= 0) ::close(file);
  ::close(fd);
  return std::unique_ptr<UnlistableFolder>(new UnlistableFolder(top));
}

UnlistableFolder::~UnlistableFolder() {
  // Cut the chain into pieces short enough for a path each: move every tenth
  // folder up to the top, from the bottom up.
  std::vector<int> chain{::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  while (chain.back() >= 0) chain.push_back(::openat(chain.back(), LEVEL_NAME.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  chain.pop_back();
  for (std::size_t i = chain.size() - 1; i > 0; --i) {
    if (i % 10 == 0) {
      const std::string name = "piece" + std::to_string(i);
      (void)::renameat(chain[i - 1], LEVEL_NAME.c_str(), chain.front(), name.c_str());
    }
  }
  for (int fd : chain) ::close(fd);
}

}  // namespace osprey::testing
