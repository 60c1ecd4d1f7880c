// Whole-process tests of `osprey prepare` with osprey-test-prepare, and the
// whole road (prepare, prepare again, run) with the tool stand-ins and trees:
// a prepare killed midway and run again, and two prepares of one workspace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "known_game.hpp"
#include "osprey/core/absolute_path.hpp"
#include "osprey/core/source_guard.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace_lock.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/eventually.hpp"
#include "osprey/testing/game_build_trees.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"
#include "osprey/testing/toolchain_trees.hpp"
#include "osprey_process.hpp"
#include "prepare_game.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using cli::testing::clean_env;
using cli::testing::lines_of;
using cli::testing::native_text;
using cli::testing::Outcome;
using cli::testing::run_program;
using osprey::testing::CapturingChild;
using osprey::testing::read_file;
using osprey::testing::stand_in_knob;
using osprey::testing::TempDir;

const fs::path OSPREY_PREPARE = OSPREY_TEST_PREPARE_EXE;
constexpr std::uint64_t MIB = 1024 * 1024;
/// A large file on the disc, so that extraction takes long enough to be cut.
constexpr std::string_view MOVIE = "MOVIE/INTRO.PSS";

struct PrepareFixture {
  TempDir dir = TempDir::outside_repo();
  fs::path iso = dir / "game.iso";
  fs::path cache = dir / "cache";
  fs::path root = cache / WORKSPACE_SERIAL;
  std::string iso_arg = platform::path_to_utf8(iso);
  /// The folder the commands start in; none: the test's own.
  std::optional<fs::path> cwd;
  platform::Environment env = clean_env();

  /// The disc holds SYSTEM.CNF, the boot file `elf` and, when `movie_bytes`
  /// is not zero, MOVIE of that size.
  explicit PrepareFixture(std::vector<std::uint8_t> elf = osprey::testing::minimal_ps2_elf(),
                          std::uint64_t movie_bytes = 0) {
    osprey::testing::IsoWriter writer;
    writer.file("SYSTEM.CNF", std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\n")
        .file(TEST_GAME_SERIAL, std::move(elf));
    if (movie_bytes != 0) writer.sparse_file(MOVIE, movie_bytes, osprey::testing::Fill::Pattern);
    EXPECT_TRUE(writer.write(iso));
    env.set("NO_COLOR", "1");
    env.set("OSPREY_CACHE_DIR", platform::path_to_utf8(cache));
    env.set("OSPREY_DATA_DIR", platform::path_to_utf8(dir / "data"));
  }

  /// Every tool of the whole road: the Ghidra and recompiler stand-ins, a
  /// checkout and runtime host that compile, and the Visual Studio tree whose
  /// build is real on POSIX and the cmake and ninja stand-ins on Windows.
  /// Ghidra and the JDK are named by variables (wine sets ProgramFiles afresh
  /// in every process it starts).
  void install_tools() {
    namespace t = osprey::testing;
    const fs::path resources = dir / "resources";
    t::install_stand_in(resources / "tools" / "ps2_recomp.exe");
    t::make_buildable_checkout(resources / "third_party" / "PS2Recomp");
    t::make_buildable_runtime_host(resources / "runtime");
    env.set("OSPREY_RESOURCES", native_text(resources));
    env.set("OSPREY_GHIDRA_DIR", native_text(t::make_ghidra_install(dir / "tools" / "ghidra_12.1_PUBLIC")));
    env.set("JAVA_HOME", native_text(t::make_jdk(dir / "jdk-21.0.5", "21.0.5")));
    env.set("ProgramFiles(x86)", native_text(dir / "Program Files (x86)"));
    t::make_vswhere(dir / "Program Files (x86)");
    env.set("STANDIN_VSWHERE_INSTALLATION", native_text(t::make_build_visual_studio(dir / "VS")));
    if (t::install_cmd_shell(dir / "bin")) env.set("PATH", native_text(dir / "bin") + ":" + env.get("PATH").value_or(""));
    // The function list names the record's bindings among the code's functions.
    env.set("STANDIN_ANALYZEHEADLESS_FUNCTIONS",
            "Name,Start,End,Size\nentry,0x100000,0x100010,16\nscePadRead,0x100010,0x100020,16\n"
            "sceCdRead,0x100020,0x100040,32\n");
  }

  /// `osprey <subcommand> <image> args...` in the fixture's environment.
  platform::Command command(std::string subcommand, std::vector<std::string> args) const {
    args.insert(args.begin(), {std::move(subcommand), iso_arg});
    platform::Command command;
    command.program = OSPREY_PREPARE;
    command.args = std::move(args);
    command.env = env;
    command.cwd = cwd;
    return command;
  }
  platform::Command prepare_command(std::vector<std::string> args) const { return command("prepare", std::move(args)); }

  Outcome prepare(std::vector<std::string> args) const { return run(prepare_command(std::move(args))); }

  static Outcome run(const platform::Command& command) {
    auto result = osprey::testing::run_captured(command);
    EXPECT_TRUE(result) << (result ? "" : result.error().text);
    return result.value_or(Outcome{});
  }

  /// The cache, the data folder and the image as paths relative to the
  /// fixture's folder, in which the commands then start.
  void use_relative_paths() {
    cwd = dir.path();
    env.set("OSPREY_CACHE_DIR", "ws/rel");
    env.set("OSPREY_DATA_DIR", "ws/data");
    iso_arg = "game.iso";
    root = dir / "ws" / "rel" / WORKSPACE_SERIAL;
  }

  /// A prepare started in the background.
  CapturingChild start_prepare(std::vector<std::string> args) const {
    auto started = CapturingChild::start(prepare_command(std::move(args)));
    if (!started) throw std::runtime_error("cannot start osprey-test-prepare: " + started.error().text);
    return std::move(*started);
  }

  /// The same disc and tools with a cache of its own: the uninterrupted run
  /// to compare with.
  PrepareFixture& use_cache(const fs::path& folder) {
    cache = folder;
    root = cache / WORKSPACE_SERIAL;
    env.set("OSPREY_CACHE_DIR", platform::path_to_utf8(cache));
    return *this;
  }
};

/// Checks `done` every millisecond for up to two minutes.
bool eventually(const std::function<bool()>& done) {
  return osprey::testing::eventually(done, std::chrono::minutes(2), std::chrono::milliseconds(1));
}

std::uint64_t size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

/// Every file under `folder` by its relative path, with its content's SHA-1.
std::map<std::string, std::string> tree_digests(const fs::path& folder) {
  std::map<std::string, std::string> digests;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = read_file(entry.path());
    digests[entry.path().lexically_relative(folder).generic_string()] =
        sha1_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  return digests;
}

/// The steps of the progress lines, each once, in the order they first appear.
std::vector<std::string> progress_steps(const std::vector<std::string>& lines) {
  std::vector<std::string> steps;
  for (const std::string& line : lines) {
    if (!line.starts_with("PROGRESS ")) continue;
    const auto name_at = line.find(' ', 9) + 1;
    const std::string step = line.substr(name_at, line.find(':', name_at) - name_at);
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }
  return steps;
}

TEST(PrepareCommand, UntilExtractOnAFreshCacheEndsWithTheWorkspaceRoot) {
  const PrepareFixture f;
  const Outcome outcome = f.prepare({"--until", "extract"});
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  const auto lines = lines_of(outcome.out);
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_THAT(lines[i], StartsWith("PROGRESS ")) << lines[i];
  EXPECT_THAT(lines, Contains(StartsWith("PROGRESS 1/1 extract: ")));
  EXPECT_EQ(lines.back(), "prepared: " + platform::path_to_utf8(f.root));
  EXPECT_EQ(read_file(f.root / "disc" / TEST_GAME_SERIAL).size(), osprey::testing::minimal_ps2_elf().size());
  EXPECT_THAT(outcome.err, HasSubstr("prepare: " + std::string(TEST_GAME_TITLE) + " (" + TEST_GAME_REGION +
                                     "), workspace " + platform::path_to_utf8(f.root)));
  EXPECT_TRUE(fs::is_directory(f.root / "build"));

  // The second run finds the extraction up to date.
  const Outcome again = f.prepare({"--until", "extract"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(lines_of(again.out).back(), "prepared: " + platform::path_to_utf8(f.root));
  EXPECT_THAT(again.err, HasSubstr("extract: skipped, "));

  // The boot executable deleted by hand, the stamp left: extracted again,
  // not reported missing for ever.
  fs::remove(f.root / "disc" / TEST_GAME_SERIAL);
  const Outcome repaired = f.prepare({"--until", "extract"});
  ASSERT_EQ(repaired.code, 0) << repaired.err;
  EXPECT_EQ(read_file(f.root / "disc" / TEST_GAME_SERIAL).size(), osprey::testing::minimal_ps2_elf().size());
}

TEST(PrepareCommand, AnotherGamesDiscCreatesNoWorkspace) {
  const PrepareFixture f(osprey::testing::ElfBuilder().load(0x100000, osprey::testing::filler_bytes(64)).build());
  const Outcome outcome = f.prepare({});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("is not a supported game"));
  EXPECT_EQ(outcome.out, "");
  EXPECT_FALSE(fs::exists(f.cache));
}

TEST(PrepareCommand, SecondRunFailsAtOnceWhileTheLockIsHeld) {
  const PrepareFixture f;
  fs::create_directories(f.root);
  {
    auto held = pipeline::WorkspaceLock::acquire(f.root);
    ASSERT_TRUE(held) << held.error().message();
    const Outcome outcome = f.prepare({"--until", "extract"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_THAT(outcome.err, HasSubstr("Error: " + std::string(pipeline::LOCK_HELD_MESSAGE)));
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fs::exists(f.root / "disc" / TEST_GAME_SERIAL));  // nothing ran
  }
  const Outcome after = f.prepare({"--until", "extract"});
  EXPECT_EQ(after.code, 0) << after.err;
  EXPECT_TRUE(fs::exists(f.root / ".lock"));
}

TEST(PrepareCommand, WholeRoadPreparesSkipsWhatIsUpToDateAndRuns) {
  PrepareFixture f;
  f.install_tools();
  const fs::path exe = f.root / "build" / "osprey-game.exe";

  // A fresh cache: every step runs, in order.
  const Outcome first = f.prepare({});
  ASSERT_EQ(first.code, 0) << first.out << first.err;
  const auto lines = lines_of(first.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(progress_steps(lines), ElementsAre("extract", "ghidra", "map", "recompile", "stage", "build"));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_THAT(lines[i], StartsWith("PROGRESS ")) << lines[i];
  EXPECT_EQ(lines.back(), "prepared: " + platform::path_to_utf8(exe));
  EXPECT_TRUE(fs::is_regular_file(exe));
  // The record's own bindings reach the recompiler's stubs list.
  const std::string config = read_file(f.root / "recomp" / "config.toml");
  for (std::string_view binding : TEST_GAME_BINDINGS) EXPECT_THAT(config, HasSubstr(binding));
  EXPECT_THAT(config, Not(HasSubstr("sceSifGetSreg@")));

  // Again: the first four steps are up to date; staging changes nothing and
  // the build has nothing to do.
  const Outcome second = f.prepare({});
  ASSERT_EQ(second.code, 0) << second.out << second.err;
  const auto again = lines_of(second.out);
  EXPECT_THAT(progress_steps(again), ElementsAre("extract", "ghidra", "map", "recompile", "stage", "build"));
  for (const char* step : {"extract", "ghidra", "map", "recompile"}) {
    EXPECT_THAT(second.err, HasSubstr(std::string(step) + ": skipped, ")) << step;
  }
  EXPECT_THAT(second.err, Not(HasSubstr("stage: skipped")));
  EXPECT_THAT(again, Contains(AllOf(StartsWith("PROGRESS 1/1 stage: "), HasSubstr(" files, 0 changed, 0 removed"))));
  EXPECT_THAT(again, Not(Contains(HasSubstr("configuring"))));
  EXPECT_THAT(again, Not(Contains(AllOf(HasSubstr("build: compiling "), Not(HasSubstr("compiling 0 of"))))));
  EXPECT_THAT(read_file(f.root / "build" / "build.log"), HasSubstr("no work to do"));
  EXPECT_EQ(again.back(), "prepared: " + platform::path_to_utf8(exe));

  // run starts what the build made (on POSIX the real program, which sums
  // the staged runtime's and the three generated functions' values).
  platform::Environment run_env = f.env;
  run_env.set("OSPREY_FRAME_RATE", "60");
  run_env.set("OSPREY_TEST_GAME_EXIT", "5");
  run_env.set("STANDIN_OSPREY_GAME_EXIT", "5");
  const Outcome ran = run_program(OSPREY_PREPARE, {"run", platform::path_to_utf8(f.iso)}, std::move(run_env));
  EXPECT_EQ(ran.code, 5) << ran.err;
  const std::string elf = platform::path_to_utf8(f.root / "disc" / TEST_GAME_SERIAL);
  // The game's standard error line may fall between any two lines of its output.
  for (const std::string& arg : {std::string("--elf"), elf, std::string("--cd-image"), platform::path_to_utf8(f.iso)}) {
    EXPECT_THAT(ran.out, HasSubstr("arg=" + arg + "\n"));
  }
  EXPECT_THAT(ran.out, HasSubstr("game stderr line\n"));
  EXPECT_THAT(ran.out, HasSubstr("OSPREY_FRAME_LIMIT_ADDR=548960\n"));
  EXPECT_THAT(ran.out, HasSubstr("OSPREY_FRAME_LIMIT=1\n"));
  if (osprey::testing::builds_for_real()) {
    EXPECT_THAT(ran.out, HasSubstr("sum=48\n"));
  }
  EXPECT_THAT(read_file(f.dir / "data" / "logs" / "osprey-game.log"), HasSubstr("arg=--elf\n"));
  EXPECT_THAT(ran.err, HasSubstr("run: the game exited (exit code: 5)"));
}

/// The value after `flag` in the "arg=" lines a game prints (its standard
/// error line may fall between them); empty when none.
std::string game_arg(const std::string& out, const std::string& flag) {
  std::vector<std::string> args;
  for (const std::string& line : lines_of(out)) {
    if (line.starts_with("arg=")) args.push_back(line.substr(4));
  }
  const auto it = std::ranges::find(args, flag);
  return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

/// The value of a `key = "..."` line of config.toml, its escapes undone.
std::string toml_value(const std::string& config, const std::string& key) {
  const std::string start = "\n" + key + " = \"";
  const auto at = config.find(start);
  if (at == std::string::npos) return "";
  std::string value;
  for (std::size_t i = at + start.size(); i < config.size() && config[i] != '"'; ++i) {
    if (config[i] == '\\') ++i;  // the paths here hold no other escape
    value += config[i];
  }
  return value;
}

TEST(PrepareCommand, RelativeFoldersAndImageReachTheToolsAndTheGameAsAbsolutePaths) {
  PrepareFixture f;
  f.install_tools();
  f.use_relative_paths();
  const fs::path recomp_args = f.dir / "recomp-args";
  f.env.set(stand_in_knob("ps2_recomp", "ARGS_LOG"), native_text(recomp_args));

  const Outcome prepared = f.prepare({});
  ASSERT_EQ(prepared.code, 0) << prepared.out << prepared.err;
  EXPECT_THAT(lines_of(prepared.out).back(), AllOf(StartsWith("prepared: ws"), EndsWith("osprey-game.exe")));
  // The recompiler, started in its own folder, gets config.toml and every
  // path in it absolute.
  const fs::path recomp = f.root / "recomp";
  EXPECT_THAT(read_file(recomp_args),
              HasSubstr("\narg=" + platform::path_to_utf8(absolute_path(recomp / "config.toml")) + "\n"));
  const std::string config = read_file(recomp / "config.toml");
  for (const char* key : {"input", "ghidra_output", "output"}) {
    const fs::path value = platform::path_from_utf8(toml_value(config, key));
    EXPECT_TRUE(is_absolute_path(value) && fs::exists(value)) << key << " = " << value;
  }

  // The game runs in its build folder; each path it gets is absolute.
  const Outcome ran = f.run(f.command("run", {}));
  EXPECT_EQ(ran.code, 0) << ran.err;
  const std::pair<const char*, fs::path> expected[] = {
      {"--elf", f.root / "disc" / TEST_GAME_SERIAL},
      {"--cd-image", f.iso},
      {"--mc-root", f.dir / "ws" / "data" / "memcards" / TEST_GAME_SERIAL},
  };
  for (const auto& [flag, path] : expected) {
    const fs::path given = platform::path_from_utf8(game_arg(ran.out, flag));
    EXPECT_TRUE(is_absolute_path(given)) << flag << " " << given;
    EXPECT_EQ(given.lexically_normal(), path.lexically_normal()) << flag;
    EXPECT_TRUE(fs::exists(given)) << flag << " " << given;
  }
}

TEST(PrepareCommand, KilledWhileExtractingItFinishesAsAnUninterruptedRunOnTheNextRun) {
  PrepareFixture f(osprey::testing::minimal_ps2_elf(), 192 * MIB);
  const fs::path movie = f.root / "disc" / MOVIE;
  const fs::path part = fs::path(movie) += ".part";

  CapturingChild running = f.start_prepare({"--until", "extract"});
  ASSERT_TRUE(eventually([&] { return size_or_zero(part) >= MIB; }));
  ASSERT_TRUE(running.kill());
  auto killed = running.finish();
  ASSERT_TRUE(killed);
  EXPECT_NE(killed->code, 0);
  // It was cut in the middle of the large file.
  ASSERT_TRUE(fs::exists(part));
  EXPECT_FALSE(fs::exists(movie));
  EXPECT_FALSE(fs::exists(f.root / "disc" / pipeline::STAMP_FILE));

  const Outcome again = f.prepare({"--until", "extract"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(lines_of(again.out).back(), "prepared: " + platform::path_to_utf8(f.root));
  EXPECT_THAT(again.err, Not(HasSubstr("extract: skipped")));
  const auto resumed = tree_digests(f.root / "disc");

  const Outcome uninterrupted = f.use_cache(f.dir / "reference").prepare({"--until", "extract"});
  ASSERT_EQ(uninterrupted.code, 0) << uninterrupted.err;
  EXPECT_EQ(resumed, tree_digests(f.root / "disc"));  // and so no ".part" file is left
  EXPECT_EQ(size_or_zero(movie), 192 * MIB);
}

TEST(PrepareCommand, KilledWhileStagingItFinishesAsAnUninterruptedRunOnTheNextRun) {
  PrepareFixture f;
  f.install_tools();
  // Files in the checkout that keep staging busy for a while; the build
  // compiles none of them. A hundred to a folder: wine looks a new name up
  // by reading the whole folder.
  constexpr int ASSETS = 1500;
  const fs::path assets = f.dir / "resources" / "third_party" / "PS2Recomp" / "ps2xRuntime" / "assets";
  for (int i = 0; i < ASSETS; ++i) {
    osprey::testing::write_file(assets / std::to_string(i / 100) / (std::to_string(i) + ".txt"),
                                std::string(512, static_cast<char>('a' + i % 26)));
  }
  const fs::path staged_assets = f.root / "stage" / "ps2xRuntime" / "assets";
  const auto staged_count = [&] {
    std::error_code ec;
    int count = 0;
    for (fs::recursive_directory_iterator it(staged_assets, ec), end; !ec && it != end; it.increment(ec)) {
      count += it->is_regular_file() ? 1 : 0;
    }
    return count;
  };

  CapturingChild running = f.start_prepare({});
  const bool recompiled = running.wait_for_output("PROGRESS 1/1 recompile: ");
  const bool staging = recompiled && eventually([&] { return fs::exists(staged_assets); });
  ASSERT_TRUE(running.kill());
  auto killed = running.finish();
  ASSERT_TRUE(killed);
  ASSERT_TRUE(staging) << killed->out << killed->err;
  EXPECT_NE(killed->code, 0) << killed->out;
  EXPECT_THAT(killed->out, Not(HasSubstr("prepared: ")));
  EXPECT_LT(staged_count(), ASSETS);  // it was cut in the middle of staging

  const Outcome again = f.prepare({});
  ASSERT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_THAT(again.err, HasSubstr("recompile: skipped, "));
  EXPECT_EQ(lines_of(again.out).back(), "prepared: " + platform::path_to_utf8(f.root / "build" / "osprey-game.exe"));
  EXPECT_EQ(staged_count(), ASSETS);
  const auto resumed = tree_digests(f.root / "stage");

  const Outcome uninterrupted = f.use_cache(f.dir / "reference").prepare({});
  ASSERT_EQ(uninterrupted.code, 0) << uninterrupted.out << uninterrupted.err;
  EXPECT_EQ(resumed, tree_digests(f.root / "stage"));
}

TEST(PrepareCommand, ASecondPrepareIsRefusedWhileTheFirstRunsAndTheFirstIsNotDisturbed) {
  PrepareFixture f;
  f.install_tools();
  // The first prepare waits inside its Ghidra step, holding the lock, until
  // the gate is opened.
  const fs::path started = f.dir / "ghidra-started";
  const fs::path gate = f.dir / "ghidra-gate";
  f.env.set(stand_in_knob("analyzeheadless", "ARGS_LOG"), native_text(started));
  f.env.set(stand_in_knob("analyzeheadless", "WAIT_FOR"), native_text(gate));

  CapturingChild first = f.start_prepare({"--until", "map"});
  ASSERT_TRUE(eventually([&] { return read_file(started).ends_with("end\n"); }));

  const Outcome second = f.prepare({});
  EXPECT_EQ(second.code, 1);
  EXPECT_THAT(second.err, HasSubstr("Error: " + std::string(pipeline::LOCK_HELD_MESSAGE)));
  EXPECT_EQ(second.out, "");

  osprey::testing::write_file(gate, "");
  auto finished = first.finish();
  ASSERT_TRUE(finished);
  ASSERT_EQ(finished->code, 0) << finished->err;
  EXPECT_EQ(lines_of(finished->out).back(), "prepared: " + platform::path_to_utf8(f.root));
  EXPECT_THAT(progress_steps(lines_of(finished->out)), ElementsAre("extract", "ghidra", "map"));
  EXPECT_TRUE(fs::is_regular_file(f.root / "disc" / TEST_GAME_SERIAL));
  // The refused prepare ran nothing: the Ghidra stand-in started once.
  EXPECT_EQ(read_file(started).find("end\n"), read_file(started).rfind("end\n"));
}

}  // namespace
}  // namespace osprey::cli
