// Starts one run of the stand-in (its actions come from STAND_IN_ACTIONS)
// as the launcher would, then waits to be killed. The tests kill it to show
// that the run's processes do not outlive the launcher.
#include <chrono>
#include <cstdio>
#include <thread>

#include "osprey/platform/env.hpp"
#include "runs/runner.hpp"

namespace {
class SilentHost final : public osprey::launcher::Host {
 public:
  void emit(std::string_view, std::string) override {}
  osprey::Status open_folder(const std::filesystem::path&) override { return {}; }
};
}  // namespace

int main(int argc, char** argv) {
  using namespace osprey::launcher;
  const auto args = osprey::platform::command_line_args(argc, argv);
  if (args.size() != 4) return 2;  // program, stand-in, iso, data folder
  Config config;
  config.paths.iso = args[2];
  const auto data = osprey::platform::path_from_utf8(args[3]);
  Dirs dirs{data / "data", data / "cache", data, false};
  auto state = std::make_shared<ProcessState>();
  auto started = start_run(state, std::make_shared<SilentHost>(),
                           StartRequest{osprey::platform::path_from_utf8(args[1]), config, dirs, Kind::Play});
  if (!started) {
    std::fprintf(stderr, "%s\n", one_line(started.error()).c_str());
    return 1;
  }
  std::puts("started");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::minutes(2));
  return 0;
}
