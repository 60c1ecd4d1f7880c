// The patch table on real PS2Recomp texts: the copy that the build names,
// and that copy with the later texts of nine files laid over it. Every
// target file either patches, each anchor once and where the text's own
// line or token starts, or fails with the exact message naming the anchor
// that differs, or is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "osprey/pipeline/source_patch.hpp"
#include "osprey/pipeline/staging.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "source_patches/index.hpp"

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

using Outcomes = std::map<std::string, std::string>;

// The entries of one file, in table order.
std::vector<const SourcePatch*> entries_of(std::string_view key) {
  std::vector<const SourcePatch*> entries;
  for (const SourcePatch& patch : SOURCE_PATCHES) {
    if (patch.path == key) entries.push_back(&patch);
  }
  return entries;
}

// Whether an anchor found at `at` starts where the text's own line or token
// does: an anchor with its indentation starts the line, one without starts
// after a space or a punctuation mark. An anchor indented less than the text
// fails this, though it occurs once.
bool starts_cleanly(std::string_view text, std::size_t at, std::string_view find) {
  if (at == 0 || text[at - 1] == '\n') return true;
  const auto before = static_cast<unsigned char>(text[at - 1]);
  return !std::isspace(static_cast<unsigned char>(find.front())) && !std::isalnum(before) && before != '_';
}

// Applies a file's entries one by one, as the engine does, and checks where
// each anchor starts in the text it is applied to.
void expect_anchors_start_cleanly(std::string_view key, std::string text) {
  for (const SourcePatch* patch : entries_of(key)) {
    const std::size_t at = text.find(patch->find);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_TRUE(starts_cleanly(text, at, patch->find))
        << key << ": the anchor \"" << anchor_first_line(patch->find) << "\" starts inside a line or a name";
    const auto patched = apply_source_patches(std::span(patch, 1), key, text);
    ASSERT_TRUE(patched) << patched.error().message();
    text = *patched;
  }
}

// Every line that an entry put in is there (later entries of the file may
// insert lines between them, so lines are looked up alone).
void expect_replacements_present(std::string_view key, const std::string& patched) {
  for (const SourcePatch* entry : entries_of(key)) {
    const auto lines = testing::lines_of(std::string(entry->replace));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool ends_line = i + 1 < lines.size() || entry->replace.ends_with('\n');
      EXPECT_NE(patched.find(ends_line ? lines[i] + "\n" : lines[i]), std::string::npos) << key << ": " << lines[i];
    }
  }
}

void expect_outcomes(const fs::path& root, const Outcomes& expected) {
  std::set<std::string> seen;
  for (const SourcePatch& patch : SOURCE_PATCHES) {
    const std::string key(patch.path);
    if (!seen.insert(key).second) continue;
    const auto found = expected.find(key);
    ASSERT_NE(found, expected.end()) << "no expectation for " << key;
    const fs::path file = root / fs::path(key);
    if (!fs::exists(file)) {
      EXPECT_EQ(found->second, ABSENT) << key << " is absent";
      continue;
    }
    const std::string text = read_lf(file);
    const auto patched = apply_source_patches(key, text);
    if (found->second == APPLIES) {
      EXPECT_TRUE(patched) << patched.error().message();
      if (!patched) continue;
      expect_anchors_start_cleanly(key, text);
      expect_replacements_present(key, *patched);
    } else {
      EXPECT_FALSE(patched) << key << " now applies";
      if (patched) continue;
      EXPECT_EQ(patched.error().message(), found->second);
    }
  }
  EXPECT_EQ(seen.size(), expected.size());
}

// The mismatches of the three files for which no text holds the anchors:
// the copy's version of each is the nearest there is.
std::string gs_cpu_backend_mismatch() {
  // The copy's bilinear filter has no preprocessor branches (entry 95).
  return mismatch("ps2xRuntime/src/lib/gs/gs_cpu_backend.cpp", 0, "#else");
}
std::string vif1_interpreter_mismatch() {
  // The copy's interpreter does not include <algorithm> (entry 79).
  return mismatch("ps2xRuntime/src/lib/ps2_vif1_interpreter.cpp", 0, "#include <algorithm>");
}

TEST(PatchTableOnTheCheckout, EveryTargetFileAppliesOrNamesTheAnchorThatDiffers) {
  const Outcomes expected = {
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
      // The copy's cycle accounting does not advance the IOP (entry 38).
      {"ps2xRuntime/src/lib/Kernel/EeScheduler.cpp",
       mismatch("ps2xRuntime/src/lib/Kernel/EeScheduler.cpp", 0,
                "void EeScheduler::accountCycles(uint32_t cycles) noexcept")},
      {"ps2xRuntime/src/lib/Kernel/Syscalls/Deci2.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/ps2_debug_panel.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/ps2_iop_host.cpp", std::string(APPLIES)},
      {"ps2xIOP/src/modules/mcserv.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/ps2_pad.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/Kernel/Stubs/MemoryCard.cpp", std::string(APPLIES)},
      {"ps2xRuntime/src/lib/gs/gs_cpu_backend.cpp", gs_cpu_backend_mismatch()},
      {"ps2xRuntime/src/lib/ps2_vif1_interpreter.cpp", vif1_interpreter_mismatch()},
  };
  expect_outcomes(OSPREY_PS2RECOMP_CHECKOUT, expected);
}

#ifdef OSPREY_PS2RECOMP_LATER

// The copy's two runtime trees with the later texts laid over them, in a
// fresh folder of the build tree. Files are written anew rather than copied,
// so that the read-only source leaves no read-only copy behind.
void lay_over(const fs::path& from, const fs::path& to) {
  for (const char* tree : {"ps2xRuntime", "ps2xIOP"}) {
    if (!fs::exists(from / tree)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(from / tree)) {
      if (!entry.is_regular_file()) continue;
      testing::write_file(to / fs::relative(entry.path(), from), testing::read_file(entry.path()));
    }
  }
}

// The nine files whose later text is known.
const std::set<std::string>& later_files() {
  static const std::set<std::string> files = {
      "ps2xIOP/src/emulator/imports/iop_cdvd.cpp",  "ps2xIOP/src/emulator/core/iop_kernel.cpp",
      "ps2xIOP/src/emulator/services/iop_rpc.cpp",  "ps2xIOP/src/emulator/iop_emulator.cpp",
      "ps2xIOP/src/iop_subsystem.cpp",              "ps2xRuntime/src/lib/ps2_ipu.cpp",
      "ps2xRuntime/src/lib/ps2_memory.cpp",         "ps2xRuntime/src/lib/Kernel/EeScheduler.cpp",
      "ps2xRuntime/src/lib/Kernel/Syscalls/FileIO.cpp",
  };
  return files;
}

class PatchTableOnTheLaterTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new testing::TempDir();
    lay_over(OSPREY_PS2RECOMP_CHECKOUT, tree_->path());
    lay_over(OSPREY_PS2RECOMP_LATER, tree_->path());
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static const fs::path& root() { return tree_->path(); }

 private:
  static inline testing::TempDir* tree_ = nullptr;
};

TEST_F(PatchTableOnTheLaterTexts, EveryFileWithATextApplies) {
  Outcomes expected;
  for (const SourcePatch& patch : SOURCE_PATCHES) expected[std::string(patch.path)] = std::string(APPLIES);
  // No stored text of this header from PS2Recomp exists (entries 45 and 46).
  expected["ps2xRuntime/include/runtime/ps2_ipu.h"] = std::string(ABSENT);
  expected["ps2xRuntime/src/lib/gs/gs_cpu_backend.cpp"] = gs_cpu_backend_mismatch();
  expected["ps2xRuntime/src/lib/ps2_vif1_interpreter.cpp"] = vif1_interpreter_mismatch();
  expect_outcomes(root(), expected);
}

TEST_F(PatchTableOnTheLaterTexts, TheLaterTextsAreTheNineFilesTheTestNames) {
  const fs::path later = OSPREY_PS2RECOMP_LATER;
  std::set<std::string> found;
  for (const char* tree : {"ps2xRuntime", "ps2xIOP"}) {
    for (const auto& entry : fs::recursive_directory_iterator(later / tree)) {
      if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), later).generic_string());
    }
  }
  EXPECT_EQ(found, later_files());
}

// Entries whose effect depends on where it lands in the real code: pieces
// of the patched file that must follow each other in this order, each after
// the previous one.
struct Placement {
  std::string_view key;
  std::vector<std::string_view> in_order;
};

TEST_F(PatchTableOnTheLaterTexts, EffectsLandWhereTheCodeNeedsThem) {
  const std::vector<Placement> placements = {
      // sceCdRead: traced before the read; bytes recorded only when it succeeds.
      {"ps2xIOP/src/emulator/imports/iop_cdvd.cpp",
       {"case 6: // sceCdRead", "[osprey iop] sceCdRead", "if (readSectors(a0, a1, a2))",
        "ospreyLastReadBytes = a1 * 2048u;", "signalCommandComplete();", "else"}},
      // The dispatch trace sees the lookup before the unknown server returns.
      {"ps2xIOP/src/emulator/services/iop_rpc.cpp",
       {"const auto serverIt = m_servers.find(request.sid);", "[osprey iop] rpc sid=0x%x fn=%u",
        "if (serverIt == m_servers.end()"}},
      // ra is set before the thread sleeps in the RPC loop.
      {"ps2xIOP/src/emulator/services/iop_rpc.cpp",
       {"case 22: // RpcLoop", "cpu.gpr[31] = cpu.pc;", "m_kernel.sleepCurrent(cpu);"}},
      // The library name is known before the start is decided.
      {"ps2xIOP/src/emulator/iop_emulator.cpp",
       {"g_ospreyLastLoadedLibrary = exportedLibraryName(module);", "ospreySkipStart ? 0u : callFunction("}},
      // Handlers drain after the guest and IOP cycles advanced.
      {"ps2xRuntime/src/lib/Kernel/EeScheduler.cpp",
       {"void EeScheduler::accountCycles(uint32_t cycles) noexcept", "m_runtime.advanceIopEeCycles(elapsed);",
        "m_runtime.drainCompletedDmacHandlers(m_rdram);"}},
      // The open is traced before its descriptor is returned.
      {"ps2xRuntime/src/lib/Kernel/Syscalls/FileIO.cpp",
       {"runtime->vfs().open(", "[osprey file] open '", "setReturnS32(ctx, descriptor);"}},
  };
  for (const Placement& placement : placements) {
    const auto patched = apply_source_patches(placement.key, read_lf(root() / fs::path(placement.key)));
    ASSERT_TRUE(patched) << patched.error().message();
    std::size_t at = 0;
    for (const std::string_view piece : placement.in_order) {
      at = patched->find(piece, at);
      ASSERT_NE(at, std::string::npos) << placement.key << ": \"" << piece << "\" is missing or out of order";
      at += piece.size();
    }
  }
}

// The identifiers of C++ code: comments, literals and preprocessor lines
// left out, and names under std:: skipped. A qualified name gives each of
// its parts.
std::set<std::string> identifiers(std::string_view code) {
  std::set<std::string> names;
  bool after_scope = false;
  bool std_chain = false;
  for (std::size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (code.substr(i, 2) == "//" || c == '#') {
      i = code.find('\n', i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (code.substr(i, 2) == "/*") {
      i = code.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
      continue;
    }
    if (c == '"' || c == '\'') {
      for (++i; i < code.size() && code[i] != c; ++i) {
        if (code[i] == '\\') ++i;
      }
      ++i;
      after_scope = false;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t end = i;
      while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_')) ++end;
      const std::string name(code.substr(i, end - i));
      std_chain = after_scope ? std_chain : name == "std";
      if (!std_chain) names.insert(name);
      after_scope = false;
      i = end;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // Digit separators (1'000) are no character literals.
      while (i < code.size() &&
             (std::isalnum(static_cast<unsigned char>(code[i])) || code[i] == '.' || code[i] == '\'')) {
        ++i;
      }
      continue;
    }
    after_scope = code.substr(i, 2) == "::";
    std_chain = std_chain && after_scope;
    i += after_scope ? 2 : 1;
  }
  return names;
}

bool is_osprey_name(std::string_view name) {
  return name.starts_with("osprey") || name.starts_with("g_osprey") || name.starts_with("Osprey");
}

// Keywords, fundamental and fixed-width types, and two names of the C and C++
// libraries that are used without std::.
const std::set<std::string>& language_names() {
  static const std::set<std::string> names = {
      "auto",     "bool",     "break",   "case",     "catch",       "char",        "const",     "const_cast",
      "continue", "default",  "else",    "extern",   "false",       "for",         "if",        "int",
      "int32_t",  "int64_t",  "long",    "noexcept", "nullptr",     "reinterpret_cast", "return", "size_t",
      "sizeof",   "static",   "static_cast", "struct", "switch",    "true",        "try",       "uint8_t",
      "uint16_t", "uint32_t", "uint64_t", "unsigned", "void",       "while",       "stderr",    "write",
  };
  return names;
}

// Names that a replacement uses although its target's text does not: each
// with the file that declares or uses it, or empty when the entry declares
// the name itself.
struct ForeignName {
  int entry;
  std::string_view name;
  std::string_view declared_in;
};

const std::vector<ForeignName>& foreign_names() {
  static const std::vector<ForeignName> names = {
      {32, "kEeCyclesPerMacroblock", "ps2xRuntime/src/lib/ps2_ipu.cpp"},
      {38, "drainCompletedDmacHandlers", "ps2xRuntime/include/ps2_runtime.h"},
      {39, "drainCompletedDmacHandlers", "ps2xRuntime/include/ps2_runtime.h"},
      {62, "drainCompletedDmacHandlers", "ps2xRuntime/include/ps2_runtime.h"},
      {94, "cop0_perf", "ps2xRuntime/include/ps2_runtime.h"},
      {90, "pc", "ps2xIOP/src/emulator/iop_emulator.cpp"},
      {85, "cbuffer", ""},
      {85, "reply", ""},
      {52, "bp0", ""},
      {52, "bp1", ""},
      {52, "cmd", ""},
      {52, "ctrl", ""},
      {52, "failed", ""},
      {52, "h", ""},
      {61, "i", ""},
  };
  return names;
}

TEST_F(PatchTableOnTheLaterTexts, ReplacementsUseTheNamesTheTextsDeclare) {
  for (const auto& numbered : source_patches::NUMBERED) {
    const std::string key(numbered.patch.path);
    if (!later_files().contains(key)) continue;
    const std::set<std::string> known = identifiers(read_lf(root() / fs::path(key)));
    for (const std::string& name : identifiers(numbered.patch.replace)) {
      if (is_osprey_name(name) || language_names().contains(name) || known.contains(name)) continue;
      const auto foreign = std::ranges::find_if(foreign_names(), [&](const ForeignName& f) {
        return f.entry == numbered.number && f.name == name;
      });
      if (foreign == foreign_names().end()) {
        ADD_FAILURE() << "entry " << numbered.number << " uses " << name << ", which " << key << " does not have";
      } else if (foreign->declared_in.empty()) {
        EXPECT_TRUE(std::regex_search(std::string(numbered.patch.replace),
                                      std::regex("\\w[\\w>]*[ &*]+" + name + "\\s*[;,)=\\[]")))
            << "entry " << numbered.number << " does not declare " << name;
      } else {
        EXPECT_TRUE(identifiers(read_lf(root() / fs::path(foreign->declared_in))).contains(name))
            << name << " is not in " << foreign->declared_in;
      }
    }
  }
}

#endif

}  // namespace
}  // namespace osprey::pipeline
