/*
 * Finds a Ghidra install that a JDK on this machine can run, and reads the major versions of the
 * JDKs it meets. An explicit OSPREY_GHIDRA_DIR settles the search at once; otherwise folders named
 * like ghidra_12.1 under the known roots are matched against the Java version each one asks for,
 * and the highest version wins. The functions in detail take the environment as an argument, and
 * the public overloads without arguments pass them the current one. No result is kept here between
 * calls, so each call searches the disk again.
 */
#include "osprey/pipeline/ghidra_install.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"
#include "osprey/platform/env.hpp"
#include "toolchain_detail.hpp"

namespace osprey::pipeline {

namespace fs = std::filesystem;

namespace detail {
namespace {

constexpr std::string_view GHIDRA_PREFIX = "ghidra_";

/// Where JDK vendors install under Program Files, in search order.
constexpr std::array<std::string_view, 6> JDK_VENDORS = {"Microsoft", "Java",    "Eclipse Adoptium",
                                                         "Zulu",      "BellSoft", "Amazon Corretto"};

// An install that passed both the folder check and the Java check. The version is kept as numbers
// so that 12.10 ranks above 12.9, which a text comparison would reverse.
struct GhidraCandidate {
  std::vector<std::uint32_t> version;
  fs::path path;
};

// The path breaks ties, so two installs of one version give the same winner in whatever order the
// roots list them.
bool candidate_less(const GhidraCandidate& a, const GhidraCandidate& b) {
  if (a.version != b.version) return a.version < b.version;  // a prefix sorts lower
  return path_less(a.path, b.path);
}

// Keeps empty pieces, so n separators give n + 1 pieces and the result has at least one, even for
// empty text. The pieces are views into text and must not outlive it.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto at = text.find_first_of(separators);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

/// application.java.min, 0 when the file, the line or the number is missing.
std::uint32_t java_min(const fs::path& install) {
  const auto text = read_text(install / "Ghidra" / "application.properties");
  if (!text) return 0;
  const auto value = first_value(*text, "application.java.min=");
  return value ? parse_u32(*value).value_or(0) : 0;
}

/// The JDK folder named by JAVA_HOME_OVERRIDE, with the file's doubled
/// backslashes undone; none when the line is missing or empty.
std::optional<fs::path> java_home_override(const fs::path& install) {
  const auto text = read_text(install / "support" / "launch.properties");
  if (!text) return std::nullopt;
  auto value = first_value(*text, "JAVA_HOME_OVERRIDE=");
  if (!value || value->empty()) return std::nullopt;
  std::string folder;
  for (std::size_t i = 0; i < value->size(); ++i) {
    // Keeps one backslash and skips its twin: C:\\jdk in the file becomes C:\jdk. A single
    // backslash stays as it is.
    folder.push_back((*value)[i]);
    if ((*value)[i] == '\\' && i + 1 < value->size() && (*value)[i + 1] == '\\') ++i;
  }
  return platform::path_from_utf8(folder);
}

}  // namespace

// Reads the numbers between the prefix and the next underscore: ghidra_12.1_PUBLIC gives 12 and 1.
// One piece that does not parse rejects the whole name.
std::optional<std::vector<std::uint32_t>> ghidra_folder_version(std::string_view name) {
  if (name.size() < GHIDRA_PREFIX.size() || !ascii_iequal(name.substr(0, GHIDRA_PREFIX.size()), GHIDRA_PREFIX)) {
    return std::nullopt;
  }
  std::string_view text = name.substr(GHIDRA_PREFIX.size());
  text = text.substr(0, text.find('_'));
  std::vector<std::uint32_t> version;
  for (const auto piece : split_any(text, ".")) {
    const auto number = parse_u32(piece);
    if (!number) return std::nullopt;
    version.push_back(*number);
  }
  return version;
}

std::optional<std::uint32_t> java_version_major(std::string_view value) {
  while (value.starts_with('"')) value.remove_prefix(1);
  while (value.ends_with('"')) value.remove_suffix(1);
  // 21.0.3+9 splits into 21, 0, 3, 9 and gives 21; 1.8.0_292 splits into 1, 8, 0, 292 and gives 8.
  const auto pieces = split_any(value, "+-._");
  const auto first = parse_u32(pieces[0]);
  if (!first) return std::nullopt;
  if (*first != 1) return first;
  // The old numbering: 1.8 is Java 8.
  if (pieces.size() < 2) return std::nullopt;
  return parse_u32(pieces[1]);
}

// Looks at JAVA_HOME, then at the entries one level below each vendor folder. Folders without a
// readable version drop out, and a JDK reached both ways is listed twice, which does not change
// the maximum that find_ghidra takes.
std::vector<std::uint32_t> find_jdk_versions(const ToolEnv& env) {
  std::vector<fs::path> folders;
  if (auto java_home = env.set("JAVA_HOME")) folders.push_back(*java_home);
  auto program_files = env.set("ProgramFiles");
  if (!program_files) program_files = env.fixed.program_files;
  if (program_files) {
    for (const auto vendor : JDK_VENDORS) {
      for (auto& entry : list_folder(*program_files / platform::path_from_utf8(vendor))) folders.push_back(std::move(entry));
    }
  }
  std::vector<std::uint32_t> versions;
  for (const auto& folder : folders) {
    if (auto version = jdk_release_version(folder)) versions.push_back(*version);
  }
  return versions;
}

Result<fs::path> find_ghidra(const ToolEnv& env) {
  if (auto dir = env.set("OSPREY_GHIDRA_DIR")) {
    // The explicit folder is final: a bad one is an error, not a reason to search on, and a good
    // one is returned without the Java check made below.
    if (is_ghidra_install(*dir)) return *dir;
    return fail("OSPREY_GHIDRA_DIR is {}, which is not a Ghidra install with the {} extension",
                platform::path_to_utf8(*dir), GHIDRA_EXTENSION);
  }

  const std::vector<std::uint32_t> jdks = find_jdk_versions(env);
  const std::optional<std::uint32_t> newest_jdk =
      jdks.empty() ? std::nullopt : std::optional(*std::ranges::max_element(jdks));

  std::vector<fs::path> roots = env.fixed.ghidra_roots;
  if (auto program_files = env.set("ProgramFiles")) roots.push_back(*program_files);

  std::vector<GhidraCandidate> candidates;
  std::vector<std::string> refusals;
  for (const auto& root : roots) {
    for (const auto& entry : list_folder(root)) {
      const std::string name = platform::path_to_utf8(entry.filename());
      auto version = ghidra_folder_version(name);
      if (!version || !is_ghidra_install(entry)) continue;
      const std::uint32_t minimum = java_min(entry);
      const auto override_dir = java_home_override(entry);
      // An override replaces the newest JDK even when its folder has no readable version. Such an
      // install is refused, not tried with another JDK.
      const std::optional<std::uint32_t> jdk = override_dir ? jdk_release_version(*override_dir) : newest_jdk;
      // A missing minimum reads as 0, which every known JDK meets, but with no JDK known the
      // install is still refused. A newest JDK of 17 against a minimum of 21 ends in the refusals.
      if (jdk && *jdk >= minimum) {
        candidates.push_back({std::move(*version), entry});
      } else {
        refusals.push_back(fmt::format("{} needs Java {}", name, minimum));
      }
    }
  }

  if (!candidates.empty()) return std::ranges::max(candidates, candidate_less).path;
  // Refusals count only when no candidate is left. They tell a missing JDK apart from a missing
  // Ghidra.
  if (!refusals.empty()) {
    return fail(
        "Ghidra is installed but no JDK it accepts was found ({}). Install a JDK of that version or set "
        "JAVA_HOME_OVERRIDE in Ghidra's support\\launch.properties.",
        fmt::join(refusals, ", "));
  }
  return fail(
      "no Ghidra install with the {} extension was found under C:\\tools or Program Files. Install Ghidra 12.1 and "
      "the extension, or set OSPREY_GHIDRA_DIR.",
      GHIDRA_EXTENSION);
}

}  // namespace detail

bool is_ghidra_install(const fs::path& folder) {
  return detail::is_file(folder / "support" / "analyzeHeadless.bat") &&
         detail::is_folder(folder / "Ghidra" / "Extensions" / platform::path_from_utf8(GHIDRA_EXTENSION));
}

std::optional<std::uint32_t> jdk_release_version(const fs::path& jdk) {
  const auto text = detail::read_text(jdk / "release");
  if (!text) return std::nullopt;
  const auto value = detail::first_value(*text, "JAVA_VERSION=");
  if (!value) return std::nullopt;
  return detail::java_version_major(*value);
}

Result<fs::path> find_ghidra() { return detail::find_ghidra(detail::ToolEnv::current()); }
std::vector<std::uint32_t> find_jdk_versions() { return detail::find_jdk_versions(detail::ToolEnv::current()); }

}  // namespace osprey::pipeline
