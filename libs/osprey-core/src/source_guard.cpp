#include "osprey/core/source_guard.hpp"

#include <string_view>

#include <fmt/format.h>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "source_guard_detail.hpp"

namespace osprey {
namespace {

constexpr std::string_view MARKER = ".osprey-root";

using Native = std::filesystem::path::string_type;
using Char = std::filesystem::path::value_type;

// Windows reads both slashes as separators and knows drive and network
// roots; POSIX has one root and one separator.
constexpr bool WINDOWS_PATHS = std::filesystem::path::preferred_separator == '\\';

bool is_separator(Char c) { return c == Char('/') || (WINDOWS_PATHS && c == Char('\\')); }

bool is_drive_letter(Char c) { return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')); }

bool has_drive(const Native& text) { return text.size() >= 2 && is_drive_letter(text[0]) && text[1] == Char(':'); }

// \\server\share, \\.\device and either slash: two separators first.
bool has_network_root(const Native& text) {
  return WINDOWS_PATHS && text.size() >= 2 && is_separator(text[0]) && is_separator(text[1]);
}

// Where a Windows path's root ends: after C:\, C:, \ or \\server\share\ (and
// \\.\device\ alike); 0 for a relative path.
std::size_t windows_root_end(const Native& text) {
  if (has_network_root(text)) {
    std::size_t end = 2;
    for (int part = 0; part < 2 && end < text.size(); ++part) {
      std::size_t sep = end;
      while (sep < text.size() && !is_separator(text[sep])) ++sep;
      end = sep < text.size() ? sep + 1 : text.size();
    }
    return end;
  }
  if (has_drive(text)) return text.size() > 2 && is_separator(text[2]) ? 3 : 2;
  return !text.empty() && is_separator(text[0]) ? 1 : 0;
}

// The extended-length form \\?\ that the Windows canonical form carries.
bool has_extended_prefix(const Native& text) {
  return text.size() >= 4 && text[0] == Char('\\') && text[1] == Char('\\') && text[2] == Char('?') &&
         text[3] == Char('\\');
}

bool starts_with_unc(const Native& text, std::size_t pos) {
  const char* unc = "UNC\\";
  for (std::size_t i = 0; i < 4; ++i) {
    if (pos + i >= text.size()) return false;
    Char c = text[pos + i];
    if (c >= Char('a') && c <= Char('z')) c = static_cast<Char>(c - Char('a') + Char('A'));
    if (c != Char(unc[i])) return false;
  }
  return true;
}

void add_name(std::vector<std::filesystem::path>& names, Native name) {
  if (name.empty() || name == Native(1, Char('.'))) return;
  names.emplace_back(std::move(name));
}

// A folder holds the marker when .osprey-root in it is a file (links
// followed); a failure to read its metadata counts as no marker.
bool holds_marker(const std::filesystem::path& folder) {
  return platform::is_file(folder / MARKER);
}

bool is_dot_dot(const std::filesystem::path& name) { return name.native() == Native(2, Char('.')); }

// Whether `path` is `root` or below it, comparing names exactly.
bool lies_under(const detail::SplitPath& path, const detail::SplitPath& root) {
  if (path.root.native() != root.root.native() || root.names.size() > path.names.size()) return false;
  for (std::size_t i = 0; i < root.names.size(); ++i) {
    if (path.names[i].native() != root.names[i].native()) return false;
  }
  return true;
}

std::unexpected<SourceTreeError> io_error(const std::filesystem::path& path, platform::OsError error) {
  return std::unexpected(SourceTreeError{SourceTreeError::Io{path, std::move(error)}});
}

}  // namespace

std::string SourceTreeError::message() const {
  if (const auto* inside = std::get_if<InsideRepo>(&detail)) {
    return fmt::format(
        "refusing to use {} for game-derived data: it is inside the osprey source tree ({}). Keep game files, "
        "caches and outputs outside the repository",
        platform::path_to_utf8(inside->path), platform::path_to_utf8(inside->root));
  }
  const auto& io = std::get<Io>(detail);
  return fmt::format("cannot resolve {}: {}", platform::path_to_utf8(io.path), io.source.text);
}

Error SourceTreeError::to_error() const {
  Error error(message());
  if (const auto* io = std::get_if<Io>(&detail)) return std::move(error).caused_by(io->source.text);
  return error;
}

namespace detail {

std::filesystem::path SplitPath::join(std::size_t count) const {
  std::filesystem::path path = root;
  for (std::size_t i = 0; i < count && i < names.size(); ++i) path /= names[i];
  return path;
}

SplitPath split_path(const std::filesystem::path& path) {
  SplitPath split;
  const Native& text = path.native();
  if (!has_extended_prefix(text) && !WINDOWS_PATHS) {
    split.root = path.root_path();
    for (const auto& name : path.relative_path()) add_name(split.names, name.native());
    return split;
  }
  if (!has_extended_prefix(text)) {
    // The root with \ for every separator, so both slashes compare alike.
    const std::size_t end = windows_root_end(text);
    Native root = text.substr(0, end);
    for (auto& c : root) {
      if (is_separator(c)) c = Char('\\');
    }
    if (has_network_root(text) && root.back() != Char('\\')) root.push_back(Char('\\'));
    split.root = std::filesystem::path(root);
    std::size_t start = end;
    while (start < text.size()) {
      std::size_t sep = start;
      while (sep < text.size() && !is_separator(text[sep])) ++sep;
      add_name(split.names, text.substr(start, sep - start));
      start = sep + 1;
    }
    return split;
  }
  // \\?\C:\ or \\?\UNC\server\share\ is the root; only \ separates here.
  std::size_t end = 4;
  const int root_parts = starts_with_unc(text, end) ? 3 : 1;
  for (int part = 0; part < root_parts && end < text.size(); ++part) {
    const std::size_t sep = text.find(Char('\\'), end);
    end = sep == Native::npos ? text.size() : sep + 1;
  }
  Native root = text.substr(0, end);
  if (root.back() != Char('\\')) root.push_back(Char('\\'));
  split.root = std::filesystem::path(root);
  std::size_t start = end;
  while (start < text.size()) {
    std::size_t sep = text.find(Char('\\'), start);
    if (sep == Native::npos) sep = text.size();
    add_name(split.names, text.substr(start, sep - start));
    start = sep + 1;
  }
  return split;
}

}  // namespace detail

bool is_absolute_path(const std::filesystem::path& path) {
  const Native& text = path.native();
  if (has_extended_prefix(text)) return true;
  if (!WINDOWS_PATHS) return path.is_absolute();
  // C:\x or C:/x; \\server\share, //server/share and \\.\ (where the
  // library sees only a root folder). C:x and \x depend on the current folder.
  return (has_drive(text) && text.size() > 2 && is_separator(text[2])) || has_network_root(text);
}

namespace detail {

std::expected<std::filesystem::path, SourceTreeError> resolve_for_guard(const std::filesystem::path& path,
                                                                        const CurrentDir& current_dir) {
  std::filesystem::path absolute = path;
  if (!is_absolute_path(path)) {
    auto cwd = current_dir();
    if (!cwd) return io_error(path, cwd.error());
    absolute = *cwd / path;
  }

  // The longest prefix that exists, in canonical form.
  const SplitPath given = split_path(absolute);
  std::size_t kept = given.names.size();
  std::filesystem::path base;
  while (true) {
    auto resolved = platform::canonical(given.join(kept));
    if (resolved) {
      base = std::move(*resolved);
      break;
    }
    if (kept == 0) return io_error(path, resolved.error());
    --kept;
  }

  // The remembered names, appended again in order.
  enum class Last { Base, DotDot, Resolved, Lexical };
  Last last = Last::Base;
  SplitPath built = split_path(base);
  for (std::size_t i = kept; i < given.names.size(); ++i) {
    const auto& name = given.names[i];
    if (is_dot_dot(name)) {
      if (!built.names.empty()) built.names.pop_back();
      last = Last::DotDot;
      continue;
    }
    built.names.push_back(name);
    if (last != Last::DotDot && last != Last::Resolved) {
      last = Last::Lexical;  // the first name after the base is known to be missing
      continue;
    }
    auto resolved = platform::canonical(built.join());
    if (resolved) {
      built = split_path(*resolved);
      last = Last::Resolved;
    } else if (resolved.error().not_found()) {
      last = Last::Lexical;
    } else {
      return io_error(built.join(), resolved.error());
    }
  }
  return built.join();
}

std::expected<void, SourceTreeError> check_outside_source_tree(const std::filesystem::path& path,
                                                               const std::optional<std::filesystem::path>& recorded_root,
                                                               const CurrentDir& current_dir) {
  auto resolved = resolve_for_guard(path, current_dir);
  if (!resolved) return std::unexpected(resolved.error());
  const SplitPath split = split_path(*resolved);

  // The tree this program was built from comes first, while it still exists.
  if (recorded_root) {
    auto root = platform::canonical(*recorded_root / ".." / "..");
    if (root && holds_marker(*root) && lies_under(split, split_path(*root))) {
      return std::unexpected(SourceTreeError{SourceTreeError::InsideRepo{path, *root}});
    }
  }

  // Then any marker in the path or its ancestors, nearest first.
  for (std::size_t count = split.names.size() + 1; count-- > 0;) {
    const auto folder = split.join(count);
    if (holds_marker(folder)) return std::unexpected(SourceTreeError{SourceTreeError::InsideRepo{path, folder}});
  }
  return {};
}

}  // namespace detail

std::expected<void, SourceTreeError> ensure_outside_source_tree(const std::filesystem::path& path) {
  return detail::check_outside_source_tree(path, std::filesystem::path(OSPREY_CORE_SOURCE_DIR),
                                           [] { return platform::current_dir(); });
}

}  // namespace osprey
