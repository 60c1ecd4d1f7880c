#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "host/host_interface.hpp"
#include "host/launcher_app.hpp"

namespace osprey::launcher {

/// Runs blocking command bodies off the event loop, each on its own thread;
/// the pool joins them all when it is destroyed.
class BlockingPool {
 public:
  BlockingPool() = default;
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  void run(std::function<void()> task);

 private:
  std::mutex mutex_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
};

/// The page's commands. Answers through `reply` (at once for the sync
/// commands, from the pool for the others). Returns false for a name that
/// is not one of the launcher's commands; nothing is answered then.
bool dispatch_command(const Launcher& launcher, const std::shared_ptr<Host>& host, BlockingPool& pool,
                      std::string_view name, std::string_view args_json, const Reply& reply);

/// The failure text for an unknown command.
std::string unknown_command_text(std::string_view name);

}  // namespace osprey::launcher
