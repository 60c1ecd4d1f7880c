#include "osprey/platform/job.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/job_guardian.hpp"

namespace osprey::platform {

namespace {

// A pidfd, or the bare id where the system has none (racy, but the best left).
class ProcessRef {
 public:
  static ProcessRef open(pid_t pid) {
    const int fd = open_pidfd(pid);
    if (fd >= 0) return ProcessRef(pid, OsHandle(fd));
    return ProcessRef(errno == ENOSYS ? pid : -1, OsHandle());  // else gone already
  }
  ProcessRef() = default;

  pid_t pid() const { return pid_; }
  /// False once the process is gone (reaped).
  bool signal(int sig) const {
    if (!fd_.valid()) return pid_ > 0 && ::kill(pid_, sig) == 0;
    return ::syscall(SYS_pidfd_send_signal, static_cast<int>(fd_.get()), sig, nullptr, 0) == 0;
  }

 private:
  ProcessRef(pid_t pid, OsHandle fd) : pid_(pid), fd_(std::move(fd)) {}
  pid_t pid_ = -1;
  OsHandle fd_;
};

}  // namespace

// Each child of the job has a guardian: a process forked from this one that
// starts the child and is a child subreaper, so that whatever the child
// starts stays below the guardian, also after leaving the child's process
// group or session and after its parent has ended. The guardian kills all of
// it when ordered to and when its order socket closes (the job dropped, or
// this process died).
struct Job::State {
  struct Guardian {
    pid_t pid = -1;
    OsHandle orders;   // this side of the order socket
    pid_t child = -1;  // also the id of the child's process group
    // The child, for when the guardian is gone and the id is no longer ours.
    ProcessRef child_ref;
    bool reaped = false;  // the guardian's exit is collected: its id is no longer ours either
    int status = 0;       // its wait status, once reaped
  };
  std::mutex mutex;
  std::vector<Guardian> guardians;
};

namespace {

constexpr char ORDER_KILL = 'k';
// The guardian's answer to an order, sent once it has read it.
constexpr char ORDER_TAKEN = 't';
// How long terminate waits for that answer. A guardian that lives but does
// not answer by then (one stopped by hand) is left to take the order later.
constexpr int ORDER_ANSWER_MS = 5000;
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

// What /proc/PID/stat says of a process: "PID (NAME) STATE PPID PGRP
// SESSION ...", whose NAME may hold anything: the last ')' ends it.
struct ProcStat {
  pid_t parent = -1;
  pid_t group = -1;
  pid_t session = -1;
};

bool read_stat(int proc, const char* pid, ProcStat& stat) {
  char path[32];
  std::size_t at = 0;
  for (; pid[at] != '\0' && at < 20; ++at) path[at] = pid[at];
  for (const char c : {'/', 's', 't', 'a', 't', '\0'}) path[at++] = c;
  const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t n = -1;
  do {
    n = ::read(fd, text, sizeof text);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  ssize_t close_paren = -1;
  for (ssize_t i = 0; i < n; ++i) {
    if (text[i] == ')') close_paren = i;
  }
  ssize_t i = close_paren + 4;  // past ") S "
  if (close_paren < 0 || i >= n) return false;
  pid_t* const fields[] = {&stat.parent, &stat.group, &stat.session};
  for (pid_t* field : fields) {
    pid_t value = 0;
    const ssize_t first = i;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    if (i == first || i >= n || text[i] != ' ') return false;
    *field = value;
    ++i;
  }
  return true;
}

// Calls `fn` with the id and stat of each process; false when /proc cannot
// be read.
template <typename Fn>
bool for_each_process(Fn&& fn) {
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
      ProcStat stat;
      if (pid > 0 && read_stat(proc, entry->d_name, stat)) fn(pid, stat);
    }
  }
  ::close(proc);
  return true;
}

// Calls `fn` for each process whose parent is `parent`; false when /proc
// cannot be read.
template <typename Fn>
bool for_each_child_of(pid_t parent, Fn&& fn) {
  return for_each_process([&](pid_t pid, const ProcStat& stat) {
    if (stat.parent == parent) fn(pid);
  });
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
      (void)!::send(orders, &ORDER_TAKEN, 1, MSG_NOSIGNAL);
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

// ---- When a guardian is gone (killed by the OOM killer or by hand), what
// it held has gone to another reaper: its ids may name other processes once
// they end, so each is only signalled through a pidfd that was checked,
// after it was opened, to name a process that still belongs.

bool read_stat_of(pid_t pid, ProcStat& stat) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  const std::string name = std::to_string(pid);
  const bool read = read_stat(proc, name.c_str(), stat);
  ::close(proc);
  return read;
}

/// A reference to `pid` once it is checked to still satisfy `belongs`: the
/// check comes after the pidfd is opened and a signal to it (0 when only
/// looking) after the check, so a process that ended in between, its id
/// taken by another, is never the one signalled.
template <typename Belongs>
std::optional<ProcessRef> checked_ref(pid_t pid, int sig, Belongs&& belongs) {
  ProcessRef ref = ProcessRef::open(pid);
  ProcStat stat;
  if (!read_stat_of(pid, stat) || !belongs(stat) || !ref.signal(sig)) return std::nullopt;
  return ref;
}

// Rounds of the search for descendants: each finds at least one more, all
// stopped, so the number of processes bounds it; this bounds it further.
constexpr int ORPHAN_ROUNDS = 64;

/// Kills the child, its process group and every descendant still linked to
/// them by parentage: each is stopped when found, so none can start another
/// unseen, and all are killed at the end.
void end_orphaned(const ProcessRef& child, pid_t group) {
  std::vector<ProcessRef> found;
  std::vector<pid_t> ids;
  if (child.signal(SIGSTOP)) ids.push_back(child.pid());
  const pid_t session = ::getsid(0);
  const auto belongs = [&](const ProcStat& stat) {
    if (stat.group == group && stat.session == session) return true;
    return std::find(ids.begin(), ids.end(), stat.parent) != ids.end();
  };
  for (int round = 0; round < ORPHAN_ROUNDS; ++round) {
    std::vector<pid_t> candidates;
    for_each_process([&](pid_t pid, const ProcStat& stat) {
      if (belongs(stat) && std::find(ids.begin(), ids.end(), pid) == ids.end()) candidates.push_back(pid);
    });
    bool added = false;
    for (const pid_t pid : candidates) {
      auto ref = checked_ref(pid, SIGSTOP, belongs);
      if (!ref) continue;
      ids.push_back(pid);
      found.push_back(std::move(*ref));
      added = true;
    }
    if (!added) break;
  }
  (void)child.signal(SIGKILL);
  for (const auto& ref : found) (void)ref.signal(SIGKILL);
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
  // The guardian reaps the child only once it has ended, so a child that
  // still has the guardian for its parent after the pidfd was opened is ours.
  const pid_t child = first.value;
  auto child_ref = checked_ref(child, 0, [&](const ProcStat& stat) { return stat.parent == guardian; });
  std::lock_guard lock(job.state_->mutex);
  job.state_->guardians.push_back({guardian, std::move(orders), child, std::move(child_ref).value_or(ProcessRef())});
  child_reports = std::move(reports);
  return first.value;
}

Job::Job(std::unique_ptr<State> state) : state_(std::move(state)) {}
Job::Job(Job&&) noexcept = default;
Job& Job::operator=(Job&&) noexcept = default;

namespace {

// A wait status that no exit or signal gives.
constexpr int UNKNOWN_END = -1;

// Collects the guardian's exit when it has one (or waits for it); whether it is gone.
bool reap_guardian(Job::State::Guardian& guardian, bool wait) {
  if (guardian.reaped) return true;
  pid_t got = -1;
  do {
    got = ::waitpid(guardian.pid, &guardian.status, wait ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && errno == ECHILD) {
    guardian.status = UNKNOWN_END;  // reaped elsewhere: how it ended is unknown
    got = guardian.pid;
  }
  guardian.reaped = got == guardian.pid;
  return guardian.reaped;
}

// A guardian ends cleanly (code 0) only after killing all it held.
bool ended_cleanly(const Job::State::Guardian& guardian) {
  return WIFEXITED(guardian.status) && WEXITSTATUS(guardian.status) == 0;
}

// Sends the kill order on `orders` and waits for the guardian's answer: true
// once it has taken the order, or when it does not answer in time; false when
// its socket is closed, the order never read. A send alone proves nothing: a
// killed guardian's socket still takes bytes while its descriptors are closed.
OsResult<bool> order_kill(int orders) {
  if (::send(orders, &ORDER_KILL, 1, MSG_NOSIGNAL) != 1) {
    if (errno == EPIPE || errno == ECONNRESET) return false;
    return std::unexpected(last_os_error("send"));
  }
  pollfd answer{orders, POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&answer, 1, ORDER_ANSWER_MS)) < 0 && errno == EINTR) {
  }
  if (ready < 0) return std::unexpected(last_os_error("poll"));
  if (ready == 0) return true;
  char taken = 0;
  ssize_t n = -1;
  do {
    n = ::read(orders, &taken, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1;
}

}  // namespace

Job::~Job() {
  if (!state_) return;
  // End of file on its order socket: each guardian kills what it holds and ends.
  for (auto& guardian : state_->guardians) guardian.orders.reset();
  for (auto& guardian : state_->guardians) {
    (void)reap_guardian(guardian, true);
    if (!ended_cleanly(guardian)) end_orphaned(guardian.child_ref, guardian.child);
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
  for (auto& guardian : state_->guardians) {
    if (!guardian.reaped) {
      auto taken = order_kill(static_cast<int>(guardian.orders.get()));
      if (taken && *taken) continue;
      // The order cannot reach the guardian: once it is gone, the job ends
      // what it held itself.
      if (!reap_guardian(guardian, false)) {
        if (!taken) return std::unexpected(std::move(taken.error()));
        (void)reap_guardian(guardian, true);  // its socket is closed: it is ending
      }
    }
    end_orphaned(guardian.child_ref, guardian.child);
  }
  return {};
}

}  // namespace osprey::platform
