#include "osprey/platform/owned_folder.hpp"

#include <utility>

#include "osprey/core/log.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::platform {

namespace fs = std::filesystem;

namespace {

/// A name that stands for no entry of its own.
bool is_skipped(const fs::path& name) { return name.empty() || name == "."; }

/// A root folder's separator, which Windows writes either way.
bool is_separator(const fs::path& name) {
  const fs::path::string_type separators{fs::path::value_type('/'), fs::path::preferred_separator};
  return !name.empty() && name.native().find_first_not_of(separators) == fs::path::string_type::npos;
}

bool same_name(const fs::path& a, const fs::path& b) {
  return a.native() == b.native() || (is_separator(a) && is_separator(b));
}

}  // namespace

OwnedFolder::OwnedFolder(fs::path root, std::string log_target, std::string label)
    : root_(root.empty() ? fs::path(".") : std::move(root)),  // the parent of a bare name is the current folder
      log_target_(std::move(log_target)),
      label_(std::move(label)) {}

std::optional<std::vector<fs::path>> OwnedFolder::names_below(const fs::path& path) const {
  auto at = path.begin();
  for (const fs::path& part : root_) {
    if (is_skipped(part)) continue;
    while (at != path.end() && is_skipped(*at)) ++at;
    if (at == path.end() || !same_name(*at, part)) return std::nullopt;
    ++at;
  }
  std::vector<fs::path> names;
  for (; at != path.end(); ++at) {
    if (is_skipped(*at)) continue;
    if (*at == "..") return std::nullopt;
    names.push_back(*at);
  }
  return names;
}

void OwnedFolder::report_removed(const fs::path& path, EntryType type, OwnedKind kind) const {
  const std::string_view own = kind == OwnedKind::Folder ? "folder" : "file";
  if (type == EntryType::Link) {
    log::warn(log_target_, "{}: removed the link {}, which stood where osprey keeps its own {}; what it pointed to is left as it was",
              label_, path_to_utf8(path), own);
  } else {
    log::warn(log_target_, "{}: removed {}, a FIFO, socket or device that stood where osprey keeps its own {}", label_,
              path_to_utf8(path), own);
  }
}

}  // namespace osprey::platform
