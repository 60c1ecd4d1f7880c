// The patch table's own rules: its size and index, the form of its paths
// and anchors, the order of identifiers that entries share, what the added
// code prints, and the environment that it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "osprey/pipeline/source_patch.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "source_patches/index.hpp"

namespace osprey::pipeline {
namespace {

// The index: every target file with its entries in table order.
const std::vector<std::pair<std::string, std::vector<int>>>& index_table() {
  // The lists together hold each number from 0 to 107 exactly once; the first test below checks
  // that. A new entry needs its number here, in table order, and the counts of 108 in the tests
  // raised with it.
  static const std::vector<std::pair<std::string, std::vector<int>>> table = {
      {"ps2xRuntime/src/lib/ps2_runtime.cpp", {0, 1, 2, 40, 75, 93, 98, 99, 100, 101, 102}},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/Helpers/State.h", {3, 4, 5, 6}},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/System.cpp", {7, 8, 9, 10}},
      {"ps2xIOP/src/emulator/imports/iop_cdvd.cpp", {11, 12, 13, 20}},
      {"ps2xRuntime/src/lib/Kernel/Stubs/Helpers/Support.h", {14, 15, 16}},
      {"ps2xIOP/src/emulator/core/iop_kernel.cpp", {17, 18, 19, 89}},
      {"ps2xIOP/src/emulator/services/iop_rpc.cpp", {21, 22, 23, 85, 86, 90}},
      {"ps2xIOP/src/emulator/iop_emulator.cpp", {24, 25, 26}},
      {"ps2xRuntime/src/lib/ps2_ipu.cpp", {27, 28, 29, 33, 51, 52, 55}},
      {"ps2xRuntime/src/lib/ps2_memory.cpp", {30, 31, 32, 36, 53, 54, 56, 57, 58, 77, 82}},
      {"ps2xRuntime/src/lib/Kernel/EeScheduler.cpp", {34, 35, 37, 38, 39, 41, 61, 62, 63, 80, 81, 94}},
      {"ps2xRuntime/src/lib/gs/gs_cpu_backend.cpp", {42, 43, 44, 95, 96, 97}},
      {"ps2xRuntime/include/runtime/ps2_ipu.h", {45, 46}},
      {"ps2xRuntime/include/runtime/ps2_memory.h", {47, 48}},
      {"ps2xRuntime/src/lib/ps2_debug_panel.cpp", {49, 50}},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/Deci2.cpp", {59, 60}},
      {"ps2xRuntime/src/lib/ps2_iop_host.cpp", {64, 65, 72}},
      {"ps2xIOP/src/iop_subsystem.cpp", {66, 67}},
      {"ps2xIOP/src/modules/mcserv.cpp", {68, 69, 70, 71}},
      {"ps2xRuntime/src/lib/ps2_pad.cpp", {73, 74}},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/FileIO.cpp", {76}},
      {"ps2xRuntime/src/lib/ps2_vif1_interpreter.cpp", {78, 79}},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/RPC.cpp", {83, 84, 87, 88, 91, 92}},
      {"ps2xRuntime/src/lib/Kernel/Stubs/MemoryCard.cpp", {103, 104, 105, 106, 107}},
  };
  return table;
}

// Does no range check of its own, so callers pass 0 to 107. A negative number would turn into a
// huge index through the cast.
const SourcePatch& entry(int number) { return SOURCE_PATCHES[static_cast<std::size_t>(number)]; }

// Compares the table with the index in both directions: by position, by path and by the number of
// distinct files. The size check comes first and is fatal because the loop at the end indexes up
// to 107.
TEST(SourcePatchTable, HoldsTheEntriesOfTheIndexInTableOrder) {
  ASSERT_EQ(SOURCE_PATCHES.size(), 108u);
  // Each numbered entry must carry its own position as its number, so a skipped, repeated or
  // swapped entry shows at the first place where the two differ.
  for (std::size_t i = 0; i < source_patches::NUMBERED.size(); ++i) {
    EXPECT_EQ(source_patches::NUMBERED[i].number, static_cast<int>(i)) << "the table has a gap before " << i;
  }
  // Turns the index round, from file to numbers into number to file. emplace reports false for a
  // number that is already there, so an entry listed under two files, or twice under one, fails
  // here with its number.
  std::map<int, std::string> path_of;
  for (const auto& [path, entries] : index_table()) {
    for (const int number : entries) EXPECT_TRUE(path_of.emplace(number, path).second) << number;
  }
  ASSERT_EQ(path_of.size(), 108u);
  std::set<std::string_view> paths;
  for (int i = 0; i < 108; ++i) {
    // For a number that the index lacks, path_of[i] inserts an empty path, which then differs from
    // the entry's real one. A listed number beyond 107 therefore cannot hide a gap lower down.
    EXPECT_EQ(entry(i).path, path_of[i]) << "entry " << i;
    paths.insert(entry(i).path);
  }
  // Equals the number of rows in index_table(), so a file split over two rows fails here although
  // each of its entries would match.
  EXPECT_EQ(paths.size(), 24u);
}

TEST(SourcePatchTable, PathsAndAnchorsHaveTheirForm) {
  for (std::size_t i = 0; i < SOURCE_PATCHES.size(); ++i) {
    const SourcePatch& patch = SOURCE_PATCHES[i];
    // Keys are compared byte for byte when patches are looked up. A backslash or a doubled slash
    // would give an entry that matches no staged file and is passed over silently.
    EXPECT_TRUE(patch.path.starts_with("ps2xRuntime/") || patch.path.starts_with("ps2xIOP/")) << patch.path;
    EXPECT_EQ(patch.path.find('\\'), std::string_view::npos) << patch.path;
    EXPECT_EQ(patch.path.find("//"), std::string_view::npos) << patch.path;
    // An empty anchor counts as 0 occurrences, so such an entry could never meet the rule of
    // exactly one match.
    EXPECT_FALSE(patch.find.empty()) << "entry " << i;
    EXPECT_EQ(patch.find.find('\r'), std::string_view::npos) << "entry " << i << ": anchors use LF line ends";
    EXPECT_EQ(patch.replace.find('\r'), std::string_view::npos) << "entry " << i;
    EXPECT_NE(patch.find, patch.replace) << "entry " << i << " changes nothing";
  }
}

// Entries that define an identifier and the entries of the same file that use it.
struct SharedIdentifier {
  // The name alone does not identify a row: g_ospreyIpuError is defined by entry 55 in one file
  // and by entry 56 in another. The path of the defining entry decides which file a row belongs
  // to.
  std::string_view name;
  int defined_by;
  // Empty where only the place of the definition is checked, as for entries 56 and 72.
  std::vector<int> used_by;
};

const std::vector<SharedIdentifier>& shared_identifiers() {
  // A row is checked only if the file of its defining entry also has a row in file_order();
  // otherwise the test skips it without a word.
  static const std::vector<SharedIdentifier> shared = {
      {"g_ospreyMainStackBase", 7, {8, 9, 10}},
      {"ospreyLastReadBytes", 11, {12, 13, 20}},
      {"ospreyRealLbn", 15, {16}},
      {"g_ospreyLastLoadedLibrary", 24, {25}},
      {"g_ospreyLastLoadedLibrary", 67, {66}},
      {"g_ospreyIpuError", 55, {52}},
      {"g_ospreyIpuError", 56, {}},
      {"ospreyBp0", 51, {52}},
      {"OspreyByteFifo", 45, {46}},
      {"OspreyIoRegisterMap", 47, {48}},
      {"ospreyCopySourceRaw", 42, {44}},
      {"g_ospreyFlips", 98, {40, 102}},
      {"ospreyVideo", 98, {99, 100, 101, 102}},
      {"g_ospreyEeRpcBind", 85, {86}},
      {"g_ospreyEeRpcCall", 85, {86}},
      {"g_ospreyEeRpcBind", 83, {84}},
      {"g_ospreyEeRpcCall", 83, {84}},
      {"g_ospreyEeServers", 83, {84}},
      {"g_ospreyEeServerMutex", 83, {84}},
      {"OspreyEeServer", 83, {84}},
      {"g_ospreyCbStart", 88, {87, 92}},
      {"g_ospreyCbDone", 88, {87, 91}},
      {"g_ospreyMcGetDirTable", 71, {70}},
      {"g_ospreyMcGetDirTable", 72, {}},
      {"g_ospreyMcReported", 104, {103}},
      {"ospreyCreationTime", 106, {107}},
  };
  return shared;
}

// A stand-in for each target file: its entries' anchors in the order they
// stand in the file, with a marker line between them. Anchors that an entry
// takes from text that an earlier one inserts are left out.
const std::map<std::string, std::vector<int>>& file_order() {
  // The order is that of the text, not of the table: 67 stands before 66 because its definition
  // must end up higher in the file. Listing an anchor that another entry also inserts or contains
  // would make it occur twice, and the patch would fail its match-once rule.
  static const std::map<std::string, std::vector<int>> order = {
      // Entry 75's anchor holds entry 40's and the start of the line after it.
      {"ps2xRuntime/src/lib/ps2_runtime.cpp", {98, 0, 75, 1, 2, 99, 100, 101, 102}},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/System.cpp", {7, 8, 9, 10}},
      {"ps2xIOP/src/emulator/imports/iop_cdvd.cpp", {11, 12, 13}},
      {"ps2xRuntime/src/lib/Kernel/Stubs/Helpers/Support.h", {14, 15, 16}},
      {"ps2xIOP/src/emulator/iop_emulator.cpp", {24, 25, 26}},
      {"ps2xIOP/src/iop_subsystem.cpp", {67, 66}},
      {"ps2xRuntime/src/lib/ps2_ipu.cpp", {27, 33, 55, 51, 28, 29, 52}},
      {"ps2xRuntime/src/lib/ps2_memory.cpp", {30, 57, 77, 54, 82, 31, 32, 36, 53, 56, 58}},
      {"ps2xRuntime/src/lib/gs/gs_cpu_backend.cpp", {43, 97, 95, 96, 42, 44}},
      {"ps2xRuntime/include/runtime/ps2_ipu.h", {45, 46}},
      {"ps2xRuntime/include/runtime/ps2_memory.h", {47, 48}},
      {"ps2xIOP/src/emulator/services/iop_rpc.cpp", {21, 85, 22, 23, 86, 90}},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/RPC.cpp", {83, 87, 91, 92, 84}},
      {"ps2xIOP/src/modules/mcserv.cpp", {71, 68, 69, 70}},
      {"ps2xRuntime/src/lib/ps2_iop_host.cpp", {65, 72, 64}},
      {"ps2xRuntime/src/lib/Kernel/Stubs/MemoryCard.cpp", {105, 104, 106, 107, 103}},
  };
  return order;
}

TEST(SourcePatchTable, SharedIdentifiersAreDefinedBeforeTheirUse) {
  for (const auto& [path, order] : file_order()) {
    std::string text;
    // The line break ends an anchor that has none of its own, and the marker keeps two neighbours
    // from joining into text that a third anchor could match.
    for (const int number : order) text += std::string(entry(number).find) + "\n// marker\n";
    const auto patched = apply_source_patches(path, text);
    ASSERT_TRUE(patched) << path << ": " << patched.error().message();
    for (const SharedIdentifier& shared : shared_identifiers()) {
      if (entry(shared.defined_by).path != path) continue;
      // The first mention in the patched file lies in the defining entry's text.
      const std::size_t first = patched->find(shared.name);
      ASSERT_NE(first, std::string::npos) << shared.name;
      // If the mention is on the first line, rfind returns npos, and adding 1 wraps it to 0, the
      // start of the text.
      const std::size_t line_start = patched->rfind('\n', first) + 1;
      const std::string line = patched->substr(line_start, patched->find('\n', first) - line_start);
      // Compares the whole line because the replacements of the using entries hold the name too;
      // the name alone could not tell the definition from a use.
      EXPECT_NE(entry(shared.defined_by).replace.find(line), std::string_view::npos)
          << path << ": " << shared.name << " first appears in \"" << line << "\", not in entry " << shared.defined_by;
      // Keeps the table of shared names honest: an entry that no longer mentions the name has to
      // leave used_by.
      for (const int user : shared.used_by) {
        EXPECT_NE(entry(user).replace.find(shared.name), std::string_view::npos) << user << " " << shared.name;
      }
    }
  }
}

// The string literals that each print statement of a replacement begins
// with, as one text per statement, and whether the statement ends its line.
struct Printed {
  // Holds the characters as the source spells them, with escapes not interpreted: a line break is
  // a backslash followed by the letter n.
  std::string text;
  bool ends_line;
};

// Finds each print call whose first text is a literal, then joins the adjacent literals without
// their quotes. A call with "ab" "c\n" gives one text, abc followed by the two characters of the
// escape.
std::vector<Printed> printed_lines(std::string_view replacement) {
  static const std::regex print(
      R"re((std::printf\(|std::fprintf\(stderr,|std::cout <<|std::cerr <<|log\(LogLevel::\w+,|logDeci2Text\()\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re");
  static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<Printed> out;
  // The regex iterators point into this copy, so it has to be a named string that outlives the
  // loop. The same holds for the literals in the inner loop.
  const std::string text(replacement);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), print); it != std::sregex_iterator(); ++it) {
    std::string joined;
    const std::string literals = (*it)[2].str();
    for (auto l = std::sregex_iterator(literals.begin(), literals.end(), literal); l != std::sregex_iterator(); ++l) {
      joined += (*l)[1].str();
    }
    const std::size_t statement_end = text.find(';', static_cast<std::size_t>(it->position()));
    const std::string statement = text.substr(static_cast<std::size_t>(it->position()),
                                              statement_end - static_cast<std::size_t>(it->position()));
    // The text ends its line if its last two characters are the escape for a line break or if the
    // statement uses std::endl. The two log calls count as whole lines whatever their text ends
    // with.
    out.push_back({joined, joined.ends_with("\\n") || statement.find("std::endl") != std::string::npos ||
                               statement.starts_with("log(") || statement.starts_with("logDeci2Text(")});
  }
  return out;
}

TEST(SourcePatchTable, EveryPrintedLineCarriesTheOspreyPrefix) {
  // Accepts the bare tag or one of the listed areas, each followed by a space. An entry that
  // prints under a new area needs that area added here.
  static const std::regex prefix(
      R"re(^\[osprey( (iop|iop->ee|iopthr|ipu|ipuh|ipudma|gs|gsstat|watch|threads|irq|events|dma|io|vif1|rpc|mc|pad|file))?\] )re");
  std::size_t printing_entries = 0;
  for (int i = 0; i < 108; ++i) {
    // Carried from one statement to the next within an entry, so a statement that continues an
    // unfinished line needs no prefix. It starts as true again for the next entry.
    bool at_line_start = true;
    const auto lines = printed_lines(entry(i).replace);
    printing_entries += lines.empty() ? 0 : 1;
    for (const Printed& printed : lines) {
      std::string start = printed.text;
      // Leading line breaks, two characters each in source form, are removed before the check,
      // since the prefix belongs after them. They also start a new line when the statement before
      // left one open.
      while (start.starts_with("\\n")) {
        start.erase(0, 2);
        at_line_start = true;
      }
      if (at_line_start && !start.empty()) {
        if (i == 60) {
          EXPECT_EQ(start, "[Deci2Call:tty] ") << "entry 60 prints the game's own console text";
        } else {
          EXPECT_TRUE(std::regex_search(start, prefix)) << "entry " << i << " prints \"" << start << "\"";
        }
      }
      at_line_start = printed.ends_line;
    }
  }
  // If the pattern stopped recognising the print calls, the loops above would have nothing to
  // check and would pass; this lower bound makes that visible.
  EXPECT_GE(printing_entries, 40u) << "the print statements were not recognised";
}

TEST(RuntimeEnvironment, MatchesWhatTheReplacementsRead) {
  static const std::regex reads(R"re((?:getenv|ospreyFlag)\("(OSPREY_[A-Z0-9_]+)")re");
  const auto names_in = [](std::string_view code) {
    // A multiset, because the check below compares how often a name is read, not just whether it
    // is.
    std::multiset<std::string> names;
    const std::string text(code);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reads); it != std::sregex_iterator(); ++it) {
      names.insert((*it)[1].str());
    }
    return names;
  };
  // What an entry reads is what its replacement reads beyond its anchor.
  std::map<std::string, std::set<int>> read_by;
  for (int i = 0; i < 108; ++i) {
    const auto before = names_in(entry(i).find);
    for (const std::string& name : names_in(entry(i).replace)) {
      // An anchor that reads a name once and a replacement that reads it twice make the entry a
      // reader; once in both means that the read was there before the patch.
      if (names_in(entry(i).replace).count(name) > before.count(name)) read_by[name].insert(i);
    }
  }
  std::map<std::string, std::set<int>> listed;
  for (const RuntimeVariable& variable : RUNTIME_ENVIRONMENT) {
    listed[std::string(variable.name)] = {variable.entries.begin(), variable.entries.end()};
  }
  for (const auto& [name, entries] : read_by) {
    // Fatal, because listed[name] on the next line would otherwise insert an empty set for the
    // unknown name.
    ASSERT_TRUE(listed.contains(name)) << name << " is read but not in the environment table";
    // Entry numbers are compared in this direction only: the environment table may list more
    // entries for a name than are found to read it. The loop below compares names alone.
    for (const int number : entries) EXPECT_TRUE(listed[name].contains(number)) << name << " read by " << number;
  }
  for (const auto& [name, entries] : listed) {
    EXPECT_TRUE(read_by.contains(name)) << name << " is listed but no entry reads it";
  }
}

}  // namespace
}  // namespace osprey::pipeline
