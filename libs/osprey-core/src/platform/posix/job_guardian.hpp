#pragma once

// What the POSIX process and job files share: a child started inside a job
// is started by a guardian process of the job, which relays its exit.

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "osprey/platform/job.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"

namespace osprey::platform {

/// Everything posix_spawn needs, prepared in full before a guardian is
/// forked: after the fork only async-signal-safe work is done.
struct SpawnRequest {
  const char* program = nullptr;
  bool search_path = false;  // posix_spawnp
  const posix_spawn_file_actions_t* actions = nullptr;
  const posix_spawnattr_t* attr = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
};

/// Runs the spawn; 0 or the error code that posix_spawn returned.
inline int spawn_now(const SpawnRequest& request, pid_t& pid) {
  return request.search_path ? ::posix_spawnp(&pid, request.program, request.actions, request.attr, request.argv,
                                              request.envp)
                             : ::posix_spawn(&pid, request.program, request.actions, request.attr, request.argv,
                                             request.envp);
}

/// A pidfd of the process `pid`, or -1 with errno (ENOSYS where the system
/// has none). The system call itself: glibc's wrapper is newer than some
/// systems' C library.
inline int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

/// A wait status as Child::wait reports it: the exit code, or 128 and the signal.
inline int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

/// One record on a guardian's report pipe. Records are smaller than
/// PIPE_BUF, so each arrives whole.
struct GuardianReport {
  enum Kind : std::int32_t { Started, SpawnFailed, Exited };
  std::int32_t kind = Started;
  std::int32_t value = 0;  // the child's id, the spawn's error code, the decoded exit status
};

/// The job's side of a spawn inside it (job.cpp).
struct JobInternals {
  /// Forks a guardian of the job, which starts the child and stays to
  /// collect and end everything the child starts. Gives the child's id, and
  /// the read end of the guardian's report pipe in `reports`.
  static OsResult<pid_t> spawn(Job& job, const SpawnRequest& request, OsHandle& reports);
};

}  // namespace osprey::platform
