// osprey doctor finds the recompiler that scripts/build-ps2recomp.sh leaves
// (native build, where the tests build the real recompiler).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "osprey/testing/capture.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey_process.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using cli::testing::clean_env;
using cli::testing::native_text;
using cli::testing::osprey_exe;
using cli::testing::Outcome;
using cli::testing::run_program;
using osprey::testing::TempDir;

// The script users run leaves the recompiler where the check looks first.
// It reuses the test build's configured folder, so only the copy is new.
TEST(DoctorCommand, TheRecompilerThatTheBuildScriptLeavesPassesTheCheck) {
  const TempDir dir;
  platform::Environment env = clean_env();
  env.set("OSPREY_LOG", "warn");
  env.set("OSPREY_CACHE_DIR", native_text(dir / "cache"));
  env.set("OSPREY_DATA_DIR", native_text(dir / "data"));
  env.set("OSPREY_RESOURCES", native_text(dir / "resources"));
  const fs::path work = OSPREY_REAL_PS2RECOMP_WORK;
  platform::Command script;
  script.program = OSPREY_BUILD_PS2RECOMP_SCRIPT;
  script.args = {"--source", OSPREY_PS2RECOMP_TEST_SOURCES, "--deps", (work / "deps").string(), "--build",
                 (work / "build").string(), "--root", (dir / "resources").string(), "--jobs", "2"};
  const auto built = osprey::testing::run_captured(script);
  ASSERT_TRUE(built);
  ASSERT_EQ(built->code, 0) << built->out << built->err;
  const fs::path exe = dir / "resources" / "tools" / "ps2_recomp.exe";
  EXPECT_THAT(built->out, ::testing::EndsWith("ps2_recomp: " + exe.string() + "\n"));

  const Outcome out = run_program(osprey_exe(), {"doctor", "--json"}, env);
  const auto checks = nlohmann::json::parse(out.out);
  EXPECT_EQ(checks[2]["id"], "ps2recomp");
  EXPECT_EQ(checks[2]["state"], "ok");
  EXPECT_EQ(checks[2]["detail"], native_text(exe));
}

}  // namespace
}  // namespace osprey::cli
