#include "osprey/platform/job.hpp"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace osprey::platform {

struct Job::State {
  pid_t guardian = -1;
  int pipe_write = -1;  // the guardian sees end-of-file when this closes
  std::mutex mutex;
  std::vector<pid_t> groups;
};

namespace {

constexpr int MAX_GROUPS = 64;

// The guardian's whole life, after fork: only async-signal-safe calls. It
// reads the group ids the job sends and kills every group at end-of-file.
[[noreturn]] void guard(int pipe_read) {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(sig, &ignore, nullptr);
  ::setpgid(0, 0);  // out of the terminal's process group
  pid_t groups[MAX_GROUPS];
  int count = 0;
  while (true) {
    pid_t group = 0;
    const ssize_t n = ::read(pipe_read, &group, sizeof group);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof group)) break;
    if (count < MAX_GROUPS) groups[count++] = group;
  }
  for (int i = 0; i < count; ++i) ::kill(-groups[i], SIGKILL);
  ::_exit(0);
}

void close_other_descriptors(int keep) {
  if (::close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0 && ::close_range(keep + 1, ~0U, 0) == 0) return;
  for (int fd = 3; fd < 65536; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

}  // namespace

Job::Job(std::unique_ptr<State> state) : state_(std::move(state)) {}
Job::Job(Job&&) noexcept = default;
Job& Job::operator=(Job&&) noexcept = default;

Job::~Job() {
  if (!state_) return;
  (void)terminate(1);
  if (state_->pipe_write >= 0) ::close(state_->pipe_write);
  if (state_->guardian > 0) {
    while (::waitpid(state_->guardian, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

OsResult<Job> Job::create() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error("pipe2"));
  const pid_t pid = ::fork();
  if (pid < 0) {
    auto error = last_os_error("fork");
    ::close(fds[0]);
    ::close(fds[1]);
    return std::unexpected(error);
  }
  if (pid == 0) {
    // Keep only the read end; any other descriptor held here (a pipe of
    // another child, say) would keep its far end from seeing end-of-file.
    ::close(fds[1]);
    close_other_descriptors(fds[0]);
    guard(fds[0]);
  }
  ::close(fds[0]);
  auto state = std::make_unique<State>();
  state->guardian = pid;
  state->pipe_write = fds[1];
  return Job(std::move(state));
}

OsResult<void> Job::set_kill_on_close() { return {}; }

OsResult<void> Job::assign(const Child& child) {
  const pid_t group = static_cast<pid_t>(child.id());
  // The child was started as the leader of its own group.
  if (::getpgid(group) != group) return std::unexpected(os_error_from_code(EPERM, "getpgid"));
  std::lock_guard lock(state_->mutex);
  if (::write(state_->pipe_write, &group, sizeof group) != static_cast<ssize_t>(sizeof group)) {
    return std::unexpected(last_os_error("write"));
  }
  state_->groups.push_back(group);
  return {};
}

OsResult<void> Job::terminate(std::uint32_t /*exit_code*/) {
  std::lock_guard lock(state_->mutex);
  for (const pid_t group : state_->groups) {
    if (::kill(-group, SIGKILL) != 0 && errno != ESRCH) return std::unexpected(last_os_error("kill"));
  }
  return {};
}

}  // namespace osprey::platform
