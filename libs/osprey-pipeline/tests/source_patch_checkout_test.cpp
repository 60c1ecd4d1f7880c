// The patch table on the PS2Recomp copy that the build names: every target
// file either patches, or fails with the exact message naming the anchor
// that differs, or is absent from that copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "osprey/pipeline/source_patch.hpp"
#include "osprey/pipeline/staging.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;

std::string read_lf(const fs::path& path) { return crlf_to_lf(testing::read_file(path)); }

constexpr std::string_view ABSENT = "absent";
constexpr std::string_view APPLIES = "applies";

std::string mismatch(std::string_view path, int count, std::string_view first_line) {
  return fmt::format("osprey's patch for {} matches {} times (expected once); PS2Recomp changed: {}", path, count,
                     first_line);
}

// What each target file does on the copy: APPLIES, ABSENT or the message.
const std::map<std::string, std::string>& expected_outcomes() {
  static const std::map<std::string, std::string> outcomes = {
      {"ps2xRuntime/src/lib/ps2_runtime.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/Helpers/State.h", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/System.cpp", std::string(APPLIES)},
      {"ps2xIOP/src/emulator/imports/iop_cdvd.cpp", std::string(ABSENT)},
      {"ps2xRuntime/src/lib/Kernel/Stubs/Helpers/Support.h", std::string(APPLIES)},
      {"ps2xIOP/src/emulator/core/iop_kernel.cpp", std::string(ABSENT)},
      {"ps2xIOP/src/emulator/services/iop_rpc.cpp", std::string(ABSENT)},
      {"ps2xIOP/src/emulator/iop_emulator.cpp", std::string(ABSENT)},
      // The copy's IopSubsystem has no loadModuleBuffer (entry 66).
      {"ps2xIOP/src/iop_subsystem.cpp",
       mismatch("ps2xIOP/src/iop_subsystem.cpp", 0,
                "    ModuleLoadResult IopSubsystem::loadModuleBuffer(uint32_t guestAddress, const void *arguments, "
                "uint32_t argumentSize)")},
      // The copy's fioOpen opens host files itself; there is no VFS (entry 76).
      {"ps2xRuntime/src/lib/Kernel/Syscalls/FileIO.cpp",
       mismatch("ps2xRuntime/src/lib/Kernel/Syscalls/FileIO.cpp", 0,
                "        const int32_t descriptor = runtime->vfs().open(ps2Path, static_cast<uint32_t>(flags), "
                "currentVfsMounts(), runtime->romDevice());")},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/RPC.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/ps2_ipu.cpp", std::string(ABSENT)},
      {"ps2xRuntime/include/runtime/ps2_ipu.h", std::string(ABSENT)},
      // The copy's memory has no IPU: no toIPU channel loop (entry 31).
      {"ps2xRuntime/src/lib/ps2_memory.cpp",
       mismatch("ps2xRuntime/src/lib/ps2_memory.cpp", 0, "        uint32_t &chcr = m_ioRegisters[kToIpu];")},
      {"ps2xRuntime/include/runtime/ps2_memory.h", std::string(APPLIES)},
      // The copy's dispatch loop tests only for pending invocations (entry 80).
      {"ps2xRuntime/src/lib/Kernel/EeScheduler.cpp",
       mismatch("ps2xRuntime/src/lib/Kernel/EeScheduler.cpp", 0,
                "        if (!m_pendingInvocations.empty() && running->invocations.empty())")},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/Deci2.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/ps2_debug_panel.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/ps2_iop_host.cpp", std::string(APPLIES)},
      {"ps2xIOP/src/modules/mcserv.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/ps2_pad.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/Kernel/Stubs/MemoryCard.cpp", std::string(APPLIES)},
      // The copy's bilinear filter has no preprocessor branches (entry 95).
      {"ps2xRuntime/src/lib/gs/gs_cpu_backend.cpp",
       mismatch("ps2xRuntime/src/lib/gs/gs_cpu_backend.cpp", 0, "#else")},
      // The copy's interpreter does not include <algorithm> (entry 79).
      {"ps2xRuntime/src/lib/ps2_vif1_interpreter.cpp",
       mismatch("ps2xRuntime/src/lib/ps2_vif1_interpreter.cpp", 0, "#include <algorithm>")},
  };
  return outcomes;
}

TEST(PatchTableOnTheCheckout, EveryTargetFileAppliesOrNamesTheAnchorThatDiffers) {
  const fs::path checkout = OSPREY_PS2RECOMP_CHECKOUT;
  std::set<std::string> seen;
  for (const SourcePatch& patch : SOURCE_PATCHES) {
    const std::string key(patch.path);
    if (!seen.insert(key).second) continue;
    const auto found = expected_outcomes().find(key);
    ASSERT_NE(found, expected_outcomes().end()) << "no expectation for " << key;
    const fs::path file = checkout / fs::path(key);
    if (!fs::exists(file)) {
      EXPECT_EQ(found->second, ABSENT) << key;
      continue;
    }
    const std::string text = read_lf(file);
    const auto patched = apply_source_patches(key, text);
    if (found->second == APPLIES) {
      ASSERT_TRUE(patched) << patched.error().message();
      // Every line that an entry put in is there (later entries of the
      // file may insert lines between them, so lines are looked up alone).
      for (const SourcePatch& entry : SOURCE_PATCHES) {
        if (entry.path != key) continue;
        const auto lines = testing::lines_of(std::string(entry.replace));
        for (std::size_t i = 0; i < lines.size(); ++i) {
          const bool ends_line = i + 1 < lines.size() || entry.replace.ends_with('\n');
          EXPECT_NE(patched->find(ends_line ? lines[i] + "\n" : lines[i]), std::string::npos) << key << ": " << lines[i];
        }
      }
    } else {
      ASSERT_FALSE(patched) << key << " now applies";
      EXPECT_EQ(patched.error().message(), found->second);
    }
  }
  EXPECT_EQ(seen.size(), expected_outcomes().size());
}

}  // namespace
}  // namespace osprey::pipeline
