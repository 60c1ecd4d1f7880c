#include "osprey/platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>

#include "osprey/platform/fs.hpp"
#include "platform/posix/job_guardian.hpp"

extern char** environ;

namespace osprey::platform {

// ---- PipeReader ----------------------------------------------------------

OsResult<std::size_t> PipeReader::read(std::span<char> buffer) {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(EBADF));
  while (true) {
    const ssize_t n = ::read(static_cast<int>(handle_.get()), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

namespace {

/// Waits until `fd` is readable (or hung up) or the deadline has passed;
/// whether it is readable.
OsResult<bool> wait_readable(int fd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, left.count() > 0 ? static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)) : 0);
    if (n > 0) return true;
    if (n == 0) {
      if (left.count() <= 0) return false;
      continue;  // woken early by the clock's rounding
    }
    if (errno != EINTR) return std::unexpected(last_os_error("poll"));
  }
}

}  // namespace

OsResult<std::optional<std::size_t>> PipeReader::read(std::span<char> buffer, const ReadStop& stop) {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(EBADF));
  // The stop is looked at first: once it is set, nothing more is read.
  pollfd watched[2] = {{static_cast<int>(stop.handle()), POLLIN, 0}, {static_cast<int>(handle_.get()), POLLIN, 0}};
  while (true) {
    const int n = ::poll(watched, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error("poll"));
    }
    if (watched[0].revents != 0) return std::optional<std::size_t>();
    if (watched[1].revents != 0) break;
  }
  auto got = read(buffer);
  if (!got) return std::unexpected(got.error());
  return std::optional<std::size_t>(*got);
}

// ---- ReadStop ------------------------------------------------------------

OsResult<ReadStop> ReadStop::create() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(last_os_error("eventfd"));
  return ReadStop(OsHandle(fd));
}

void ReadStop::stop() {
  // The counter stays above zero, so every poll of it sees it from now on.
  const std::uint64_t one = 1;
  while (::write(static_cast<int>(handle_.get()), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// ---- Child ---------------------------------------------------------------

struct Child::State {
  pid_t pid = -1;
  std::optional<int> exit_code;  // set once the child is reaped
  std::optional<PipeReader> out;
  std::optional<PipeReader> err;
  // A child started inside a job is its guardian's to reap; its exit comes
  // through this pipe.
  OsHandle guardian_reports;
  // A plain child's pidfd, opened by the first bounded wait; none where the
  // system has none to give.
  OsHandle pidfd;
  bool pidfd_tried = false;
};

namespace {

constexpr const char* NULL_DEVICE = "/dev/null";

// Both ends close on exec; the child gets its end through dup2.
struct Pipe {
  OsHandle read;
  OsHandle write;
};

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// The spawn calls return their error instead of setting errno.
OsResult<void> check(int rc, std::string_view call) {
  if (rc != 0) return std::unexpected(os_error_from_code(rc, call));
  return {};
}

// Sets up one output stream of the child: a pipe, this process's stream or
// the null device.
OsResult<void> connect_output(SpawnSetup& setup, Stdio mode, int target, Pipe& pipe) {
  switch (mode) {
    case Stdio::Pipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error("pipe2"));
      pipe.read = OsHandle(fds[0]);
      pipe.write = OsHandle(fds[1]);
      return check(::posix_spawn_file_actions_adddup2(&setup.actions_, fds[1], target),
                   "posix_spawn_file_actions_adddup2");
    }
    case Stdio::Null:
      return check(::posix_spawn_file_actions_addopen(&setup.actions_, target, NULL_DEVICE, O_WRONLY, 0),
                   "posix_spawn_file_actions_addopen");
    case Stdio::Inherit:
      return {};
  }
  return {};
}

// Standard input from the null device, the output streams, the working
// folder and the signal state of the child.
OsResult<void> set_up(SpawnSetup& setup, const Command& command, Pipe& out_pipe, Pipe& err_pipe) {
  auto ok = check(::posix_spawn_file_actions_addopen(&setup.actions_, 0, NULL_DEVICE, O_RDONLY, 0),
                  "posix_spawn_file_actions_addopen");
  if (ok) ok = connect_output(setup, command.out, 1, out_pipe);
  if (ok) ok = connect_output(setup, command.err, 2, err_pipe);
  if (ok && command.cwd) {
    ok = check(::posix_spawn_file_actions_addchdir_np(&setup.actions_, command.cwd->c_str()),
               "posix_spawn_file_actions_addchdir_np");
  }
  // The console program ignores SIGPIPE; its children get the default back.
  // So does a job's guardian with the signals that end a process.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  if (command.job) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
  }
  sigset_t mask;
  sigemptyset(&mask);
  if (ok) ok = check(::posix_spawnattr_setsigdefault(&setup.attr_, &defaults), "posix_spawnattr_setsigdefault");
  if (ok) ok = check(::posix_spawnattr_setsigmask(&setup.attr_, &mask), "posix_spawnattr_setsigmask");
  if (ok) {
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (command.job) {
      flags |= POSIX_SPAWN_SETPGROUP;
      ok = check(::posix_spawnattr_setpgroup(&setup.attr_, 0), "posix_spawnattr_setpgroup");
    }
    if (ok) ok = check(::posix_spawnattr_setflags(&setup.attr_, flags), "posix_spawnattr_setflags");
  }
  return ok;
}

}  // namespace

OsResult<Child> Child::spawn(const Command& command) {
  std::vector<std::string> args = command.args;
  if (command.raw_args) {
    for (auto& arg : split_windows_command_line(*command.raw_args)) args.push_back(std::move(arg));
  }
  for (const auto& arg : args) {
    if (arg.find('\0') != std::string::npos) return std::unexpected(os_error_from_code(EINVAL, "an argument holds a NUL"));
  }

  // A relative program path is taken from this process's folder, not from
  // the child's working folder that the spawn changes to first.
  std::filesystem::path program = command.program;
  const bool search_path = !program.native().empty() && program.native().find('/') == std::string::npos;
  if (!search_path && program.is_relative() && command.cwd) {
    auto cwd = current_dir();
    if (!cwd) return std::unexpected(cwd.error());
    program = *cwd / program;
  }

  SpawnSetup setup;
  Pipe out_pipe;
  Pipe err_pipe;
  if (auto ok = set_up(setup, command, out_pipe, err_pipe); !ok) return std::unexpected(ok.error());

  std::vector<char*> argv;
  std::string program_text = command.program.native();
  argv.push_back(program_text.data());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_texts;
  std::vector<char*> envp;
  char** env = environ;
  if (command.env) {
    for (const auto& [name, value] : command.env->entries()) env_texts.push_back(name + "=" + value);
    for (auto& text : env_texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  const SpawnRequest request{program.c_str(), search_path, &setup.actions_, &setup.attr_, argv.data(), env};
  auto state = std::make_unique<State>();
  if (command.job) {
    auto pid = JobInternals::spawn(*command.job, request, state->guardian_reports);
    if (!pid) return std::unexpected(pid.error());
    state->pid = *pid;
  } else if (const int rc = spawn_now(request, state->pid); rc != 0) {
    return std::unexpected(os_error_from_code(rc, search_path ? "posix_spawnp" : "posix_spawn"));
  }
  if (out_pipe.read.valid()) state->out.emplace(out_pipe.read.release());
  if (err_pipe.read.valid()) state->err.emplace(err_pipe.read.release());
  return Child(std::move(state));
}

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;

namespace {

// Takes the guardian's report of the child's exit, waiting for it or not.
OsResult<std::optional<int>> guardian_exit(OsHandle& reports, bool wait) {
  const int fd = static_cast<int>(reports.get());
  if (!wait) {
    auto ready = wait_readable(fd, std::chrono::steady_clock::now());
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::optional<int>();
  }
  GuardianReport report{};
  ssize_t n = -1;
  do {
    n = ::read(fd, &report, sizeof report);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof report) || report.kind != GuardianReport::Exited) {
    return std::unexpected(
        os_error_from_code(ECHILD, "the job's guardian process died, so the child's exit cannot be known"));
  }
  reports.reset();
  return std::optional<int>(report.value);
}

}  // namespace

Child::~Child() {
  // Reap a child that has already ended so that it leaves no zombie; one
  // that still runs is left running.
  if (state_ && !state_->exit_code && !state_->guardian_reports.valid()) {
    int status = 0;
    ::waitpid(state_->pid, &status, WNOHANG);
  }
}

std::optional<PipeReader> Child::take_stdout() { return std::exchange(state_->out, std::nullopt); }
std::optional<PipeReader> Child::take_stderr() { return std::exchange(state_->err, std::nullopt); }

OsResult<std::optional<int>> Child::try_wait() {
  if (state_->exit_code) return state_->exit_code;
  if (state_->guardian_reports.valid()) {
    auto exit = guardian_exit(state_->guardian_reports, false);
    if (exit && *exit) state_->exit_code = *exit;
    return exit;
  }
  int status = 0;
  while (true) {
    const pid_t rc = ::waitpid(state_->pid, &status, WNOHANG);
    if (rc == 0) return std::optional<int>();
    if (rc == state_->pid) break;
    if (errno != EINTR) return std::unexpected(last_os_error("waitpid"));
  }
  state_->exit_code = decode_status(status);
  return state_->exit_code;
}

OsResult<std::optional<int>> Child::wait_for(std::chrono::milliseconds limit) {
  if (state_->exit_code || limit.count() <= 0) return try_wait();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (state_->guardian_reports.valid()) {
    auto ready = wait_readable(static_cast<int>(state_->guardian_reports.get()), deadline);
    if (!ready) return std::unexpected(ready.error());
    return try_wait();
  }
  // The child is not reaped yet, so its id cannot name another process.
  if (!state_->pidfd_tried) {
    state_->pidfd_tried = true;
    const int fd = open_pidfd(state_->pid);
    if (fd >= 0) state_->pidfd = OsHandle(fd);
  }
  if (state_->pidfd.valid()) {
    auto ready = wait_readable(static_cast<int>(state_->pidfd.get()), deadline);
    if (!ready) return std::unexpected(ready.error());
    return try_wait();
  }
  // Without a pidfd: looks every 10 ms.
  constexpr auto STEP = std::chrono::milliseconds(10);
  while (true) {
    auto code = try_wait();
    if (!code || *code) return code;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return code;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(STEP, deadline - now));
  }
}

OsResult<int> Child::wait() {
  if (state_->exit_code) return *state_->exit_code;
  if (state_->guardian_reports.valid()) {
    auto exit = guardian_exit(state_->guardian_reports, true);
    if (!exit) return std::unexpected(exit.error());
    state_->exit_code = **exit;
    return **exit;
  }
  int status = 0;
  while (::waitpid(state_->pid, &status, 0) != state_->pid) {
    if (errno != EINTR) return std::unexpected(last_os_error("waitpid"));
  }
  state_->exit_code = decode_status(status);
  return *state_->exit_code;
}

OsResult<void> Child::kill() {
  // A guardian reaps its child at once: its report says whether the id is
  // still the child's.
  if (!state_->exit_code && state_->guardian_reports.valid()) {
    if (auto exit = try_wait(); !exit || *exit) return {};
  }
  if (state_->exit_code) return {};  // reaped: the pid may belong to another process now
  if (::kill(state_->pid, SIGKILL) != 0 && errno != ESRCH) return std::unexpected(last_os_error("kill"));
  return {};
}

std::uint32_t Child::id() const { return static_cast<std::uint32_t>(state_->pid); }

}  // namespace osprey::platform
