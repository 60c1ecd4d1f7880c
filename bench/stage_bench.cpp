// Stages a PS2Recomp checkout, generated code and a runtime host into a stage
// folder once, as the stage step of `prepare` does, and prints its summary.
// Usage: osprey-stage-bench <checkout> <runtime host> <generated> <stage>

#include <cstdio>
#include <filesystem>

#include "osprey/pipeline/staging.hpp"
#include "osprey/platform/env.hpp"

int main(int argc, char** argv) {
  namespace pipeline = osprey::pipeline;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <checkout> <runtime host> <generated> <stage>\n", argv[0]);
    return 2;
  }
  const pipeline::StageSources sources{argv[1], argv[2], argv[3]};
  std::filesystem::create_directories(argv[4]);
  const auto staged = pipeline::stage_build_tree(sources, argv[4]);
  if (!staged) {
    std::fprintf(stderr, "stage_bench: %s\n", staged.error().message().c_str());
    return 1;
  }
  return 0;
}
