// Runs the extract stage on one image, for the benchmark:
//   osprey-extract-run IMAGE DISC_FOLDER
// Exits 0 on success, 1 with the error report on standard error.

#include <cstdio>
#include <string>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/iso/disc.hpp"
#include "osprey/pipeline/extract.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/system.hpp"

int main(int argc, char** argv) {
  using namespace osprey;
  platform::init_console_process();
  const std::vector<std::string> args = platform::command_line_args(argc, argv);
  if (args.size() != 3) {
    std::fputs("usage: osprey-extract-run IMAGE DISC_FOLDER\n", stderr);
    return 2;
  }
  const auto image = platform::path_from_utf8(args[1]);
  auto disc = iso::inspect_disc(image, {});
  Status status = disc ? pipeline::extract_disc(*disc, image, platform::path_from_utf8(args[2]))
                       : Status(std::unexpected(std::move(disc.error())));
  if (!status) {
    std::fputs(format_report(status.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}
