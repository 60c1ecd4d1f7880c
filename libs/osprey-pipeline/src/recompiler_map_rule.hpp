#pragma once

// How PS2Recomp's recompiler reads the function map and names what it
// writes: the rows it leaves out by its own rule, and the file of each
// function it keeps. The recompile step checks the recompiler's output with it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/elf/boot_elf.hpp"

namespace osprey::pipeline {

/// A section as the recompiler's ELF parser holds it.
struct RecompilerSection {
  std::uint32_t addr = 0;
  std::uint32_t size = 0;
  bool code = false;  ///< executable
};

/// The executable's sections as the recompiler sees them: its allocated
/// sections, or, when it has none, its loadable segments (the part read from
/// the file, executable when the segment is, and the zero-filled rest).
std::vector<RecompilerSection> recompiler_sections(const elf::BootElf& elf);

/// The end that the recompiler gives the function of a map row from `start`
/// to `end`, by its own rule; none when it leaves the row out, since no
/// executable section holds its start (any section will do when none is
/// executable). The end is clamped to the first section that holds the
/// start: an end of 0 or past the section is the section's end, one not past
/// the start is one instruction on where the section allows. (The recompiler
/// also leaves out a row whose clamped range is empty, which a start inside
/// its section never gives.)
std::optional<std::uint32_t> recompiled_function_end(std::span<const RecompilerSection> sections,
                                                     std::uint32_t start, std::uint32_t end);

/// The name of the file that the recompiler writes a kept row's function to
/// (`end` as recompiled_function_end gives it): the name made an identifier,
/// "_0x" and the start in lower-case hexadecimal (the end for a name
/// "entry_" and the start), ".cpp", at most 100 characters.
std::string recompiled_file_name(std::string_view name, std::uint32_t start, std::uint32_t end);

/// The address at the end of a generated function file's name, as
/// recompiled_file_name puts it there; none for another name.
std::optional<std::uint32_t> recompiled_file_address(std::string_view file_name);

}  // namespace osprey::pipeline
