/*
 * Turns the bytes of an ELF file into a flat memory image with its segments, sections, entry
 * address and digest. read_boot_elf parses the file, checks the kind of machine and executable,
 * and then validates the loadable segments one by one and against each other. The image is
 * allocated and filled after those checks, because the copy relies on the ranges they establish.
 * The first failed check ends the read with an ElfError, whose message names the reason.
 */
#include "osprey/elf/boot_elf.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "elf_parser.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/elf/sha1.hpp"

namespace osprey::elf {
namespace {

constexpr std::uint16_t EM_MIPS = 8;
constexpr std::uint16_t ET_EXEC = 2;
constexpr std::uint32_t PT_LOAD = 1;
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint32_t SHF_ALLOC = 0x2;
constexpr std::uint32_t SHF_EXECINSTR = 0x4;
// Held in 64 bits, as 2^32 does not fit the 32-bit fields it is compared with.
constexpr std::uint64_t ADDRESS_SPACE = std::uint64_t{1} << 32;

std::unexpected<ElfError> not_ee(std::string what) { return std::unexpected(ElfError{ElfError::NotEe{std::move(what)}}); }

std::unexpected<ElfError> bad_segment(std::uint32_t vaddr, std::string what) {
  return std::unexpected(ElfError{ElfError::BadSegment{vaddr, std::move(what)}});
}

// The order decides which reason is reported: a big-endian file for another machine is called "not
// little-endian".
std::expected<void, ElfError> check_ee(const ElfFile& file) {
  if (!file.little_endian) return not_ee("not little-endian");
  if (file.machine != EM_MIPS) return not_ee("not a MIPS executable");
  if (file.type != ET_EXEC) return not_ee("not an executable (ET_EXEC)");
  return {};
}

// The loadable segments in table order, each checked on its own.
std::expected<std::vector<ElfSegment>, ElfError> loadable_segments(const ElfFile& file, std::size_t file_size) {
  std::vector<ElfSegment> segments;
  for (const auto& ph : file.program_headers) {
    // Segments without memory are dropped before the checks, so odd values in them do not reject
    // the file.
    if (ph.type != PT_LOAD || ph.memsz == 0) continue;
    // Keeps the later copy within the segment's own part of the image.
    if (ph.filesz > ph.memsz) return bad_segment(ph.vaddr, "file size larger than memory size");
    // The sum is taken in 64 bits so it cannot wrap. 0xFFFFF000 + 0x1000 is exactly 2^32 and is
    // refused, which keeps each accepted end address within 32 bits.
    if (std::uint64_t{ph.vaddr} + ph.memsz >= ADDRESS_SPACE) return bad_segment(ph.vaddr, "wraps past 4 GB");
    // Ending exactly at the end of the file is allowed.
    if (std::uint64_t{ph.offset} + ph.filesz > file_size) return bad_segment(ph.vaddr, "runs past the end of the file");
    segments.push_back({ph.vaddr, ph.offset, ph.filesz, ph.memsz, ph.flags});
  }
  return segments;
}

std::uint64_t end_of(const ElfSegment& s) { return std::uint64_t{s.vaddr} + s.memsz; }

std::vector<ElfSection> allocated_sections(const ElfFile& file) {
  std::vector<ElfSection> sections;
  for (const auto& sh : file.section_headers) {
    if ((sh.flags & SHF_ALLOC) == 0 || sh.size == 0) continue;
    auto name = file.section_name(sh);
    // An unreadable name becomes an empty string, and invalid UTF-8 is replaced, so a bad name
    // does not fail the read.
    sections.push_back({name ? utf8_lossy(*name) : std::string(), sh.addr, sh.size,
                        (sh.flags & SHF_EXECINSTR) != 0, sh.type == SHT_NOBITS});
  }
  // Sections at the same address keep their table order.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const ElfSection& a, const ElfSection& b) { return a.addr < b.addr; });
  return sections;
}

}  // namespace

std::string ElfError::message() const {
  struct Visitor {
    std::string operator()(const Parse& e) const { return fmt::format("not an ELF file: {}", e.what); }
    std::string operator()(const NotEe& e) const { return fmt::format("not a PS2 EE executable: {}", e.what); }
    // The width of 10 includes the "0x", so 0x100000 prints as 0x00100000.
    std::string operator()(const BadSegment& e) const { return fmt::format("segment at {:#010x}: {}", e.vaddr, e.what); }
  };
  return std::visit(Visitor{}, detail);
}

std::expected<BootElf, ElfError> read_boot_elf(std::span<const std::uint8_t> bytes) {
  auto parsed = parse_elf(bytes);
  if (!parsed) {
    const auto& f = parsed.error();
    // A 64-bit file is well-formed ELF, just not an EE program: refuse it
    // with the first check it fails.
    if (f.kind == ParseFault::Kind::Class64)
      return not_ee(f.little_endian ? "not a 32-bit executable" : "not little-endian");
    return std::unexpected(ElfError{ElfError::Parse{f.what}});
  }
  const ElfFile& file = *parsed;
  if (auto ee = check_ee(file); !ee) return std::unexpected(ee.error());

  auto segments = loadable_segments(file, bytes.size());
  if (!segments) return std::unexpected(segments.error());
  if (segments->empty()) return not_ee("no loadable segment");
  // Once sorted by address, an overlap shows up between neighbours, so one pass over adjacent
  // pairs is enough.
  std::stable_sort(segments->begin(), segments->end(),
                   [](const ElfSegment& a, const ElfSegment& b) { return a.vaddr < b.vaddr; });
  for (std::size_t i = 1; i < segments->size(); ++i) {
    const auto& prev = (*segments)[i - 1];
    const auto& seg = (*segments)[i];
    // Touching is allowed: after a segment at 0x100000 of size 0x1000, the next may start at
    // 0x101000.
    if (seg.vaddr < end_of(prev)) return bad_segment(seg.vaddr, "overlaps another");
  }

  BootElf elf;
  elf.base = segments->front().vaddr;
  std::uint64_t top = 0;
  for (const auto& s : *segments) top = std::max(top, end_of(s));
  const std::uint64_t span = top - elf.base;
  // Tested before allocating, because a small file can declare a huge memory size or segments far
  // apart.
  if (span > PS2_RAM_SIZE) return not_ee("loadable image larger than PS2 RAM");

  // Zero filling supplies the gaps between segments and the memory beyond a segment's file data:
  // with filesz 0x200 and memsz 0x300, the last 0x100 bytes stay zero.
  elf.image.assign(static_cast<std::size_t>(span), 0);
  for (const auto& s : *segments) {
    if (s.filesz != 0) std::memcpy(elf.image.data() + (s.vaddr - elf.base), bytes.data() + s.offset, s.filesz);
  }
  // Moves the list out, so it has to come after the copy loop, the last use of it.
  elf.segments = std::move(*segments);
  elf.sections = allocated_sections(file);
  elf.sha1 = sha1_hex(bytes);
  elf.entry = file.entry;
  return elf;
}

}  // namespace osprey::elf
