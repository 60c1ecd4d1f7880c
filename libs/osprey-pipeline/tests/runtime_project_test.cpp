// The runtime host's CMake project, configured and built by the real CMake
// and Ninja over a staged tree of stand-ins for PS2Recomp's two projects,
// with the host's compiler and with mingw-w64 for Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "osprey/testing/capture.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The smallest stage: the IOP library the runtime links and the runner.
void write_stage(const TempDir& dir) {
  dir.write("stage/ps2xIOP/CMakeLists.txt", "add_library(ps2_iop INTERFACE)\n");
  dir.write("stage/ps2xRuntime/CMakeLists.txt",
            "add_executable(ps2EntryRunner src/runner/main.cpp)\n"
            "target_link_libraries(ps2EntryRunner PRIVATE ps2_iop)\n");
  // The staged main includes the header that stays in the host's folder.
  dir.write("stage/ps2xRuntime/src/runner/main.cpp",
            "#include \"osprey_game_interface.h\"\n"
            "int main() { return osprey::game_options::ELF.empty() ? 1 : 0; }\n");
}

testing::Captured cmake(std::vector<std::string> args) {
  auto captured = testing::run_captured({.program = OSPREY_CMAKE, .args = std::move(args)});
  EXPECT_TRUE(captured);
  return captured ? *captured : testing::Captured{};
}

TEST(RuntimeProject, BuildsOspreyGameIntoTheBuildFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> toolchain;
    bool mingw;  ///< MinGW's settings: the code-page manifest linked in, ffmpeg left out
  };
  std::vector<Case> cases = {{"host compiler", {}, false}};
#ifdef OSPREY_MINGW_TOOLCHAIN
  cases.push_back({"mingw-w64", {"-DCMAKE_TOOLCHAIN_FILE=" OSPREY_MINGW_TOOLCHAIN}, true});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_stage(dir);
    const fs::path build = dir / "build";
    std::vector<std::string> args = {"-S", OSPREY_RUNTIME_HOST, "-B", build.string(), "-G", "Ninja",
                                     "-DCMAKE_BUILD_TYPE=OspreyRelease", "-DOSPREY_STAGE=" + (dir / "stage").string()};
    args.insert(args.end(), c.toolchain.begin(), c.toolchain.end());
    const auto configure = cmake(std::move(args));
    ASSERT_EQ(configure.code, 0) << configure.out << configure.err;
    const auto built = cmake({"--build", build.string()});
    ASSERT_EQ(built.code, 0) << built.out << built.err;
    const std::string exe = testing::read_file(build / "osprey-game.exe");
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.find("activeCodePage") != std::string::npos, c.mingw);
    const std::string cache = testing::read_file(build / "CMakeCache.txt");
    EXPECT_EQ(cache.find("PS2X_ENABLE_FFMPEG:BOOL=OFF") != std::string::npos, c.mingw);
    // The release flags, and the SSE4.1 target the runtime's intrinsics need.
    const std::string ninja = testing::read_file(build / "build.ninja");
    EXPECT_NE(ninja.find("-O3 -DNDEBUG"), std::string::npos);
    EXPECT_NE(ninja.find("-msse4.1"), std::string::npos);
  }
}

TEST(RuntimeProject, RefusesAMissingStage) {
  TempDir dir;
  const auto configure = cmake({"-S", OSPREY_RUNTIME_HOST, "-B", (dir / "build").string(), "-G", "Ninja",
                                "-DOSPREY_STAGE=" + (dir / "nothing").string()});
  EXPECT_NE(configure.code, 0);
  EXPECT_NE(configure.err.find("OSPREY_STAGE must name a staged tree with ps2xRuntime and ps2xIOP"),
            std::string::npos)
      << configure.err;
}

}  // namespace
}  // namespace osprey::pipeline
