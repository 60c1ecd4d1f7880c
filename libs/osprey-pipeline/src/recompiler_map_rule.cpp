/*
 * Works out, from an executable's sections and one map row, where the recompiler ends a function
 * and which .cpp file it writes, and reads the address back out of such a name. The list from
 * recompiler_sections is searched for the row's start by recompiled_function_end, whose result
 * then goes into recompiled_file_name, because some names carry the end instead of the start. No
 * state is kept between the calls.
 */
#include "recompiler_map_rule.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"
#include "osprey/core/numbers.hpp"

namespace osprey::pipeline {
namespace {

constexpr std::uint32_t PF_X = 0x1;
constexpr std::uint32_t INSTRUCTION_SIZE = 4;
constexpr std::size_t MAX_FILE_NAME = 100;
constexpr std::string_view SOURCE_EXTENSION = ".cpp";
constexpr std::string_view ADDRESS_MARK = "_0x";
constexpr std::string_view ENTRY_PREFIX = "entry_";

// The C++ keywords that the recompiler renames a function from, with "ps2_" before it.
constexpr std::array<std::string_view, 92> CXX_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
    "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
};

// The recompiler compares addresses in 32 bits: a section that reaches the
// top of the address space holds nothing.
bool holds(const RecompilerSection& section, std::uint32_t address) {
  return address >= section.addr && address < static_cast<std::uint32_t>(section.addr + section.size);
}

// The first match in list order wins, and the pointer refers into the caller's span. Once one
// section is executable, an address held only by data gives null, which drops the map row.
const RecompilerSection* function_section(std::span<const RecompilerSection> sections, std::uint32_t address) {
  const auto code = std::ranges::find_if(sections, [&](const auto& s) { return s.code && holds(s, address); });
  if (code != sections.end()) return &*code;
  // An executable without executable sections: any section will do.
  if (std::ranges::any_of(sections, &RecompilerSection::code)) return nullptr;
  const auto any = std::ranges::find_if(sections, [&](const auto& s) { return holds(s, address); });
  return any != sections.end() ? &*any : nullptr;
}

// Needs a start that the section holds, so that `last` lies above it. In a section from 0x100000
// to 0x101000, start 0x100010 gives 0x101000 for end 0 and 0x100014 for end 0x100010; start and
// end 0x100FFE leave no room for four bytes and give 0x101000.
std::uint32_t clamped_end(const RecompilerSection& section, std::uint32_t start, std::uint32_t end) {
  const std::uint64_t section_end = std::uint64_t{section.addr} + section.size;
  const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(section_end, 0xFFFFFFFF));
  if (end == 0 || end > last) end = last;
  if (end <= start) end = std::uint64_t{start} + INSTRUCTION_SIZE <= section_end ? start + INSTRUCTION_SIZE : last;
  return end;
}

bool is_identifier_char(char c) { return ascii_is_alnum(c) || c == '_'; }

/// The name as the recompiler turns it into a C++ identifier.
std::string identifier_of(std::string_view name) {
  std::string id;
  for (char c : name) id.push_back(is_identifier_char(c) ? c : '_');
  if (id.empty()) return "func";
  if (!ascii_is_alpha(id.front()) && id.front() != '_') id.insert(id.begin(), '_');
  if (id == "main") return "ps2_main";
  // C++ reserves these names. The test comes after the replacements above, so "~Foo" turns into
  // "_Foo" and then "ps2__Foo", while "3d-init" stays at "_3d_init".
  const bool reserved = id.size() >= 2 && id[0] == '_' && (id[1] == '_' || (id[1] >= 'A' && id[1] <= 'Z'));
  if (reserved || std::ranges::find(CXX_KEYWORDS, id) != CXX_KEYWORDS.end()) id.insert(0, "ps2_");
  return id;
}

}  // namespace

std::vector<RecompilerSection> recompiler_sections(const elf::BootElf& elf) {
  std::vector<RecompilerSection> sections;
  for (const elf::ElfSection& s : elf.sections) sections.push_back({s.addr, s.size, s.executable});
  if (!sections.empty()) return sections;
  for (const elf::ElfSegment& s : elf.segments) {
    if (s.filesz > 0) sections.push_back({s.vaddr, s.filesz, (s.flags & PF_X) != 0});
    // Listed apart and never as code, so a start in the zero-filled part is refused while another
    // segment is executable.
    if (s.memsz > s.filesz) sections.push_back({s.vaddr + s.filesz, s.memsz - s.filesz, false});
  }
  return sections;
}

std::optional<std::uint32_t> recompiled_function_end(std::span<const RecompilerSection> sections,
                                                     std::uint32_t start, std::uint32_t end) {
  const RecompilerSection* section = function_section(sections, start);
  if (!section) return std::nullopt;
  return clamped_end(*section, start, end);
}

std::string recompiled_file_name(std::string_view name, std::uint32_t start, std::uint32_t end) {
  const std::string id = identifier_of(name);
  // A function Ghidra named after its start is told apart by its end.
  const bool entry = id.starts_with(ENTRY_PREFIX) && id == fmt::format("{}{:x}", ENTRY_PREFIX, start);
  // "entry_100008" from 0x100008 to 0x100010 gives "entry_100008_0x100010"; "entry_00100008" fails
  // the comparison on its zeros and gets the start.
  std::string base = fmt::format("{}{}{:x}", id, ADDRESS_MARK, entry ? end : start);
  if (base.size() + SOURCE_EXTENSION.size() > MAX_FILE_NAME) {
    // The name is cut, never the address.
    const std::size_t mark = base.rfind(ADDRESS_MARK);
    // A 120-character identifier with "_0x100008" has room = 100 - 4 - 9 = 87, so 33 characters go
    // and the file name is exactly 100 long.
    const std::size_t room = MAX_FILE_NAME - SOURCE_EXTENSION.size() - (base.size() - mark);
    base.erase(std::min(room, mark), mark - std::min(room, mark));
  }
  return base + std::string(SOURCE_EXTENSION);
}

std::optional<std::uint32_t> recompiled_file_address(std::string_view file_name) {
  if (!file_name.ends_with(SOURCE_EXTENSION)) return std::nullopt;
  file_name.remove_suffix(SOURCE_EXTENSION.size());
  // The last mark counts, as the function's own name may hold one: "f_0x20_0x100008.cpp" gives
  // 0x100008. For an "entry_" name the result can be the function's end.
  const std::size_t mark = file_name.rfind(ADDRESS_MARK);
  if (mark == std::string_view::npos) return std::nullopt;
  return parse_u32_digits(file_name.substr(mark + ADDRESS_MARK.size()), 16);
}

}  // namespace osprey::pipeline
