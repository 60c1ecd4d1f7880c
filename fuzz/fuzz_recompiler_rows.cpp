// The recompile step's account of what the recompiler keeps: the bytes
// before the first NUL are function-map lines, the bytes after it the boot
// executable. Every row is read, given its end by the recompiler's rule and
// named; a kept row's file name is at most 100 bytes and gives its address
// back (the start, or the end for a name made of its start).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "osprey/core/text_lines.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/pipeline/function_map_format.hpp"
#include "recompiler_map_rule.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  auto elf = osprey::elf::read_boot_elf(nul == std::string_view::npos ? std::span<const std::uint8_t>{}
                                                                      : std::span(data + nul + 1, size - nul - 1));
  if (!elf) return 0;
  const auto sections = osprey::pipeline::recompiler_sections(*elf);
  for (std::string_view line : osprey::split_lines(input.substr(0, nul))) {
    const auto row = osprey::pipeline::read_map_row_range(line);
    if (!row) continue;
    const auto end = osprey::pipeline::recompiled_function_end(sections, row->start, row->end);
    if (!end) continue;
    const std::string name = osprey::pipeline::recompiled_file_name(row->name, row->start, *end);
    if (name.size() > 100) std::abort();
    const auto address = osprey::pipeline::recompiled_file_address(name);
    if (!address || (*address != row->start && *address != *end)) std::abort();
  }
  return 0;
}
