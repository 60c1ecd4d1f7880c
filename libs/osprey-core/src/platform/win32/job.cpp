/*
 * Groups child processes in a Windows job object so that they can be ended together. A Job comes
 * from create, receives children through assign, and ends them through terminate or, once
 * set_kill_on_close has succeeded, when its handle is closed. The handle lives in State, which
 * moves with the Job, so a moved-from Job must not be used for these calls.
 */
#include "osprey/platform/job.hpp"

#include <windows.h>

#include "platform/win32/handle.hpp"

namespace osprey::platform {

struct Job::State {
  OsHandle job;
};

Job::Job(std::unique_ptr<State> state) : state_(std::move(state)) {}
Job::Job(Job&&) noexcept = default;
Job& Job::operator=(Job&&) noexcept = default;

// Closing the last handle of a kill-on-close job ends everything in it.
Job::~Job() = default;

OsResult<Job> Job::create() {
  OsHandle job = win32::own(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return std::unexpected(last_os_error("CreateJobObjectW"));
  auto state = std::make_unique<State>();
  state->job = std::move(job);
  return Job(std::move(state));
}

OsResult<void> Job::set_kill_on_close() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // The call sets the whole group of limits; the zeroed rest means no other limit applies.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(win32::raw(state_->job), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return std::unexpected(last_os_error("SetInformationJobObject"));
  }
  return {};
}

OsResult<void> Job::assign(const Child& child) {
  // These two rights are what AssignProcessToJobObject requires. The id cannot pass to another
  // process meanwhile, because the Child keeps its process handle open.
  const OsHandle process = win32::own(::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, child.id()));
  if (!process.valid()) return std::unexpected(last_os_error("OpenProcess"));
  if (!::AssignProcessToJobObject(win32::raw(state_->job), win32::raw(process))) {
    return std::unexpected(last_os_error("AssignProcessToJobObject"));
  }
  return {};
}

OsResult<void> Job::terminate(std::uint32_t exit_code) {
  if (!::TerminateJobObject(win32::raw(state_->job), exit_code)) return std::unexpected(last_os_error("TerminateJobObject"));
  return {};
}

}  // namespace osprey::platform
