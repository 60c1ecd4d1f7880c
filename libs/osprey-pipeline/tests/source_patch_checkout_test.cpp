// The patch table on the PS2Recomp copy that the build names: every target
// file either patches, or fails with the exact message naming the anchor
// that differs, or is absent from that copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "osprey/pipeline/source_patch.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;

std::string read_lf(const fs::path& path) {
  std::string text = testing::read_file(path);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

constexpr std::string_view ABSENT = "absent";
constexpr std::string_view APPLIES = "applies";

[[maybe_unused]] std::string mismatch(std::string_view path, int count, std::string_view first_line) {
  return fmt::format("osprey's patch for {} matches {} times (expected once); PS2Recomp changed: {}", path, count,
                     first_line);
}

// What each target file does on the copy: APPLIES, ABSENT or the message.
const std::map<std::string, std::string>& expected_outcomes() {
  static const std::map<std::string, std::string> outcomes = {
      {"ps2xRuntime/src/lib/ps2_runtime.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/Helpers/State.h", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/System.cpp", std::string(APPLIES)},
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
      // Exactly once: each entry's replacement now stands where its anchor stood.
      for (const SourcePatch& entry : SOURCE_PATCHES) {
        if (entry.path == key) {
          EXPECT_NE(patched->find(entry.replace), std::string::npos) << entry.replace;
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
