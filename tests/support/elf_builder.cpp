/*
 * Turns the segments, sections and symbols collected by the chained setters into the bytes of an
 * ELF32 file. build_with_layout appends to one growing vector: room for the headers, segment
 * bytes, section bytes, string tables, then the section header table. Offsets are noted as the
 * pieces land, and the file header is filled in at the end. Overrides in the specs change only
 * what the headers say, so a test can describe a malformed file while the layout still reports
 * where the segment bytes really are.
 */
#include "osprey/testing/elf_builder.hpp"

#include "osprey/core/byte_order.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace osprey::testing {
namespace {

constexpr std::uint16_t PN_XNUM = 0xFFFF;
constexpr std::uint16_t SHN_XINDEX = 0xFFFF;
constexpr std::size_t SEGMENT_ALIGN = 16;

// Pads with zeros; alignment must not be 0, as it is used as a divisor.
void align_to(std::vector<std::uint8_t>& out, std::size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}

// Returns where the bytes begin, after the padding. With 116 bytes in `out` and an alignment of
// 16, 12 zeros are added and the result is 128.
std::uint32_t append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes,
                     std::size_t alignment) {
  align_to(out, alignment);
  auto offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
  return offset;
}

// A string table: a leading NUL, then each added name with its NUL.
struct StringTable {
  std::vector<std::uint8_t> bytes{0};
  std::uint32_t add(const std::string& text) {
    // An empty name shares the leading NUL at offset 0. Otherwise ".text" added first gets offset
    // 1 and the next name 7, after five letters and a NUL. Equal names are stored again, not
    // shared.
    if (text.empty()) return 0;
    auto offset = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return offset;
  }
};

// A section header as written, before the table is laid out.
struct RawSection {
  std::uint32_t name = 0, type = 0, flags = 0, addr = 0, offset = 0, size = 0;
  std::uint32_t link = 0, info = 0, align = 1, entsize = 0;
};

// Binds the output and byte order together for the header fields. It keeps a reference to the
// vector, not to its data, so it stays usable while the vector grows and reallocates.
class Writer {
 public:
  Writer(std::vector<std::uint8_t>& out, bool big_endian) : out_(out), big_(big_endian) {}
  void u16(std::size_t at, std::uint16_t v) { put_u16(out_, at, v, big_); }
  void u32(std::size_t at, std::uint32_t v) { put_u32(out_, at, v, big_); }

 private:
  std::vector<std::uint8_t>& out_;
  bool big_;
};

}  // namespace

void put_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value, bool big_endian) {
  // A field past the end extends the vector with zeros; existing bytes are never cut off.
  if (bytes.size() < offset + 2) bytes.resize(offset + 2);
  const auto field = std::span(bytes).subspan(offset).first<2>();
  big_endian ? store_be16(field, value) : store_le16(field, value);
}

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value, bool big_endian) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  const auto field = std::span(bytes).subspan(offset).first<4>();
  big_endian ? store_be32(field, value) : store_le32(field, value);
}

std::vector<std::uint8_t> filler_bytes(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> out(count);
  // The cast wraps at 256. Seed 1 gives 1, 8, 15 and so on.
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
  return out;
}

ElfBuilder& ElfBuilder::big_endian(bool on) { big_endian_ = on; return *this; }
ElfBuilder& ElfBuilder::machine(std::uint16_t value) { machine_ = value; return *this; }
ElfBuilder& ElfBuilder::type(std::uint16_t value) { type_ = value; return *this; }
ElfBuilder& ElfBuilder::entry(std::uint32_t value) { entry_ = value; return *this; }
ElfBuilder& ElfBuilder::segment(ElfSegmentSpec spec) { segments_.push_back(std::move(spec)); return *this; }
ElfBuilder& ElfBuilder::section(ElfSectionSpec spec) { sections_.push_back(std::move(spec)); return *this; }
ElfBuilder& ElfBuilder::symbol(ElfSymbolSpec spec) { symbols_.push_back(std::move(spec)); return *this; }
ElfBuilder& ElfBuilder::without_shstrtab() { shstrtab_ = false; return *this; }
ElfBuilder& ElfBuilder::extended_counts() { extended_ = true; return *this; }

ElfBuilder& ElfBuilder::load(std::uint32_t vaddr, std::vector<std::uint8_t> bytes,
                             std::optional<std::uint32_t> memsz, std::uint32_t flags) {
  ElfSegmentSpec spec;
  spec.vaddr = vaddr;
  spec.bytes = std::move(bytes);
  spec.memsz = memsz;
  spec.flags = flags;
  return segment(std::move(spec));
}

ElfFileBytes ElfBuilder::build_with_layout() const {
  ElfFileBytes file;
  auto& out = file.bytes;
  auto& layout = file.layout;
  out.assign(ELF32_HEADER_SIZE, 0);
  Writer w(out, big_endian_);

  // Program headers right after the file header, their bytes after them.
  const std::size_t phnum = segments_.size();
  // Stays 0 when there are no segments, which in ELF means there is no program header table.
  if (phnum > 0) layout.phoff = static_cast<std::uint32_t>(ELF32_HEADER_SIZE);
  // The table's room is taken before any segment bytes are appended, so they land behind it. Two
  // segments end the table at 52 + 2 * 32 = 116, and the first bytes go to 128.
  out.resize(ELF32_HEADER_SIZE + phnum * ELF32_PHDR_SIZE, 0);
  // A segment without bytes gets an offset too, which keeps this list in step with segments_.
  for (const auto& seg : segments_) layout.segment_offsets.push_back(append(out, seg.bytes, SEGMENT_ALIGN));
  for (std::size_t i = 0; i < phnum; ++i) {
    const auto& seg = segments_[i];
    auto filesz = static_cast<std::uint32_t>(seg.bytes.size());
    std::size_t at = layout.phoff + i * ELF32_PHDR_SIZE;
    w.u32(at + 0, seg.type);
    // Only the header field takes the override; segment_offsets keeps the real place.
    w.u32(at + 4, seg.offset.value_or(layout.segment_offsets[i]));
    w.u32(at + 8, seg.vaddr);
    // The physical address repeats the virtual one.
    w.u32(at + 12, seg.vaddr);
    w.u32(at + 16, seg.filesz.value_or(filesz));
    w.u32(at + 20, seg.memsz.value_or(filesz));
    w.u32(at + 24, seg.flags);
    w.u32(at + 28, SEGMENT_ALIGN);
  }

  // Sections: the null one, the given ones, the symbol table, the names.
  StringTable names;
  std::vector<RawSection> raw(1);
  for (const auto& spec : sections_) {
    RawSection s;
    // The argument of value_or is evaluated in either case, so the name enters the table even when
    // its offset is overridden.
    s.name = spec.name_offset.value_or(names.add(spec.name));
    s.type = spec.type;
    s.flags = spec.flags;
    s.addr = spec.addr;
    s.size = spec.size.value_or(static_cast<std::uint32_t>(spec.bytes.size()));
    if (!spec.bytes.empty()) {
      s.offset = append(out, spec.bytes, 4);
    } else {
      for (std::size_t i = 0; i < phnum; ++i) {
        const auto& seg = segments_[i];
        // Summed in 64 bits so that a segment reaching the top of the address space does not wrap:
        // 0xFFFFFF00 + 0x100 is 0x100000000, not 0.
        std::uint64_t end = std::uint64_t{seg.vaddr} + seg.memsz.value_or(static_cast<std::uint32_t>(seg.bytes.size()));
        if (spec.addr >= seg.vaddr && spec.addr < end) {
          // The first segment holding the address wins. For a segment at 0x100000 stored at 128,
          // address 0x100010 gives 144. Without a match the offset stays 0.
          s.offset = layout.segment_offsets[i] + (spec.addr - seg.vaddr);
          break;
        }
      }
    }
    if (spec.offset) s.offset = *spec.offset;
    s.link = spec.link;
    s.info = spec.info;
    s.entsize = spec.entsize;
    raw.push_back(s);
  }
  if (!symbols_.empty()) {
    StringTable symbol_names;
    // Starts with the all-zero null symbol that ELF requires, so the first symbol given has index
    // 1.
    std::vector<std::uint8_t> table(ELF32_SYM_SIZE, 0);
    for (const auto& sym : symbols_) {
      std::size_t at = table.size();
      table.resize(at + ELF32_SYM_SIZE, 0);
      put_u32(table, at + 0, symbol_names.add(sym.name), big_endian_);
      put_u32(table, at + 4, sym.value, big_endian_);
      put_u32(table, at + 8, sym.size, big_endian_);
      // Binding goes in the high four bits and type in the low four: a global function is (1 << 4)
      // | 2 = 0x12.
      table[at + 12] = static_cast<std::uint8_t>((sym.bind << 4) | (sym.type & 0xF));
      put_u16(table, at + 14, sym.shndx, big_endian_);
    }
    RawSection symtab;
    symtab.name = names.add(".symtab");
    symtab.type = SHT_SYMTAB;
    symtab.offset = append(out, table, 4);
    symtab.size = static_cast<std::uint32_t>(table.size());
    // The symbol table is about to take index raw.size(), and its string table must follow
    // directly to match this link. With two sections given, they get 3 and 4.
    symtab.link = static_cast<std::uint32_t>(raw.size() + 1);
    symtab.info = 1;
    symtab.align = 4;
    symtab.entsize = ELF32_SYM_SIZE;
    raw.push_back(symtab);
    RawSection strtab;
    strtab.name = names.add(".strtab");
    strtab.type = SHT_STRTAB;
    strtab.offset = append(out, symbol_names.bytes, 1);
    strtab.size = static_cast<std::uint32_t>(symbol_names.bytes.size());
    raw.push_back(strtab);
  }
  if (shstrtab_) {
    RawSection shstrtab;
    shstrtab.name = names.add(".shstrtab");
    shstrtab.type = SHT_STRTAB;
    // Taken before the push, so it is the index this section is about to get.
    layout.shstrndx = static_cast<std::uint32_t>(raw.size());
    raw.push_back(shstrtab);
    // The table is complete only now that its own name is in it.
    raw.back().offset = append(out, names.bytes, 1);
    raw.back().size = static_cast<std::uint32_t>(names.bytes.size());
  }

  // A lone null section is written only for extended counts, which need it to hold the real
  // values.
  const std::size_t shnum = raw.size() > 1 || extended_ ? raw.size() : 0;
  if (extended_) {
    // Must happen before the loop below copies raw[0] into the file.
    raw[0].size = static_cast<std::uint32_t>(shnum);
    raw[0].info = static_cast<std::uint32_t>(phnum);
    raw[0].link = layout.shstrndx;
  }
  if (shnum > 0) {
    align_to(out, 4);
    layout.shoff = static_cast<std::uint32_t>(out.size());
    out.resize(out.size() + shnum * ELF32_SHDR_SIZE, 0);
    for (std::size_t i = 0; i < shnum; ++i) {
      const auto& s = raw[i];
      std::size_t at = layout.shoff + i * ELF32_SHDR_SIZE;
      w.u32(at + 0, s.name);
      w.u32(at + 4, s.type);
      w.u32(at + 8, s.flags);
      w.u32(at + 12, s.addr);
      w.u32(at + 16, s.offset);
      w.u32(at + 20, s.size);
      w.u32(at + 24, s.link);
      w.u32(at + 28, s.info);
      // RawSection defaults to an alignment of 1, but the null section's header must be zero here.
      w.u32(at + 32, i == 0 ? 0 : s.align);
      w.u32(at + 36, s.entsize);
    }
  }

  // The file header last, once every offset is known.
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, static_cast<std::uint8_t>(big_endian_ ? 2 : 1), 1};
  // Covers seven of the 16 identification bytes; the others keep the zeros from the first assign.
  std::copy(std::begin(ident), std::end(ident), out.begin());
  w.u16(16, type_);
  w.u16(18, machine_);
  w.u32(20, 1);
  w.u32(24, entry_);
  w.u32(28, layout.phoff);
  w.u32(32, layout.shoff);
  w.u32(36, 0);
  w.u16(40, static_cast<std::uint16_t>(ELF32_HEADER_SIZE));
  w.u16(42, static_cast<std::uint16_t>(ELF32_PHDR_SIZE));
  w.u16(44, extended_ ? PN_XNUM : static_cast<std::uint16_t>(phnum));
  w.u16(46, static_cast<std::uint16_t>(ELF32_SHDR_SIZE));
  w.u16(48, extended_ ? 0 : static_cast<std::uint16_t>(shnum));
  w.u16(50, extended_ ? SHN_XINDEX : static_cast<std::uint16_t>(layout.shstrndx));
  return file;
}

std::vector<std::uint8_t> minimal_ps2_elf() {
  return ElfBuilder()
      .entry(0x100008)
      .load(0x100000, filler_bytes(64), std::nullopt, PF_R | PF_X)
      .load(0x100040, {}, 0x100, PF_R | PF_W)
      .section({.name = ".text", .flags = SHF_ALLOC | SHF_EXECINSTR, .addr = 0x100000, .size = 64})
      .section({.name = ".bss", .type = SHT_NOBITS, .flags = SHF_ALLOC | SHF_WRITE, .addr = 0x100040, .size = 0x100})
      .build();
}

}  // namespace osprey::testing
