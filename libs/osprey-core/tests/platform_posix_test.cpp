// Behaviour that only POSIX systems have.

#include <signal.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "osprey/core/whole_file.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file_lock.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/job.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/platform/write_file.hpp"
#include "osprey/testing/eventually.hpp"
#include "osprey/testing/leftover.hpp"
#include "osprey/testing/stand_in.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::platform {
namespace {

using osprey::testing::eventually;

TEST(PosixPlatform, ErrorTextIsTheSystemsMessage) {
  EXPECT_EQ(os_error_from_code(2).text, "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_from_code(13).kind, OsError::Kind::AccessDenied);
}

TEST(PosixPlatform, SpawnFailuresNameTheCall) {
  testing::TempDir dir;
  Command missing;
  missing.program = dir / "no-such-program";
  auto child = Child::spawn(missing);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().text, "posix_spawn: No such file or directory (os error 2)");
  EXPECT_TRUE(child.error().not_found());

  Command nul;
  nul.program = "/bin/true";
  nul.args = {std::string("a\0b", 3)};
  child = Child::spawn(nul);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().text, "an argument holds a NUL: Invalid argument (os error 22)");
}

TEST(PosixPlatform, NamesAndBytesAreExact) {
  Environment env;
  env.set("Name", "1");
  EXPECT_EQ(env.get("NAME"), std::nullopt);
  EXPECT_EQ(os_to_utf8("bad \xFF byte"), std::nullopt);
  EXPECT_EQ(path_to_utf8(std::filesystem::path("bad \xFF byte")), "bad \xEF\xBF\xBD byte");
}

TEST(PosixPlatform, CanonicalFollowsLinks) {
  testing::TempDir dir;
  const auto target = dir.mkdir("target");
  std::filesystem::create_directory_symlink(target, dir / "link");
  EXPECT_EQ(platform::canonical(dir / "link").value(), platform::canonical(target).value());
}

TEST(PosixPlatform, KilledChildReportsTheSignal) {
  Command command;
  command.program = testing::stand_in_program();
  command.args = {"sleep", "60000"};
  auto child = Child::spawn(command);
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->kill());
  EXPECT_EQ(child->wait().value(), 128 + 9);
}

TEST(PosixPlatform, BatchFileRunsAsItself) {
  // A .bat has no meaning here: the file is executed as any program.
  testing::TempDir dir;
  const auto script = dir.write("tool.bat", "#!/bin/sh\necho \"ran $1\"\nexit 6\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Command command;
  command.program = script;
  command.args = {"a b"};
  auto child = Child::spawn(command);
  ASSERT_TRUE(child) << child.error().text;
  std::string out(64, '\0');
  auto n = child->take_stdout()->read(out);
  ASSERT_TRUE(n);
  out.resize(*n);
  EXPECT_EQ(out, "ran a b\n");
  EXPECT_EQ(child->wait().value(), 6);
}

std::set<std::string> open_descriptors() {
  std::set<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    fds.insert(entry.path().filename().string());
  }
  return fds;
}

TEST(PosixPlatform, ChildInheritsNoOtherDescriptors) {
  // Descriptors opened here (a lock file, another child's pipes) must not
  // reach a child; what this process itself inherited may.
  const auto before = open_descriptors();
  testing::TempDir dir;
  auto lock = FileLock::open(dir / ".lock");
  ASSERT_TRUE(lock);
  Command sleeper;
  sleeper.program = testing::stand_in_program();
  sleeper.args = {"sleep", "2000"};
  auto other = Child::spawn(sleeper);
  ASSERT_TRUE(other);

  Command ls;
  ls.program = "ls";
  ls.args = {"-1", "/proc/self/fd"};
  auto child = Child::spawn(ls);
  ASSERT_TRUE(child) << child.error().text;
  std::string out;
  auto pipe = child->take_stdout();
  char buffer[256];
  while (auto n = pipe->read(buffer)) {
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  EXPECT_EQ(child->wait().value(), 0);
  std::vector<std::string> extra;
  std::istringstream lines(out);
  for (std::string fd; std::getline(lines, fd);) {
    if (!before.contains(fd)) extra.push_back(fd);
  }
  EXPECT_LE(extra.size(), 1u) << out;  // only the folder that ls opens
  ASSERT_TRUE(other->kill());
  EXPECT_TRUE(other->wait());
}

TEST(PosixPlatform, JobReachesADescendantInASessionOfItsOwn) {
  // The grandchild leaves the child's process group and session, ignores
  // SIGTERM and holds the child's output open: only the job can end it, and
  // the output reaches its end only when it has.
  const std::string grandchild = "setsid sh -c 'trap \"\" TERM; echo $$ > \"$0\"; exec sleep 60' \"$0\" &";
  struct Case {
    std::string name;
    std::string script;
    bool terminate;  // else the child ends by itself and the job is dropped
    int exit_code;
  };
  const Case cases[] = {
      {"stopped while the child runs", grandchild + " sleep 60", true, 128 + 9},
      {"left behind by the child", grandchild + " exit 0", false, 0},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const auto pid_file = dir / "grandchild.pid";
    auto job = std::make_unique<Job>(Job::create().value());
    Command command;
    command.program = "/bin/sh";
    command.args = {"-c", c.script, path_to_utf8(pid_file)};
    command.err = Stdio::Null;
    command.job = job.get();
    auto child = Child::spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    ASSERT_TRUE(job->assign(*child));
    pid_t id = 0;
    ASSERT_TRUE(eventually([&] { return (std::ifstream(pid_file) >> id) && id > 0; })) << c.name;
    ASSERT_EQ(::kill(id, 0), 0) << c.name;

    auto out = child->take_stdout();
    if (c.terminate) {
      ASSERT_TRUE(job->terminate(1));
      EXPECT_EQ(child->wait().value(), c.exit_code) << c.name;
    } else {
      EXPECT_EQ(child->wait().value(), c.exit_code) << c.name;
      EXPECT_EQ(::kill(id, 0), 0) << c.name << ": gone before the job";
      job.reset();
    }
    char buffer[64];
    EXPECT_EQ(out->read(buffer).value(), 0u) << c.name;  // no holder of the output is left
    EXPECT_TRUE(eventually([&] { return ::kill(id, 0) != 0 && errno == ESRCH; })) << c.name << ": it outlived the job";
  }
}

TEST(PosixPlatform, JobEndsWhatItHeldWhenItsGuardianDies) {
  // The guardian is killed as the OOM killer would: the child's exit can no
  // longer be known, and the job itself must end the child, a grandchild in
  // its group and one in a session of its own.
  const std::string script =
      "setsid sh -c 'trap \"\" TERM; echo $$ > \"$0\"; exec sleep 60' \"$0\" & "
      "sleep 60 & echo $! > \"$1\"; exec sleep 60";
  for (const bool terminate : {true, false}) {
    SCOPED_TRACE(terminate ? "terminated" : "dropped");
    testing::TempDir dir;
    const auto session_file = dir / "session.pid";
    const auto group_file = dir / "group.pid";
    auto job = std::make_unique<Job>(Job::create().value());
    Command command;
    command.program = "/bin/sh";
    command.args = {"-c", script, path_to_utf8(session_file), path_to_utf8(group_file)};
    command.err = Stdio::Null;
    command.job = job.get();
    auto child = Child::spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    pid_t in_session = 0;
    pid_t in_group = 0;
    ASSERT_TRUE(eventually([&] {
      return (std::ifstream(session_file) >> in_session) && in_session > 0 && (std::ifstream(group_file) >> in_group) &&
             in_group > 0;
    }));
    const auto child_id = static_cast<pid_t>(child->id());
    const auto guardian = testing::parent_process(child->id());
    ASSERT_TRUE(guardian && *guardian > 1);
    ASSERT_EQ(::kill(static_cast<pid_t>(*guardian), SIGKILL), 0);

    auto waited = child->wait_for(std::chrono::seconds(10));
    ASSERT_FALSE(waited);
    EXPECT_NE(waited.error().text.find("guardian process died"), std::string::npos) << waited.error().text;
    for (const pid_t id : {child_id, in_session, in_group}) EXPECT_TRUE(testing::process_alive(id)) << id;

    auto out = child->take_stdout();
    if (terminate) {
      EXPECT_TRUE(job->terminate(1));
    } else {
      job.reset();
    }
    for (const pid_t id : {child_id, in_session, in_group}) {
      EXPECT_TRUE(eventually([&] { return !testing::process_alive(static_cast<std::uint32_t>(id)); })) << id;
    }
    char buffer[64];
    EXPECT_EQ(out->read(buffer).value(), 0u);  // no holder of the output is left
  }
}

TEST(PosixPlatform, JobTakesOnlyChildrenStartedInside) {
  auto job = Job::create();
  ASSERT_TRUE(job);
  Command command;
  command.program = "/bin/true";
  auto outside = Child::spawn(command);
  ASSERT_TRUE(outside);
  EXPECT_FALSE(job->assign(*outside));
  EXPECT_TRUE(outside->wait());

  command.program = testing::TempDir().path() / "no-such-program";
  command.job = &*job;
  auto missing = Child::spawn(command);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "posix_spawn: No such file or directory (os error 2)");
}

TEST(PosixPlatform, WholeFilesAreNeverAFifoOrADevice) {
  testing::TempDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO that nobody writes to would wait for ever: the read runs
  // apart, and a writer is opened to set it free should it wait all the same.
  auto read = std::async(std::launch::async, [&] { return read_file_bytes(fifo); });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    read.wait();
    if (writer >= 0) ::close(writer);
    FAIL() << "the read waited on the FIFO";
  }
  auto refused = read.get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "not a regular file (os error 22)");
  EXPECT_FALSE(read_file_bytes("/dev/null"));
  EXPECT_FALSE(write_file_bytes(fifo, "x"));

  // With a reader there the open itself succeeds; the type check refuses it
  // and nothing reaches the reader.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (auto open : {&WriteFile::create, &WriteFile::append}) {
    auto written = open(fifo);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "not a regular file (os error 22)");
  }
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
}

}  // namespace
}  // namespace osprey::platform
