// Runs the recompile step of `prepare` once on a fresh output folder and
// prints, in milliseconds: the whole step, and the step's own work apart from
// the recompiler (reading the map and the recompiler for the stamp, writing
// config.toml, scanning the output), each timed on its own after the run.
// Usage: osprey-recompile-bench <ps2_recomp> <elf> <functions.csv> <rows> <recomp dir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "osprey/elf/sha1.hpp"
#include "osprey/pipeline/recompile.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string digest(const std::string& bytes) {
  return osprey::sha1_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace

int main(int argc, char** argv) {
  namespace pipeline = osprey::pipeline;
  namespace fs = std::filesystem;
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <ps2_recomp> <elf> <functions.csv> <rows> <recomp dir>\n", argv[0]);
    return 2;
  }
  const fs::path exe = argv[1];
  const fs::path recomp = argv[5];
  fs::remove_all(recomp);
  fs::create_directories(recomp);
  const pipeline::RecompileInput input{argv[2], std::string(40, '0'), argv[3], {}, std::stoull(argv[4])};

  // The progress lines go to standard output; the figures to standard error.
  const auto start = Clock::now();
  const auto status = pipeline::run_recompiler(exe, input, recomp);
  const double step = ms_since(start);
  if (!status) {
    std::fprintf(stderr, "recompile_bench: %s\n", status.error().message().c_str());
    return 1;
  }

  const auto own = Clock::now();
  const std::string stamp = pipeline::recompile_stamp_text(input.elf_sha1, digest(read(input.map_csv)), digest(read(exe)),
                                                           digest(pipeline::recompile_config_text(
                                                               input.elf_path, input.map_csv, recomp / "src", {})));
  std::ofstream(recomp / "config-again.toml") << stamp;
  const auto scanned = pipeline::scan_generated_code(recomp / "src");
  const double own_ms = ms_since(own);
  std::fprintf(stderr, "step %.1f own %.1f files %llu\n", step, own_ms,
               static_cast<unsigned long long>(scanned ? scanned->entries : 0));
  return 0;
}
