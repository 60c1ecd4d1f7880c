/*
 * Tests read_boot_elf on ELF files that ElfBuilder makes in memory. One table of broken files
 * fixes the exact error text, and with it which check wins when a file has several faults. The
 * other tests look at the parts of an error, the memory image built from the segments, the 32 MiB
 * limit from its accepted side, and the list of sections with their names. Some cases patch the
 * finished bytes by hand to get files that the builder calls alone do not give.
 */
#include "osprey/elf/boot_elf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "osprey/elf/sha1.hpp"
#include "osprey/testing/elf_builder.hpp"

namespace osprey::elf {
namespace {

using testing::ElfBuilder;
using testing::ElfSectionSpec;
using testing::ElfSegmentSpec;
using testing::filler_bytes;
namespace t = osprey::testing;

// Gives a fixed text on success, so that a file wrongly accepted shows up as a message mismatch
// with its case name.
std::string error_of(const std::vector<std::uint8_t>& bytes) {
  auto elf = read_boot_elf(bytes);
  if (elf) return "(no error)";
  return elf.error().message();
}

// A valid executable with one segment, to start the broken cases from.
ElfBuilder one_segment() { return ElfBuilder().entry(0x100000).load(0x100000, filler_bytes(32)); }

// A 64-bit header: only the identification and the machine matter here.
std::vector<std::uint8_t> elf64_header(bool big_endian) {
  // 64 bytes is the length of an ELF64 header, and it also passes the parser's 52-byte minimum, so
  // the class decides the result and not the length.
  std::vector<std::uint8_t> bytes(64, 0);
  // After the magic come class 2 for 64-bit, data encoding 1 for little-endian or 2 for
  // big-endian, and version 1. The version must be valid, or the file would be refused as
  // malformed before its class is reported.
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, static_cast<std::uint8_t>(big_endian ? 2 : 1), 1};
  std::copy(std::begin(ident), std::end(ident), bytes.begin());
  // Type and machine sit at offsets 16 and 18 in both the 32-bit and the 64-bit header.
  t::put_u16(bytes, 16, t::ET_EXEC, big_endian);
  t::put_u16(bytes, 18, t::EM_MIPS, big_endian);
  return bytes;
}

struct ErrorCase {
  const char* name;
  // Run only when the case is checked, so each file is built by the test that uses it.
  std::function<std::vector<std::uint8_t>()> build;
  // The whole text of the error, compared for equality.
  const char* message;
};

const std::vector<ErrorCase>& error_cases() {
  // Built once on the first call; the reference handed out stays valid until the program ends.
  static const std::vector<ErrorCase> cases = {
      {"short file", [] { return std::vector<std::uint8_t>(10, 0x7F); },
       "not an ELF file: the file is 10 bytes long, shorter than an ELF header (52 bytes)"},
      {"big-endian MIPS", [] { return one_segment().big_endian().build(); },
       "not a PS2 EE executable: not little-endian"},
      {"64-bit little-endian", [] { return elf64_header(false); },
       "not a PS2 EE executable: not a 32-bit executable"},
      {"64-bit big-endian", [] { return elf64_header(true); }, "not a PS2 EE executable: not little-endian"},
      // The machine is checked before the type.
      {"other machine, not ET_EXEC", [] { return one_segment().machine(t::EM_X86_64).type(t::ET_DYN).build(); },
       "not a PS2 EE executable: not a MIPS executable"},
      {"relocatable MIPS", [] { return one_segment().type(t::ET_REL).build(); },
       "not a PS2 EE executable: not an executable (ET_EXEC)"},
      {"no program headers", [] { return ElfBuilder().build(); },
       "not a PS2 EE executable: no loadable segment"},
      {"only empty or other segments",
       [] {
         // The first segment has 16 file bytes but a memory size of 0, and the second is not
         // PT_LOAD. Neither counts as loadable.
         return ElfBuilder()
             .load(0x100000, filler_bytes(16), 0)
             .segment({.type = t::PT_NOTE, .vaddr = 0x200000, .bytes = filler_bytes(16)})
             .build();
       },
       "not a PS2 EE executable: no loadable segment"},
      // Its offset also lies past the end: the size check comes first.
      {"file size above memory size",
       [] { return ElfBuilder().segment({.vaddr = 0x100000, .memsz = 8, .offset = 0xFFFFFFF0, .filesz = 16}).build(); },
       "segment at 0x00100000: file size larger than memory size"},
      {"ends exactly at 4 GB", [] { return ElfBuilder().load(0xFFFFF000, filler_bytes(16), 0x1000).build(); },
       "segment at 0xfffff000: wraps past 4 GB"},
      // offset + filesz overflows 32 bits: it must still count as past the end.
      {"offset near 4 GB",
       [] { return ElfBuilder().segment({.vaddr = 0x100000, .bytes = filler_bytes(32), .offset = 0xFFFFFFF0}).build(); },
       "segment at 0x00100000: runs past the end of the file"},
      {"file bytes cut short",
       [] {
         // No section table, so that the segment's bytes end the file.
         auto file = ElfBuilder().load(0x100000, filler_bytes(64)).without_shstrtab().build_with_layout();
         // Keeps 63 of the segment's 64 bytes, the smallest possible cut.
         file.bytes.resize(file.layout.segment_offsets[0] + 63);
         return file.bytes;
       },
       "segment at 0x00100000: runs past the end of the file"},
      // Listed out of order; the one at the higher address is named.
      {"overlapping segments",
       [] {
         // The lower segment ends at 0x100000 + 0x100001 = 0x200001, a single byte into the one at
         // 0x200000.
         return ElfBuilder()
             .load(0x200000, filler_bytes(16), 0x100)
             .load(0x100000, filler_bytes(16), 0x100001)
             .build();
       },
       "segment at 0x00200000: overlaps another"},
      {"one byte over 32 MiB",
       [] {
         // The image runs from 0x100000 to 0x20FF000 + 0x1001 = 0x2100001, which is 0x2000001
         // bytes: 32 MiB and one more. The gap between the segments counts towards the size.
         return ElfBuilder().load(0x100000, filler_bytes(16), 0x1000).load(0x20FF000, {}, 0x1001).build();
       },
       "not a PS2 EE executable: loadable image larger than PS2 RAM"},
  };
  return cases;
}

TEST(ReadBootElf, RefusesWithTheFirstFault) {
  for (const auto& c : error_cases()) EXPECT_EQ(error_of(c.build()), c.message) << c.name;
}

TEST(ReadBootElf, ErrorVariantsCarryTheirParts) {
  // 0xFFFFF000 + 0x1000 is exactly 2^32, so even an end that only touches 4 GB is refused.
  auto bad = read_boot_elf(ElfBuilder().load(0xFFFFF000, filler_bytes(4), 0x1000).build());
  ASSERT_FALSE(bad);
  // get_if gives null when the error holds another alternative, so the assertion below must come
  // before the fields are read.
  const auto* segment = std::get_if<ElfError::BadSegment>(&bad.error().detail);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->vaddr, 0xFFFFF000u);
  EXPECT_EQ(segment->what, "wraps past 4 GB");
  // The converted error keeps the same text as the detailed one.
  EXPECT_EQ(bad.error().to_error().message(), "segment at 0xfffff000: wraps past 4 GB");

  auto big = read_boot_elf(one_segment().big_endian().build());
  ASSERT_FALSE(big);
  EXPECT_TRUE(std::holds_alternative<ElfError::NotEe>(big.error().detail));
}

TEST(ReadBootElf, LaysSegmentsOutInAddressOrder) {
  const auto code = filler_bytes(24, 1);
  const auto data = filler_bytes(8, 100);
  // The segments are given out of address order, so both the sorting and the filling of gaps are
  // exercised.
  const auto bytes = ElfBuilder()
                         .entry(0x100010)
                         .load(0x100100, data, 0x20, t::PF_R | t::PF_W)       // zero fill after 8 bytes
                         .load(0x100000, code, std::nullopt, t::PF_R | t::PF_X)  // gap up to 0x100100
                         .load(0x100120, {}, 0x10, t::PF_R | t::PF_W)         // touches the one before
                         .load(0x300000, filler_bytes(4), 0)                 // memory size 0: ignored
                         .build_with_layout();
  auto elf = read_boot_elf(bytes.bytes);
  ASSERT_TRUE(elf) << elf.error().message();

  EXPECT_EQ(elf->base, 0x100000u);
  EXPECT_EQ(elf->entry, 0x100010u);
  // Four segments went in; the one with memory size 0 is left out. Were it kept, the image would
  // have to reach to 0x300000.
  ASSERT_EQ(elf->segments.size(), 3u);
  const ElfSegment& first = elf->segments[0];
  EXPECT_EQ(first.vaddr, 0x100000u);
  // The layout lists offsets in the order of the load calls, so the lowest segment, loaded second,
  // is at index 1.
  EXPECT_EQ(first.offset, bytes.layout.segment_offsets[1]);
  EXPECT_EQ(first.filesz, 24u);
  // No memory size was given for this segment, so it equals the file size.
  EXPECT_EQ(first.memsz, 24u);
  EXPECT_EQ(first.flags, t::PF_R | t::PF_X);
  EXPECT_EQ(elf->segments[1].vaddr, 0x100100u);
  EXPECT_EQ(elf->segments[1].memsz, 0x20u);
  EXPECT_EQ(elf->segments[2].vaddr, 0x100120u);
  EXPECT_EQ(elf->segments[2].filesz, 0u);

  // The image spans from the base 0x100000 to the end of the last segment, 0x100120 + 0x10, hence
  // 0x130 bytes. What the two copies below don't cover must be zero: the gap after the code and
  // the space after the 8 data bytes.
  std::vector<std::uint8_t> expected(0x130, 0);
  std::copy(code.begin(), code.end(), expected.begin());
  std::copy(data.begin(), data.end(), expected.begin() + 0x100);
  EXPECT_EQ(elf->image, expected);

  // The digest is that of the whole file, not of the image.
  EXPECT_EQ(elf->sha1, sha1_hex(bytes.bytes));
}

TEST(ReadBootElf, AcceptsAnImageOfExactly32MiB) {
  // Ends at 0x20FF000 + 0x1000 = 0x2100000, which is 0x2000000 bytes above the base. Together with
  // the refused case of one byte more, this fixes the limit exactly.
  auto elf = read_boot_elf(ElfBuilder().load(0x100000, filler_bytes(16), 0x1000).load(0x20FF000, {}, 0x1000).build());
  ASSERT_TRUE(elf) << elf.error().message();
  EXPECT_EQ(elf->image.size(), PS2_RAM_SIZE);
}

TEST(ReadBootElf, ListsAllocatedSectionsByAddress) {
  // .data is added before .text to show the sorting. .empty has no size and .comment is not
  // allocated, so both must be missing from the result.
  const auto bytes = ElfBuilder()
                         .load(0x100000, filler_bytes(0x40), 0x200)
                         .section({.name = ".data", .flags = t::SHF_ALLOC | t::SHF_WRITE, .addr = 0x100020, .size = 0x20})
                         .section({.name = ".text", .flags = t::SHF_ALLOC | t::SHF_EXECINSTR, .addr = 0x100000, .size = 0x20})
                         .section({.name = ".bss", .type = t::SHT_NOBITS, .flags = t::SHF_ALLOC | t::SHF_WRITE,
                                   .addr = 0x100040, .size = 0x1C0})
                         .section({.name = ".empty", .flags = t::SHF_ALLOC, .addr = 0x100040, .size = 0})
                         .section({.name = ".comment", .flags = 0, .bytes = filler_bytes(12)})
                         .symbol({.name = "main", .value = 0x100000, .size = 0x20})
                         .build();
  auto elf = read_boot_elf(bytes);
  ASSERT_TRUE(elf) << elf.error().message();

  std::vector<std::string> names;
  for (const auto& s : elf->sections) names.push_back(s.name);
  // ElementsAre also checks the count, so the builder's symbol and string tables must not appear
  // either.
  EXPECT_THAT(names, ::testing::ElementsAre(".text", ".data", ".bss"));
  const ElfSection& text = elf->sections[0];
  EXPECT_EQ(text.addr, 0x100000u);
  EXPECT_EQ(text.size, 0x20u);
  EXPECT_TRUE(text.executable);
  EXPECT_FALSE(text.nobits);
  EXPECT_FALSE(elf->sections[1].executable);
  EXPECT_FALSE(elf->sections[1].nobits);
  EXPECT_TRUE(elf->sections[2].nobits);
  EXPECT_EQ(elf->sections[2].size, 0x1C0u);
}

// A name that cannot be found is empty; bad UTF-8 is replaced, not refused.
TEST(ReadBootElf, SectionNamesThatCannotBeRead) {
  const ElfSectionSpec text{.name = ".text", .flags = t::SHF_ALLOC | t::SHF_EXECINSTR, .addr = 0x100000, .size = 0x10};
  // Takes the spec by value and starts from a fresh builder, so the cases don't affect each other.
  auto named = [&](ElfSectionSpec spec) { return one_segment().section(spec); };

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  ElfSectionSpec outside = text;
  outside.name_offset = 0x10000;
  ElfSectionSpec bad_utf8 = text;
  // The byte 0xFF never occurs in valid UTF-8. It is expected back as U+FFFD, which is EF BF BD in
  // UTF-8.
  bad_utf8.name = "\xFF.text";

  // A string table without a final NUL, made the section-name table by hand.
  ElfSectionSpec unterminated{.name = "", .type = t::SHT_STRTAB, .flags = 0, .bytes = {'a', 'b', 'c'}};
  ElfSectionSpec from_start = text;
  // Offset 1 lies inside the 3-byte table, so the search starts at "bc" and reaches the end
  // without finding a NUL. This tests the missing terminator and not the offset check.
  from_start.name_offset = 1;
  auto no_nul = named(from_start).section(unterminated).without_shstrtab().build();
  // Offset 50 of the file header holds the name table index. Section 2 is the unterminated table,
  // after the null section and .text.
  t::put_u16(no_nul, 50, 2);

  const Case cases[] = {
      {"no string table", one_segment().section(text).without_shstrtab().build(), ""},
      {"offset outside the table", named(outside).build(), ""},
      {"no NUL before the end", no_nul, ""},
      {"invalid UTF-8", named(bad_utf8).build(), "\xEF\xBF\xBD.text"},
  };
  for (const auto& c : cases) {
    auto elf = read_boot_elf(c.bytes);
    ASSERT_TRUE(elf) << c.name << ": " << elf.error().message();
    // A section whose name cannot be read is still listed.
    ASSERT_EQ(elf->sections.size(), 1u) << c.name;
    EXPECT_EQ(elf->sections[0].name, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace osprey::elf
