#include "osprey/platform/job.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/posix/job_guardian.hpp"

namespace osprey::platform {

// Each child of the job has a guardian: a process forked from this one that
// starts the child and is a child subreaper, so that whatever the child
// starts stays below the guardian, also after leaving the child's process
// group or session and after its parent has ended. The guardian kills all of
// it when ordered to and when its order socket closes (the job dropped, or
// this process died).
struct Job::State {
  struct Guardian {
    pid_t pid = -1;
    OsHandle orders;  // this side of the order socket
    pid_t child = -1;
  };
  std::mutex mutex;
  std::vector<Guardian> guardians;
};

namespace {

constexpr char ORDER_KILL = 'k';
// Children that one round of the guardian's kill waits for; more are taken
// in the next round.
constexpr int KILL_ROUND = 256;

// ---- The guardian. After the fork only async-signal-safe calls: this
// process has other threads, whose locks the fork may have copied held.

void send_report(int reports, GuardianReport::Kind kind, std::int32_t value) {
  const GuardianReport report{kind, value};
  while (::write(reports, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

pid_t parse_pid(const char* text) {
  pid_t value = 0;
  if (*text == '\0') return -1;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || value > 100000000) return -1;
    value = value * 10 + (*text - '0');
  }
  return value;
}

// The parent's id from /proc/PID/stat, "PID (NAME) STATE PPID ...", whose
// NAME may hold anything: the last ')' ends it.
pid_t parent_of(int proc, const char* pid) {
  char path[32];
  std::size_t at = 0;
  for (; pid[at] != '\0' && at < 20; ++at) path[at] = pid[at];
  for (const char c : {'/', 's', 't', 'a', 't', '\0'}) path[at++] = c;
  const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  ssize_t n = -1;
  do {
    n = ::read(fd, text, sizeof text);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return -1;
  ssize_t close_paren = -1;
  for (ssize_t i = 0; i < n; ++i) {
    if (text[i] == ')') close_paren = i;
  }
  ssize_t i = close_paren + 4;  // past ") S "
  if (close_paren < 0 || i >= n) return -1;
  pid_t parent = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) parent = parent * 10 + (text[i] - '0');
  return parent;
}

// Calls `fn` for each process whose parent is `parent`; false when /proc
// cannot be read.
template <typename Fn>
bool for_each_child_of(pid_t parent, Fn&& fn) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  alignas(struct dirent64) char entries[8192];
  while (true) {
    const ssize_t n = ::getdents64(proc, entries, sizeof entries);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      const pid_t pid = parse_pid(entry->d_name);
      if (pid > 0 && parent_of(proc, entry->d_name) == parent) fn(pid);
    }
  }
  ::close(proc);
  return true;
}

// What the guardian keeps of the one child it started.
struct Watch {
  pid_t child = -1;
  int reports = -1;
  bool reported = false;

  void ended(pid_t pid, int status) {
    if (pid != child || reported) return;
    send_report(reports, GuardianReport::Exited, decode_status(status));
    reported = true;
  }
  // Reaps whatever has ended, the child and orphans handed over alike.
  void reap_ended() {
    int status = 0;
    pid_t pid = 0;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) ended(pid, status);
  }
  // Kills everything below the guardian. A killed process hands its
  // children to the guardian, so rounds go on until none is left.
  void kill_all() {
    // The child's group first, at once. Its id cannot have been reused
    // while the child is not reaped.
    if (!reported) ::kill(-child, SIGKILL);
    const pid_t self = ::getpid();
    while (true) {
      pid_t killed[KILL_ROUND];
      int count = 0;
      const bool listed = for_each_child_of(self, [&](pid_t pid) {
        // Waiting is only safe for what the signal reached.
        if (::kill(pid, SIGKILL) == 0 && count < KILL_ROUND) killed[count++] = pid;
      });
      if (!listed) {
        reap_ended();  // without /proc, the group is all that can be reached
        return;
      }
      if (count == 0) return;
      for (int i = 0; i < count; ++i) {
        int status = 0;
        pid_t got = -1;
        do {
          got = ::waitpid(killed[i], &status, 0);
        } while (got < 0 && errno == EINTR);
        if (got > 0) ended(got, status);
      }
    }
  }
};

void close_range_or_each(unsigned first, unsigned last) {
  if (first > last) return;
  if (::close_range(first, last, 0) == 0) return;
  for (unsigned fd = first; fd <= last && fd < 65536; ++fd) ::close(static_cast<int>(fd));
}

// Closes every descriptor above the standard three but those in `keep`
// (ascending; -1 for none). Any other, a pipe of the child's among them,
// would keep its far end from seeing end-of-file.
void close_all_but(const int (&keep)[3]) {
  unsigned from = 3;
  for (const int fd : keep) {
    if (fd < static_cast<int>(from)) continue;
    if (fd > 0) close_range_or_each(from, static_cast<unsigned>(fd) - 1);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range_or_each(from, ~0U);
}

[[noreturn]] void guard(int orders, int reports, const SpawnRequest& request) {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(sig, &ignore, nullptr);
  ::setpgid(0, 0);  // out of the terminal's process group
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  sigset_t child_signal;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child_signal, nullptr);
  const int ended = ::signalfd(-1, &child_signal, SFD_CLOEXEC);

  Watch watch;
  watch.reports = reports;
  if (const int rc = spawn_now(request, watch.child); rc != 0) {
    send_report(reports, GuardianReport::SpawnFailed, rc);
    ::_exit(0);
  }
  send_report(reports, GuardianReport::Started, watch.child);
  int keep[3] = {orders, reports, ended};
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (keep[j] < keep[i]) std::swap(keep[i], keep[j]);
    }
  }
  close_all_but(keep);

  while (true) {
    pollfd watched[2] = {{orders, POLLIN, 0}, {ended, POLLIN, 0}};
    // Without the signal descriptor, ended children are looked for 10 times a second.
    const int ready = ::poll(watched, ended >= 0 ? 2 : 1, ended >= 0 ? -1 : 100);
    if (ready < 0 && errno != EINTR) break;
    if (ended >= 0 && (watched[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      (void)!::read(ended, &info, sizeof info);
    }
    watch.reap_ended();
    if (ready <= 0 || watched[0].revents == 0) continue;
    char order = 0;
    const ssize_t n = ::read(orders, &order, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1 && order == ORDER_KILL) {
      watch.kill_all();
      continue;
    }
    break;  // end of file: the job was dropped, or its process died
  }
  watch.kill_all();
  ::_exit(0);
}

GuardianReport read_report(int reports) {
  GuardianReport report{};
  ssize_t n = -1;
  do {
    n = ::read(reports, &report, sizeof report);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof report)) return GuardianReport{GuardianReport::SpawnFailed, EIO};
  return report;
}

}  // namespace

OsResult<pid_t> JobInternals::spawn(Job& job, const SpawnRequest& request, OsHandle& child_reports) {
  int order_ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, order_ends) != 0) {
    return std::unexpected(last_os_error("socketpair"));
  }
  OsHandle orders(order_ends[0]);
  OsHandle guardian_orders(order_ends[1]);
  int report_ends[2];
  if (::pipe2(report_ends, O_CLOEXEC) != 0) return std::unexpected(last_os_error("pipe2"));
  OsHandle reports(report_ends[0]);
  OsHandle guardian_reports(report_ends[1]);

  const pid_t guardian = ::fork();
  if (guardian < 0) return std::unexpected(last_os_error("fork"));
  if (guardian == 0) guard(order_ends[1], report_ends[1], request);
  guardian_orders.reset();
  guardian_reports.reset();

  const GuardianReport first = read_report(static_cast<int>(reports.get()));
  if (first.kind != GuardianReport::Started) {
    while (::waitpid(guardian, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(os_error_from_code(first.value, request.search_path ? "posix_spawnp" : "posix_spawn"));
  }
  std::lock_guard lock(job.state_->mutex);
  job.state_->guardians.push_back({guardian, std::move(orders), first.value});
  child_reports = std::move(reports);
  return first.value;
}

Job::Job(std::unique_ptr<State> state) : state_(std::move(state)) {}
Job::Job(Job&&) noexcept = default;
Job& Job::operator=(Job&&) noexcept = default;

Job::~Job() {
  if (!state_) return;
  // End of file on its order socket: each guardian kills what it holds and ends.
  for (auto& guardian : state_->guardians) guardian.orders.reset();
  for (const auto& guardian : state_->guardians) {
    while (::waitpid(guardian.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

OsResult<Job> Job::create() { return Job(std::make_unique<State>()); }

OsResult<void> Job::set_kill_on_close() { return {}; }

OsResult<void> Job::assign(const Child& child) {
  std::lock_guard lock(state_->mutex);
  for (const auto& guardian : state_->guardians) {
    if (guardian.child == static_cast<pid_t>(child.id())) return {};
  }
  // A child started outside the job cannot be brought into it.
  return std::unexpected(os_error_from_code(EPERM, "the child was not started inside the job"));
}

OsResult<void> Job::terminate(std::uint32_t /*exit_code*/) {
  std::lock_guard lock(state_->mutex);
  for (const auto& guardian : state_->guardians) {
    // A guardian that is gone has nothing left to kill.
    if (::send(static_cast<int>(guardian.orders.get()), &ORDER_KILL, 1, MSG_NOSIGNAL) != 1 && errno != EPIPE) {
      return std::unexpected(last_os_error("send"));
    }
  }
  return {};
}

}  // namespace osprey::platform
