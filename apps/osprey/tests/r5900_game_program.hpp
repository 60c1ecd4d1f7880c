#pragma once

// The entry of the test builds of the console program whose one known game
// is an R5900 test program (tests/support/r5900) on the synthetic disc,
// without its symbols as a disc holds it: the record's digest, code layout
// (the .text section) and runtime bindings are taken from the built program
// and its symbol listing when the program starts.

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "known_game_program.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/testing/r5900_symbols.hpp"

namespace osprey::cli::testing {

/// One runtime binding of the record: a stub of the runtime and the
/// program's function that the recompiler replaces with a call of it.
struct StubBinding {
  std::string_view stub;
  std::string_view function;
};

/// Runs the console program with the R5900 program at `elf_path` (its symbol
/// listing at `nm_path`) as the one known game; `name` is the program's
/// name in messages. Ends with 1 when the program is not built.
inline int run_with_r5900_game(int argc, char** argv, std::string_view name, const char* elf_path,
                               const char* nm_path, std::initializer_list<StubBinding> stubs) {
  const auto bytes = read_file_bytes(platform::path_from_utf8(elf_path));
  const auto nm = read_file_bytes(platform::path_from_utf8(nm_path));
  const auto fail = [&](std::string_view what) {
    std::fputs(fmt::format("{}: the R5900 program {}\n", name, what).c_str(), stderr);
    return 1;
  };
  if (!bytes || !nm) return fail("is not built");
  const auto elf = elf::read_boot_elf({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  if (!elf) return fail("is not a PS2 executable");
  const auto text = std::ranges::find(elf->sections, ".text", &elf::ElfSection::name);
  if (text == elf->sections.end()) return fail("has no .text section");

  // The record holds views: the texts live as long as the process.
  static std::vector<std::string> binding_texts;
  static std::vector<std::string_view> bindings;
  static std::string digest;
  const auto functions = osprey::testing::r5900_functions(*nm);
  for (const StubBinding& stub : stubs) {
    const auto& bound = osprey::testing::r5900_function(functions, stub.function);
    binding_texts.push_back(fmt::format("{}@0x{:08X}", stub.stub, bound.start));
  }
  bindings.assign(binding_texts.begin(), binding_texts.end());
  digest = elf->sha1;

  iso::KnownGame game = test_known_game();
  game.elf_sha1 = digest;
  game.layout.code = {text->addr, text->addr + text->size};
  game.bindings = bindings;
  return run_with_known_game(argc, argv, std::move(game));
}

}  // namespace osprey::cli::testing
