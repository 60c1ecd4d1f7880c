#include "osprey/platform/job.hpp"

#include <windows.h>

namespace osprey::platform {

struct Job::State {
  HANDLE job = nullptr;
};

Job::Job(std::unique_ptr<State> state) : state_(std::move(state)) {}
Job::Job(Job&&) noexcept = default;
Job& Job::operator=(Job&&) noexcept = default;

// Closing the last handle of a kill-on-close job ends everything in it.
Job::~Job() {
  if (state_ && state_->job) ::CloseHandle(state_->job);
}

OsResult<Job> Job::create() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (!job) return std::unexpected(last_os_error("CreateJobObjectW"));
  auto state = std::make_unique<State>();
  state->job = job;
  return Job(std::move(state));
}

OsResult<void> Job::set_kill_on_close() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(state_->job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return std::unexpected(last_os_error("SetInformationJobObject"));
  }
  return {};
}

OsResult<void> Job::assign(const Child& child) {
  HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, child.id());
  if (!process) return std::unexpected(last_os_error("OpenProcess"));
  const BOOL ok = ::AssignProcessToJobObject(state_->job, process);
  auto error = last_os_error("AssignProcessToJobObject");
  ::CloseHandle(process);
  if (!ok) return std::unexpected(error);
  return {};
}

OsResult<void> Job::terminate(std::uint32_t exit_code) {
  if (!::TerminateJobObject(state_->job, exit_code)) return std::unexpected(last_os_error("TerminateJobObject"));
  return {};
}

}  // namespace osprey::platform
