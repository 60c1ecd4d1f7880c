// Generates a synthetic boot executable and a Ghidra-like function list that
// misses some of its functions, then times the map stage on it. Two shapes:
//   osprey-map-bench DIR SCALE [RUNS]        the supported game's size times
//       SCALE, a few hundred functions unlisted;
//   osprey-map-bench DIR chain N [RUNS]      N functions, each called only by
//       the one above it, only the top one listed: discovery finds one more
//       function per round, N rounds in all.
// Writes DIR/boot.elf and DIR/ghidra-functions.csv, prints one line:
// "scale S: N rows listed, M unlisted, ..., best T ms of R runs".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <fmt/format.h>

#include "osprey/core/whole_file.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/funcs/map_stage.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/mips_code.hpp"

namespace {

using namespace osprey;
namespace mips = testing::mips;

constexpr std::uint32_t BASE = 0x100000;
constexpr std::uint32_t CODE_BYTES = 4'500'000;  // about the game's code
constexpr std::uint32_t ROWS = 20'000;           // about Ghidra's list of it
constexpr std::uint32_t UNLISTED_EVERY = 64;     // a few hundred functions Ghidra missed

struct Synthetic {
  std::vector<std::uint8_t> elf;
  std::string list;
  iso::CodeLayout layout;
  std::uint32_t rows = 0;
  std::uint32_t unlisted = 0;
  std::uint32_t code_bytes = 0;
};

/// The image as a PS2 executable loaded at BASE, with a .text section over
/// the code so that objdump -d has something to disassemble.
std::vector<std::uint8_t> executable(std::vector<std::uint8_t> image, std::uint32_t entry, std::uint32_t code_end) {
  return testing::ElfBuilder()
      .entry(entry)
      .load(BASE, std::move(image))
      .section({.name = ".text", .flags = testing::SHF_ALLOC | testing::SHF_EXECINSTR, .addr = BASE, .size = code_end - BASE})
      .build();
}

Synthetic generate(std::uint32_t scale) {
  const std::uint32_t code_end = BASE + CODE_BYTES * scale;
  const std::uint32_t rows = ROWS * scale;
  // One data block in the middle of the code, as the game has.
  const std::uint32_t block_start = (BASE + (code_end - BASE) * 3 / 4) & ~3u;
  const std::uint32_t block_end = block_start + ((code_end - BASE) / 8 & ~3u);
  const std::uint32_t ctors_start = code_end;
  const std::uint32_t ctors_words = 80 * scale;
  const std::uint32_t data_start = ctors_start + 4 * ctors_words;
  const std::uint32_t data_words = 6000 * scale;
  const std::uint32_t image_end = data_start + 4 * data_words;

  std::vector<std::uint8_t> image(image_end - BASE, 0);
  const auto put = [&](std::uint32_t address, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) image[address - BASE + i] = static_cast<std::uint8_t>(w >> (8 * i));
  };

  std::mt19937 random(12345);
  const std::uint32_t code_words_per_row = ((block_start - BASE) + (code_end - block_end)) / 4 / rows;
  std::vector<std::uint32_t> starts;
  std::uint32_t a = BASE;
  for (std::uint32_t i = 0; i < rows; ++i) {
    if (a >= block_start && a < block_end) a = block_end;
    const std::uint32_t words = std::max<std::uint32_t>(6, code_words_per_row / 2 + random() % code_words_per_row);
    if (a + 4 * words >= code_end) break;
    starts.push_back(a);
    a += 4 * words;
  }
  std::vector<std::uint32_t> ends(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint32_t end = i + 1 < starts.size() ? std::min(starts[i + 1], starts[i] < block_start && starts[i + 1] >= block_end ? block_start : starts[i + 1]) : code_end;
    ends[i] = end;
    std::uint32_t p = starts[i];
    put(p, mips::prologue(static_cast<std::uint16_t>(16 + 8 * (random() % 8))));
    for (p += 4; p + 8 < end; p += 4) {
      const std::uint32_t pick = random() % 16;
      const std::uint32_t target = starts[random() % starts.size()];
      if (pick == 0) {
        put(p, mips::jal(target));
      } else if (pick == 1 && p + 12 < end) {
        put(p, mips::lui(mips::T0, static_cast<std::uint16_t>((target + 0x8000) >> 16)));
        put(p + 4, mips::addiu(mips::T0, mips::T0, static_cast<std::uint16_t>(target & 0xFFFF)));
        p += 4;
      } else {
        put(p, mips::BODY);
      }
    }
    put(p, mips::JR_RA);
    put(p + 4, mips::NOP);
  }
  for (std::uint32_t k = 0; k < ctors_words; ++k) put(ctors_start + 4 * k, starts[random() % starts.size()]);
  for (std::uint32_t k = 0; k < data_words; ++k) {
    put(data_start + 4 * k, k % 3 == 0 ? starts[random() % starts.size()] : static_cast<std::uint32_t>(random()));
  }

  Synthetic out;
  out.layout = iso::CodeLayout{.code = {BASE, code_end},
                               .ctors = {ctors_start, data_start},
                               .no_code = {{block_start, block_end}},
                               .data = {{data_start, image_end}}};
  out.code_bytes = code_end - BASE;
  out.list = "Name,Start,End,Size\n";
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (i % UNLISTED_EVERY == 7) {
      ++out.unlisted;
      continue;
    }
    out.list += fmt::format("FUN_{:08x},{:#x},{:#x},{}\n", starts[i], starts[i], ends[i], ends[i] - starts[i]);
    ++out.rows;
  }
  out.elf = executable(std::move(image), BASE, code_end);
  return out;
}

/// Function i at BASE + 16 i calls function i - 1 and returns; function 0
/// only returns. Only the top function is listed, so each round of discovery
/// can find only the function right below the last one found.
Synthetic generate_chain(std::uint32_t functions) {
  constexpr std::uint32_t FUNCTION_BYTES = 16;
  const std::uint32_t code_end = BASE + FUNCTION_BYTES * functions;
  std::vector<std::uint8_t> image(code_end - BASE, 0);
  const auto put = [&](std::uint32_t address, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) image[address - BASE + i] = static_cast<std::uint8_t>(w >> (8 * i));
  };
  for (std::uint32_t i = 0; i < functions; ++i) {
    const std::uint32_t start = BASE + FUNCTION_BYTES * i;
    put(start, i == 0 ? mips::BODY : mips::jal(start - FUNCTION_BYTES));
    put(start + 4, mips::NOP);
    put(start + 8, mips::JR_RA);
    put(start + 12, mips::NOP);
  }
  Synthetic out;
  out.layout = iso::CodeLayout{.code = {BASE, code_end}, .ctors = {code_end, code_end}, .no_code = {}, .data = {}};
  const std::uint32_t top = code_end - FUNCTION_BYTES;
  out.list = fmt::format("Name,Start,End,Size\nFUN_{:08x},{:#x},{:#x},{}\n", top, top, code_end, FUNCTION_BYTES);
  out.rows = 1;
  out.unlisted = functions - 1;
  out.code_bytes = code_end - BASE;
  out.elf = executable(std::move(image), top, code_end);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: osprey-map-bench DIR SCALE [RUNS] | DIR chain N [RUNS]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const bool chain = std::string_view(argv[2]) == "chain";
  const int first_option = chain ? 4 : 3;
  if (chain && argc < 4) {
    std::fprintf(stderr, "usage: osprey-map-bench DIR chain N [RUNS]\n");
    return 2;
  }
  const auto scale = static_cast<std::uint32_t>(std::strtoul(argv[chain ? 3 : 2], nullptr, 10));
  const int runs = argc > first_option ? std::atoi(argv[first_option]) : 5;
  const Synthetic s = chain ? generate_chain(scale) : generate(scale);
  std::filesystem::create_directories(dir / "map");
  if (!write_file_bytes(dir / "boot.elf", {reinterpret_cast<const char*>(s.elf.data()), s.elf.size()}) ||
      !write_file_bytes(dir / "ghidra-functions.csv", s.list)) {
    std::fprintf(stderr, "cannot write to %s\n", dir.string().c_str());
    return 1;
  }

  double best = 1e30;
  std::uint64_t total_rows = 0;
  for (int run = 0; run < runs; ++run) {
    (void)pipeline::clear_stamp(pipeline::step_owner(dir / "map", funcs::MAP_STEP), dir / "map");
    const auto started = std::chrono::steady_clock::now();
    // The stage as prepare runs it: the executable read and parsed, the map built.
    const auto bytes = read_file_bytes(dir / "boot.elf");
    auto elf = bytes ? elf::read_boot_elf({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()})
                     : std::unexpected(elf::ElfError{elf::ElfError::Parse{"unreadable"}});
    if (!elf) {
      std::fprintf(stderr, "%s\n", elf.error().message().c_str());
      return 1;
    }
    auto rows = funcs::build_function_map(*elf, dir / "ghidra-functions.csv", dir / "map", s.layout);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!rows) {
      std::fprintf(stderr, "%s\n", rows.error().message().c_str());
      return 1;
    }
    best = std::min(best, ms);
    total_rows = *rows;
  }
  std::printf("scale %s%u: %u rows listed, %u unlisted, code %u bytes, %llu rows mapped, best %.1f ms of %d runs\n",
              chain ? "chain " : "", scale, s.rows, s.unlisted, s.code_bytes,
              static_cast<unsigned long long>(total_rows), best, runs);
  return 0;
}
