/*
 * Runs apply_source_patches on small tables and checks the shape of the two real ones. Patching
 * selects the entries whose path equals the key and applies them one after another, so a later
 * entry sees the text that earlier ones inserted. Each anchor must occur exactly once at its turn;
 * otherwise the call returns an error and no text. The last tests check file lookup and the
 * environment table against the limits of the patch table.
 */
#include "osprey/pipeline/source_patch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace osprey::pipeline {
namespace {

constexpr std::string_view MAIN = "ps2xRuntime/src/lib/main.cpp";
constexpr std::string_view OTHER = "ps2xIOP/src/other.cpp";

// A small table in the shape of the real one: entries of two files
// interleave, and the third entry anchors on the line that the first inserted.
constexpr std::array<SourcePatch, 4> TABLE{{
    {MAIN, "int a = 1;\n", "int a = 1;\nint b = 2; // osprey\n"},
    {OTHER, "void f();\n", "void f();\nvoid g();\n"},
    {MAIN, "int b = 2; // osprey\n", "int b = 2; // osprey\nint c = 3;\n"},
    {MAIN, "return 0;", "return a + b + c;"},
}};

// The entry for the other file stands between those of this one, and its anchor is absent from
// this text. Success therefore also shows that entries of other keys are skipped, not tried and
// failed.
TEST(ApplySourcePatches, AppliesTheEntriesOfTheKeyInTableOrder) {
  const auto patched = apply_source_patches(TABLE, MAIN, "int a = 1;\nint main() { return 0; }\n");
  ASSERT_TRUE(patched) << patched.error().message();
  EXPECT_EQ(*patched, "int a = 1;\nint b = 2; // osprey\nint c = 3;\nint main() { return a + b + c; }\n");

  const auto other = apply_source_patches(TABLE, OTHER, "void f();\n");
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "void f();\nvoid g();\n") << "only the entries of the key apply";
}

TEST(ApplySourcePatches, AnAnchorOnInsertedTextNeedsTheEarlierEntryFirst) {
  // The same entries with the one that anchors on inserted text placed first.
  const std::array<SourcePatch, 2> reversed{TABLE[2], TABLE[0]};
  const auto patched = apply_source_patches(reversed, MAIN, "int a = 1;\nint main() { return 0; }\n");
  ASSERT_FALSE(patched);
  EXPECT_EQ(patched.error().message(),
            "osprey's patch for ps2xRuntime/src/lib/main.cpp matches 0 times (expected once); PS2Recomp changed: "
            "int b = 2; // osprey");
}

TEST(ApplySourcePatches, TheMismatchMessageNamesTheCountAndTheAnchorsFirstLine) {
  struct Case {
    // The count is text because it goes straight into the expected message.
    std::string_view name, find, text;
    std::string_view count, first_line;
  };
  // The message shows the anchor up to its first LF, less one CR directly before it: "if
  // (a)\r\r\n" is cut to "if (a)\r\r" and then to "if (a)\r". Without an LF nothing is cut.
  const Case cases[] = {
      {"missing", "alpha\nbeta\n", "gamma\n", "0", "alpha"},
      {"twice", "x = 1;\n", "x = 1;\ny = 2;\nx = 1;\n", "2", "x = 1;"},
      {"CR before the first LF is dropped", "if (a)\r\n{\n", "nothing\n", "0", "if (a)"},
      {"only one CR is dropped", "if (a)\r\r\n", "nothing\n", "0", "if (a)\r"},
      {"no LF: the whole anchor", "kBase = 0x01F00000;", "kBase = 0x01F00000; kBase = 0x01F00000;", "2",
       "kBase = 0x01F00000;"},
      {"CR without LF stays", "a\rb", "", "0", "a\rb"},
  };
  for (const Case& c : cases) {
    // A table of one entry, so the message can only come from this anchor; the replacement text is
    // never used because every case fails to match.
    const std::array<SourcePatch, 1> table{{{OTHER, c.find, "replacement"}}};
    const auto patched = apply_source_patches(table, OTHER, c.text);
    ASSERT_FALSE(patched) << c.name;
    EXPECT_EQ(patched.error().message(),
              fmt::format("osprey's patch for ps2xIOP/src/other.cpp matches {} times (expected once); PS2Recomp "
                          "changed: {}",
                          c.count, c.first_line))
        << c.name;
  }
}

TEST(ApplySourcePatches, AFileFailsWholeWhenALaterEntryMisses) {
  // The first two entries of the file match, the last does not: no text at all comes back.
  const auto patched = apply_source_patches(TABLE, MAIN, "int a = 1;\nint main() { return 1; }\n");
  ASSERT_FALSE(patched);
  EXPECT_EQ(patched.error().message(),
            "osprey's patch for ps2xRuntime/src/lib/main.cpp matches 0 times (expected once); PS2Recomp changed: "
            "return 0;");
}

// A key without entries is no error: the text comes back as it was. The keys differ from the real
// one by separators, case, a trailing space, a missing tree name, or by being empty.
TEST(ApplySourcePatches, KeysCompareByteForByte) {
  const std::string text = "int a = 1;\n";
  for (const std::string_view key : {"ps2xRuntime\\src\\lib\\main.cpp", "PS2XRUNTIME/src/lib/main.cpp",
                                     "ps2xRuntime/src/lib/main.cpp ", "src/lib/main.cpp", ""}) {
    const auto patched = apply_source_patches(TABLE, key, text);
    ASSERT_TRUE(patched) << key;
    EXPECT_EQ(*patched, text) << "no entry names " << key;
  }
}

TEST(ApplySourcePatches, ReplacementTextIsNotSearchedAgainByTheSameEntry) {
  // The replacement repeats its anchor: the entry applies once, and a
  // second entry with the same anchor then finds it exactly once again.
  const std::array<SourcePatch, 2> table{{{OTHER, "x;\n", "x;\nx;\n"}, {OTHER, "y\n", "z\n"}}};
  // The anchor "x;\n" occurs once before the replacement and twice after it, so success shows that
  // matches are counted before the text changes.
  const auto patched = apply_source_patches(table, OTHER, "x;\ny\n");
  ASSERT_TRUE(patched);
  EXPECT_EQ(*patched, "x;\nx;\nz\n");
}

TEST(CountOccurrences, CountsNonOverlappingMatchesFromTheStart) {
  struct Case {
    std::string_view haystack, needle;
    std::size_t count;
  };
  // In "aaa" the match at 0 moves the search to 2, where one letter is left, so the count is 1;
  // "aaaa" matches at 0 and 2. An empty needle gives 0.
  const Case cases[] = {
      {"aaa", "aa", 1}, {"aaaa", "aa", 2}, {"abcabc", "abc", 2}, {"abc", "abcd", 0},
      {"abc", "", 0},   {"", "a", 0},      {"a\nb\na\n", "a\n", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_occurrences(c.haystack, c.needle), c.count) << c.haystack << " / " << c.needle;
  }
}

TEST(SourcePatchTable, HasSourcePatchesNamesOnlyTableFiles) {
  // Passes the table's own paths back in, so the lookup must agree with the table for every entry.
  for (const SourcePatch& patch : SOURCE_PATCHES) EXPECT_TRUE(has_source_patches(patch.path)) << patch.path;
  EXPECT_FALSE(has_source_patches("ps2xRuntime/CMakeLists.txt"));
  EXPECT_FALSE(has_source_patches(""));
}

TEST(RuntimeEnvironment, NamesAreUniqueAndEntriesLieInTheTable) {
  std::set<std::string_view> names;
  // A new variable raises this count, and one placed first or last in the table also changes the
  // names expected at the end.
  ASSERT_EQ(RUNTIME_ENVIRONMENT.size(), 28u);
  for (const RuntimeVariable& variable : RUNTIME_ENVIRONMENT) {
    EXPECT_TRUE(variable.name.starts_with("OSPREY_")) << variable.name;
    EXPECT_TRUE(names.insert(variable.name).second) << "twice: " << variable.name;
    EXPECT_FALSE(variable.entries.empty()) << variable.name;
    for (const int entry : variable.entries) {
      EXPECT_GE(entry, 0) << variable.name;
      // The bound is the size of the patch table and has to grow with it.
      EXPECT_LT(entry, 108) << variable.name;
    }
  }
  EXPECT_EQ(RUNTIME_ENVIRONMENT.front().name, "OSPREY_FULLSCREEN");
  EXPECT_EQ(RUNTIME_ENVIRONMENT.back().name, "OSPREY_TRACE_RPC");
}

}  // namespace
}  // namespace osprey::pipeline
