#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_interface.hpp"
#include "osprey/testing/leftover.hpp"

namespace osprey::launcher::testing {

/// A host that records what the core asks of it.
class FakeHost final : public Host {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };

  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), nlohmann::json::parse(payload_json)});
    changed_.notify_all();
  }
  Status open_folder(const std::filesystem::path& folder) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(folder);
    return {};
  }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::filesystem::path> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  /// Waits until the events satisfy `done`; false on timeout.
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
  }
  /// Waits for the `process-status` event that ends a run.
  bool wait_for_idle(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return wait_for(
        [](const std::vector<Event>& events) {
          for (const auto& e : events) {
            if (e.name == "process-status" && !e.payload["active"].get<bool>()) return true;
          }
          return false;
        },
        timeout);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::filesystem::path> opened_;
};

/// The stand-in console program (see run_stand_in.cpp).
std::filesystem::path run_stand_in();
/// The built console program.
std::filesystem::path osprey_program();
using osprey::testing::process_alive;
/// The process id that a child writes into `file`, once it is there; 0 when
/// none came within the time.
std::uint32_t wait_for_pid_file(const std::filesystem::path& file,
                                std::chrono::milliseconds timeout = std::chrono::seconds(5));
/// Whether every one of the processes ended within the time.
bool wait_until_gone(std::initializer_list<std::uint32_t> ids,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace osprey::launcher::testing
