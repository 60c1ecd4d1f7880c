/*
 * Tests parse_elf directly, below the checks for a bootable file. A small sample is read in both
 * byte orders, a second file keeps its counts in section 0, and a table of corruptions each
 * damages a fresh sample and expects one exact fault. The corruptions overwrite fields in the
 * finished bytes, finding section headers through the layout that the builder returns with the
 * file.
 */
#include "elf_parser.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "osprey/testing/elf_builder.hpp"

namespace osprey::elf {
namespace {

using testing::ElfBuilder;
using testing::ElfFileBytes;
using testing::filler_bytes;
namespace t = osprey::testing;

// Two segments and four sections (null, .text, .symtab, .strtab, .shstrtab).
ElfFileBytes sample(bool big_endian = false) {
  // The second segment has no file bytes and 0x40 bytes of memory, like a .bss. Adding a symbol
  // makes the builder add .symtab and .strtab, which the symbol table cases depend on.
  return ElfBuilder()
      .big_endian(big_endian)
      .entry(0x100008)
      .load(0x100000, filler_bytes(32), std::nullopt, t::PF_R | t::PF_X)
      .load(0x100020, {}, 0x40, t::PF_R | t::PF_W)
      .section({.name = ".text", .flags = t::SHF_ALLOC | t::SHF_EXECINSTR, .addr = 0x100000, .size = 32})
      .symbol({.name = "start", .value = 0x100008, .size = 8})
      .build_with_layout();
}

// Section header field offsets within the table, for the corrupt cases.
std::size_t section_field(const ElfFileBytes& file, std::size_t index, std::size_t field) {
  // With 40-byte entries, the size field (20) of section 2 is at shoff + 2 * 40 + 20 = shoff +
  // 100.
  return file.layout.shoff + index * t::ELF32_SHDR_SIZE + field;
}

constexpr std::size_t SYMTAB = 2;  // index of .symtab in sample()

TEST(ParseElf, ReadsBothByteOrders) {
  // Both orders must give the same values, so a field read without regard to the byte order fails
  // in one of the two rounds.
  for (bool big : {false, true}) {
    const auto file = sample(big);
    auto elf = parse_elf(file.bytes);
    // Stops the test here on a fault, since reading the result below would be undefined without a
    // value.
    ASSERT_TRUE(elf) << elf.error().what;
    EXPECT_EQ(elf->little_endian, !big);
    EXPECT_EQ(elf->machine, t::EM_MIPS);
    EXPECT_EQ(elf->type, t::ET_EXEC);
    EXPECT_EQ(elf->entry, 0x100008u);
    ASSERT_EQ(elf->program_headers.size(), 2u);
    const auto& bss = elf->program_headers[1];
    EXPECT_EQ(bss.type, t::PT_LOAD);
    EXPECT_EQ(bss.vaddr, 0x100020u);
    EXPECT_EQ(bss.filesz, 0u);
    EXPECT_EQ(bss.memsz, 0x40u);
    EXPECT_EQ(bss.flags, t::PF_R | t::PF_W);
    // The offset depends on how the builder arranges the file, so it is compared with the layout
    // and not with a fixed number.
    EXPECT_EQ(elf->program_headers[0].offset, file.layout.segment_offsets[0]);
    ASSERT_EQ(elf->section_headers.size(), 5u);
    const auto& text = elf->section_headers[1];
    // section_name gives an optional; an absent name compares unequal to the text, so no separate
    // check is needed.
    EXPECT_EQ(elf->section_name(text), ".text");
    EXPECT_EQ(text.flags, t::SHF_ALLOC | t::SHF_EXECINSTR);
    EXPECT_EQ(text.addr, 0x100000u);
    EXPECT_EQ(text.size, 32u);
    // The name table is the last section and holds its own name as well.
    EXPECT_EQ(elf->section_name(elf->section_headers[4]), ".shstrtab");
  }
}

TEST(ParseElf, ExtendedCountsComeFromSectionZero) {
  const auto file = ElfBuilder()
                        .load(0x100000, filler_bytes(16))
                        .load(0x200000, filler_bytes(16))
                        .section({.name = ".text", .addr = 0x100000, .size = 16})
                        .extended_counts()
                        .build();
  auto elf = parse_elf(file);
  ASSERT_TRUE(elf) << elf.error().what;
  EXPECT_EQ(elf->program_headers.size(), 2u);
  // There are no symbols here, so the sections are the null one, .text and the name table.
  ASSERT_EQ(elf->section_headers.size(), 3u);
  // Finding the name also shows that the name table index was taken from section 0, not just the
  // two counts.
  EXPECT_EQ(elf->section_name(elf->section_headers[1]), ".text");
}

struct FaultCase {
  const char* name;
  std::function<void(ElfFileBytes&)> corrupt;
  // A std::string because one expected message contains the section table offset, which is worked
  // out at run time from sample().
  std::string what;
};

TEST(ParseElf, NamesTheFirstFault) {
  // Plain numbers passed to put_u16 and put_u32 are offsets in the file header, such as 44 for the
  // program header count; the last argument of section_field is an offset within a section header.
  // With 2000 program headers the table would end at 52 + 2000 * 32 = 64052, beyond the small
  // sample.
  const FaultCase cases[] = {
      {"magic", [](ElfFileBytes& f) { f.bytes[1] = 'X'; }, "no ELF magic number at the start of the file"},
      {"class", [](ElfFileBytes& f) { f.bytes[4] = 3; }, "unknown ELF class 3"},
      {"data encoding", [](ElfFileBytes& f) { f.bytes[5] = 0; }, "unknown data encoding 0"},
      {"ident version", [](ElfFileBytes& f) { f.bytes[6] = 2; }, "unknown ELF identification version 2"},
      {"header version", [](ElfFileBytes& f) { t::put_u32(f.bytes, 20, 0); }, "unknown ELF file version 0"},
      {"program header size", [](ElfFileBytes& f) { t::put_u16(f.bytes, 42, 56); },
       "program header entries are 56 bytes, expected 32"},
      {"program headers past the end", [](ElfFileBytes& f) { t::put_u16(f.bytes, 44, 2000); },
       "the program header table (2000 entries at offset 52) runs past the end of the file"},
      {"program headers without offset", [](ElfFileBytes& f) { t::put_u32(f.bytes, 28, 0); },
       "2 program headers declared without a table offset"},
      {"section header size", [](ElfFileBytes& f) { t::put_u16(f.bytes, 46, 64); },
       "section header entries are 64 bytes, expected 40"},
      {"section headers past the end", [](ElfFileBytes& f) { f.bytes.resize(f.bytes.size() - 1); },
       "the section header table (5 entries at offset " + std::to_string(sample().layout.shoff) +
           ") runs past the end of the file"},
      {"section table offset past the end", [](ElfFileBytes& f) { t::put_u32(f.bytes, 32, 0xFFFFFFF0); },
       "the section header table at offset 4294967280 runs past the end of the file"},
      {"sections without offset", [](ElfFileBytes& f) { t::put_u32(f.bytes, 32, 0); },
       "5 section headers declared without a table offset"},
      {"extended program count without sections",
       [](ElfFileBytes& f) {
         // All three writes are needed. Without a table offset, a section count other than 0 is
         // reported first, so it is cleared before the program header count is set to the value
         // that defers to section 0.
         t::put_u32(f.bytes, 32, 0);
         t::put_u16(f.bytes, 48, 0);
         t::put_u16(f.bytes, 44, 0xFFFF);
       },
       "extended program header count without a section header table"},
      {"name table index", [](ElfFileBytes& f) { t::put_u16(f.bytes, 50, 9); },
       "the section name table index 9 is out of range (5 sections)"},
      {"name table type", [](ElfFileBytes& f) { t::put_u16(f.bytes, 50, 1); },
       "the section name table (section 1) is not a string table"},
      {"name table past the end", [](ElfFileBytes& f) { t::put_u32(f.bytes, section_field(f, 4, 20), 0x100000); },
       "the section name table (section 4) runs past the end of the file"},
      {"symbol size", [](ElfFileBytes& f) { t::put_u32(f.bytes, section_field(f, SYMTAB, 36), 24); },
       "the symbol table (section 2) has 24-byte entries, expected 16"},
      {"symbol table length", [](ElfFileBytes& f) { t::put_u32(f.bytes, section_field(f, SYMTAB, 20), 20); },
       "the symbol table (section 2) is 20 bytes, not a whole number of entries"},
      // offset + size overflows 32 bits.
      {"symbol table past the end", [](ElfFileBytes& f) { t::put_u32(f.bytes, section_field(f, SYMTAB, 16), 0xFFFFFFF0); },
       "the symbol table (section 2) runs past the end of the file"},
      {"symbol string table", [](ElfFileBytes& f) { t::put_u32(f.bytes, section_field(f, SYMTAB, 24), 5); },
       "the symbol table (section 2) names string table 5, out of range (5 sections)"},
  };
  for (const auto& c : cases) {
    // A new sample for each case, so that damage from one does not carry over to the next.
    auto file = sample();
    c.corrupt(file);
    auto elf = parse_elf(file.bytes);
    ASSERT_FALSE(elf) << c.name;
    // Tells these faults from a valid 64-bit identification, which has a kind of its own.
    EXPECT_EQ(elf.error().kind, ParseFault::Kind::Malformed) << c.name;
    EXPECT_EQ(elf.error().what, c.what) << c.name;
  }
}

}  // namespace
}  // namespace osprey::elf
