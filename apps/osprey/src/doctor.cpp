/*
 * Checks whether this PC and disc image can prepare and run the game, and prints the results as
 * text or JSON. Each check builds a result that starts as an error and settles it through one
 * helper, so a failed lookup becomes that check's detail and the remaining checks still run. The
 * checks are independent except for one link: the disc check hands the matched serial to the build
 * check, which needs it to find the game's workspace.
 */
#include "doctor.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "osprey/core/ascii.hpp"
#include "osprey/core/nearest_existing.hpp"
#include "osprey/core/pc_checks_format.hpp"
#include "osprey/iso/disc.hpp"
#include "osprey/pipeline/ghidra_install.hpp"
#include "osprey/pipeline/toolchain.hpp"
#include "osprey/pipeline/visual_studio.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;

/// Recompiling needs about this much room on the cache drive.
constexpr std::uint64_t NEEDED_GB = 20;
// Two to the power of 30, so the "GB" figures in the messages are binary gigabytes.
constexpr std::uint64_t GIB = std::uint64_t{1} << 30;

constexpr const char* NOT_BUILT = "Not built yet. Recompile the game first.";

/// The whole message chain, outermost first.
std::string error_text(const Error& error) { return fmt::format("{}", fmt::join(error.chain(), ": ")); }

// The state starts as Error with an empty detail, so a check counts as failed until set() says
// otherwise.
Check make(const char* id, const char* title, std::string_view needed_for) {
  return Check{id, title, CheckState::Error, {}, std::string(needed_for)};
}

// Hands back the same object, which lets a check fill in its result and return it in one
// statement.
Check& set(Check& check, CheckState state, std::string detail) {
  check.state = state;
  check.detail = std::move(detail);
  return check;
}

/// The disc check, and the matched game's serial when it is ok.
Check disc_check(const std::optional<fs::path>& iso, std::span<const iso::KnownGame> games,
                 std::optional<std::string>& serial) {
  // Each early return below leaves the serial empty, and the build check then reports the game as
  // not built.
  Check check = make("disc", "Manhunt disc image", pc_checks::NEEDED_FOR_BOTH);
  if (!iso) return set(check, CheckState::Error, "Choose your Manhunt (USA) disc image in Settings.");
  auto disc = iso::inspect_disc(*iso, games);
  if (!disc) return set(check, CheckState::Error, error_text(disc.error()));
  if (!disc->game || !disc->problems.empty()) {
    return set(check, CheckState::Error, fmt::format("{}", fmt::join(disc->problems, " ")));
  }
  // A table entry matches on both serial and digest. The length test demands a full SHA-1 of 40
  // hex digits, so an entry with an empty or partial digest can never match; letter case is
  // ignored.
  const auto known = std::ranges::find_if(games, [&](const iso::KnownGame& game) {
    return game.serial == disc->game->serial && game.elf_sha1.size() == 40 && ascii_iequal(game.elf_sha1, disc->elf_sha1);
  });
  if (known == games.end()) return set(check, CheckState::Error, "this disc is not supported");
  // Set only on the path that ends in Ok, so a serial always belongs to a disc that passed.
  serial = std::string(known->serial);
  return set(check, CheckState::Ok,
             fmt::format("{} ({}, {}, disc {})", known->title, known->region, known->serial, known->version));
}

// Needs both the sources and the runtime host. The first one missing gives the message, and
// success shows the sources' path alone.
Check sources_check() {
  Check check = make("sources", "PS2Recomp sources", pc_checks::NEEDED_FOR_PREPARE);
  auto sources = pipeline::find_ps2recomp_sources();
  if (!sources) return set(check, CheckState::Error, error_text(sources.error()));
  auto host = pipeline::find_runtime_host();
  if (!host) return set(check, CheckState::Error, error_text(host.error()));
  return set(check, CheckState::Ok, platform::path_to_utf8(*sources));
}

Check recompiler_check() {
  Check check = make("ps2recomp", "PS2Recomp recompiler", pc_checks::NEEDED_FOR_PREPARE);
  auto exe = pipeline::find_ps2_recomp_exe();
  if (!exe) return set(check, CheckState::Error, error_text(exe.error()));
  return set(check, CheckState::Ok, platform::path_to_utf8(*exe));
}

Check ghidra_check() {
  Check check = make("ghidra", "Ghidra with the Emotion Engine extension", pc_checks::NEEDED_FOR_PREPARE);
  const std::vector<std::uint32_t> jdks = pipeline::find_jdk_versions();
  auto ghidra = pipeline::find_ghidra();
  if (!ghidra) return set(check, CheckState::Error, error_text(ghidra.error()));
  std::string detail = platform::path_to_utf8(*ghidra);
  // Shows the newest version found: 17 and 21 give ", Java 21". The emptiness test is required
  // because std::ranges::max must not be given an empty range; with no JDK listed, the detail is
  // just the Ghidra path.
  if (!jdks.empty()) detail += fmt::format(", Java {}", std::ranges::max(jdks));
  return set(check, CheckState::Ok, std::move(detail));
}

Check msvc_check() {
  Check check = make("msvc", "Visual Studio C++ build tools", pc_checks::NEEDED_FOR_PREPARE);
  auto vs = pipeline::find_visual_studio();
  if (!vs) return set(check, CheckState::Error, error_text(vs.error()));
  return set(check, CheckState::Ok, platform::path_to_utf8(*vs));
}

using platform::is_file;

Check cmake_check() {
  Check check = make("cmake", "CMake and Ninja", pc_checks::NEEDED_FOR_PREPARE);
  // The tools are looked for inside the Visual Studio folder, so without Visual Studio both this
  // check and the compiler check fail on the same lookup.
  auto vs = pipeline::find_visual_studio();
  if (!vs) return set(check, CheckState::Error, error_text(vs.error()));
  const fs::path cmake_dir = *vs / "Common7" / "IDE" / "CommonExtensions" / "Microsoft" / "CMake";
  // Both programs must be there; CMake without Ninja, or the reverse, is an error.
  if (is_file(cmake_dir / "CMake" / "bin" / "cmake.exe") && is_file(cmake_dir / "Ninja" / "ninja.exe")) {
    return set(check, CheckState::Ok, "Visual Studio's bundled CMake and Ninja");
  }
  return set(check, CheckState::Error,
             "Visual Studio's CMake tools are missing. In the Visual Studio Installer, add \"C++ CMake tools for "
             "Windows\".");
}

// Without a serial there is no workspace to look in, so an unusable disc and a missing executable
// give the same message. Only the presence of the file is tested.
Check build_check(const fs::path& cache_dir, const std::optional<std::string>& serial) {
  Check check = make("build", "Recompiled game", pc_checks::NEEDED_FOR_RUN);
  if (serial) {
    const fs::path game = pipeline::workspace_paths(cache_dir, *serial).build / "osprey-game.exe";
    if (is_file(game)) return set(check, CheckState::Ok, platform::path_to_utf8(game));
  }
  return set(check, CheckState::Error, NOT_BUILT);
}

// Every label is four characters wide, "ok" being padded with two spaces, so the titles after the
// brackets line up.
const char* label(CheckState state) {
  switch (state) {
    case CheckState::Ok: return "ok  ";
    case CheckState::Warn: return "warn";
    case CheckState::Error: return "FAIL";
  }
  // Reached only by a value outside the enumerators, which is shown as a failure.
  return "FAIL";
}

std::string_view state_name(CheckState state) {
  switch (state) {
    case CheckState::Ok: return pc_checks::STATE_OK;
    case CheckState::Warn: return pc_checks::STATE_WARN;
    case CheckState::Error: return pc_checks::STATE_ERROR;
  }
  return pc_checks::STATE_ERROR;
}

}  // namespace

Check space_check(const fs::path& cache_dir, const FreeSpace& free_space) {
  Check check = make("space", "Free space for the recompile", pc_checks::NEEDED_FOR_PREPARE);
  std::optional<std::uint64_t> bytes;
  // The cache folder may not exist before the first recompile, so the space is measured on its
  // nearest existing ancestor, which stands for the same drive.
  if (const auto folder = nearest_existing(cache_dir)) {
    if (auto free = free_space(*folder)) bytes = *free;
  }
  // Covers both no existing ancestor and a failed reading. It is a warning, as is too little
  // space, and `doctor` turns only Error states into a failing exit code.
  if (!bytes) {
    return set(check, CheckState::Warn,
               fmt::format("could not read the free space of {}", platform::path_to_utf8(cache_dir)));
  }
  // The division rounds down for display, while the test below compares bytes: one byte short of
  // 20 GB prints as 19 and warns, and exactly 21474836480 bytes passes.
  const std::uint64_t gb = *bytes / GIB;
  if (*bytes >= NEEDED_GB * GIB) return set(check, CheckState::Ok, fmt::format("{} GB free on the cache drive", gb));
  return set(check, CheckState::Warn,
             fmt::format("{} GB free on the cache drive; recompiling needs about {} GB", gb, NEEDED_GB));
}

std::vector<Check> doctor_checks(const std::optional<fs::path>& iso, const fs::path& cache_dir,
                                 std::span<const iso::KnownGame> games) {
  std::optional<std::string> serial;
  std::vector<Check> checks;
  // Must run before build_check, which reads the serial that this call fills in.
  checks.push_back(disc_check(iso, games, serial));
  checks.push_back(sources_check());
  checks.push_back(recompiler_check());
  checks.push_back(ghidra_check());
  checks.push_back(msvc_check());
  checks.push_back(cmake_check());
  checks.push_back(space_check(cache_dir, platform::free_space));
  checks.push_back(build_check(cache_dir, serial));
  return checks;
}

std::string checks_text(std::span<const Check> checks) {
  std::string out;
  for (const auto& check : checks) {
    // The title column of 42 holds the longest title, Ghidra's with 40 characters, so the details
    // start in one column.
    fmt::format_to(std::back_inserter(out), "[{}] {:<42} {}\n", label(check.state), check.title, check.detail);
  }
  return out;
}

std::string checks_json(std::span<const Check> checks) {
  using Json = nlohmann::ordered_json;
  // An explicit array, so an empty list of checks is written as [] and not as null.
  Json doc = Json::array();
  for (const auto& check : checks) {
    doc.push_back(Json{{pc_checks::ID, check.id},
                       {pc_checks::TITLE, check.title},
                       {pc_checks::STATE, state_name(check.state)},
                       {pc_checks::DETAIL, check.detail},
                       {pc_checks::NEEDED_FOR, check.needed_for}});
  }
  // Details are UTF-8 already; replacing keeps a stray byte from a crash.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace osprey::cli
