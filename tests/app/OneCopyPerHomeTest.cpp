// One copy of the app per home, with real processes: a second launch hands over to the running copy
// and ends (with a URL or without), writes nothing of the home's settings, and a copy that was
// killed leaves nothing that blocks the next launch; a launch on another home of the user gets a
// copy of its own; a program that keeps the scheme registry locked does not keep the app from
// starting; a launch gives up on a copy that is stopped.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AppCopyTest.h"
#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/SharedFolder.h"
#include "kit/UrlHandover.h"
#include "kit/UrlSchemes.h"
#include "support/ChildProcess.h"
#include "support/Spin.h"
#include "support/XdgHomes.h"

namespace {

using namespace std::chrono_literals;

using LaunchRun = testsupport::CommandRun;

class OneCopyPerHomeTest : public apptest::AppCopyTest {};

TEST_F(OneCopyPerHomeTest, ASecondLaunchHandsOverToTheRunningCopyAndEnds) {
  testsupport::ChildProcess first({lumora()});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(waitForRunningCopy(first));
  // The copy's own last launch write comes after its first frame (the statistics' registration):
  // the settings are taken once it is in, so that only a second copy could change them.
  ASSERT_TRUE(testsupport::spinUntil(launchWritten));
  const std::string settings = defaultsFile();

  const LaunchRun plain = launchAgain("");
  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_NE(plain.output.find("the copy already running for this home was brought to the front"), std::string::npos)
      << plain.output;

  const LaunchRun withUrl = launchAgain("lumora://handed");
  EXPECT_EQ(withUrl.status, 0) << withUrl.output;
  EXPECT_NE(withUrl.output.find("the URL was handed to the copy already running for this home"), std::string::npos)
      << withUrl.output;

  // The first copy still runs, alone, and its settings are as it left them: no second copy wrote
  // the file from its own stale view of it.
  EXPECT_TRUE(first.running());
  EXPECT_EQ(defaultsFile(), settings);
}

TEST_F(OneCopyPerHomeTest, ACopyThatWasKilledDoesNotBlockTheNextLaunch) {
  {
    testsupport::ChildProcess killed({lumora()});
    ASSERT_TRUE(killed.started());
    ASSERT_TRUE(waitForRunningCopy(killed));
  }  // killed (SIGKILL): its lock file and socket file stay behind
  testsupport::ChildProcess next({lumora()});
  ASSERT_TRUE(next.started());
  EXPECT_TRUE(waitForRunningCopy(next)) << "the next launch did not become the running copy";
}

// The user's runtime folder, where the hand-over sockets live, serves both homes; each home still
// gets its copy, and each home's launches reach their own.
TEST_F(OneCopyPerHomeTest, ALaunchOnAnotherHomeOfTheUserStartsACopyOfItsOwn) {
  testsupport::XdgHomes homes(home().path() / "homes");
  homes.use("a");
  testsupport::ChildProcess onA({lumora()});
  ASSERT_TRUE(onA.started());
  ASSERT_TRUE(waitForRunningCopy(onA));

  homes.use("b");
  testsupport::ChildProcess onB({lumora()});
  ASSERT_TRUE(onB.started());
  // Handed over to home a's copy, it would end at once and never write home b's settings.
  ASSERT_TRUE(testsupport::spinUntil([&] { return !onB.running() || launchWritten(); }, 120s));
  EXPECT_TRUE(onB.running()) << "the launch on home b ended instead of serving home b";
  const LaunchRun againOnB = launchAgain("lumora://to-b");
  EXPECT_EQ(againOnB.status, 0) << againOnB.output;
  EXPECT_NE(againOnB.output.find("the URL was handed to the copy already running for this home"), std::string::npos)
      << againOnB.output;

  homes.use("a");
  const LaunchRun againOnA = launchAgain("");
  EXPECT_EQ(againOnA.status, 0) << againOnA.output;
  EXPECT_NE(againOnA.output.find("brought to the front"), std::string::npos) << againOnA.output;
  EXPECT_TRUE(onA.running());
  EXPECT_TRUE(onB.running());
}

// Another program keeps the scheme registry's lock (a second open of the lock file in this test:
// flock() belongs to the open description, so the app, another process, finds it held). The
// launch waits for it a bounded time, says so in one log line and starts without its schemes.
TEST_F(OneCopyPerHomeTest, ALaunchStartsWhileAnotherProgramKeepsTheSchemeRegistryLocked) {
  const auto shared = *kit::SharedFolder::path();
  auto kept = kit::FileDescriptor::lock(shared / "url-schemes.lock", LOCK_EX, 0ms);
  ASSERT_TRUE(kept);
  const auto log = home().path() / "launch.log";
  testsupport::ChildProcess launch({"/bin/sh", "-c", "exec '" + lumora() + "' 2>'" + log.string() + "'"});
  ASSERT_TRUE(launch.started());
  ASSERT_TRUE(waitForRunningCopy(launch)) << kit::files::readAll(log).value_or("");

  const std::string logged = kit::files::readAll(log).value_or("");
  const std::string line = "cannot register URL schemes lumora";
  const auto first = logged.find(line);
  ASSERT_NE(first, std::string::npos) << logged;
  EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << "more than one line for one change:\n" << logged;
  EXPECT_NE(logged.find("url-schemes.lock is held by another program", first), std::string::npos) << logged;
  EXPECT_FALSE(kit::UrlSchemes::handlerFor("lumora://x")) << "the registry changed under a lock held by another";
}

// A copy stopped (SIGSTOP) takes no connection; once its listen backlog is full, a launch's connect
// would wait for it for ever. The launch waits its bound (2 s here, 30 s for `lumora`) and ends with
// Timeout. The connections filling the backlog are made without waiting, like the launches queued
// behind a frozen copy.
TEST_F(OneCopyPerHomeTest, ALaunchGivesUpOnAStoppedCopyWhoseBacklogIsFull) {
  testsupport::ChildProcess copy({lumora()});
  ASSERT_TRUE(copy.started());
  ASSERT_TRUE(waitForRunningCopy(copy));
  ASSERT_EQ(::kill(copy.pid(), SIGSTOP), 0);
  struct Resume {
    int pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{copy.pid()};
  // Stopped once every thread is: until then the copy could still take a connection.
  ASSERT_TRUE(testsupport::spinUntil([&] {
    int status = 0;
    return ::waitpid(copy.pid(), &status, WNOHANG | WUNTRACED) == copy.pid() && WIFSTOPPED(status);
  }));

  const std::string socket = kit::UrlHandover::socketPath()->string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
  std::vector<kit::FileDescriptor> queued;
  for (bool full = false; !full && queued.size() < 1000;) {
    kit::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ASSERT_TRUE(fd.valid());
    full = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0;
    ASSERT_TRUE(!full || errno == EAGAIN) << std::strerror(errno);
    queued.push_back(std::move(fd));
  }

  std::atomic<bool> done{false};
  kit::Result<void> sent;
  std::thread launch([&] {
    sent = kit::UrlHandover::send("", 2s);
    done = true;
  });
  const bool ended = testsupport::spinUntil([&] { return done.load(); });
  // Resumed, the copy takes the waiting connections: a launch still in connect() gets through.
  ::kill(copy.pid(), SIGCONT);
  launch.join();
  ASSERT_TRUE(ended) << "the launch waited on the stopped copy";
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().code, kit::ErrorCode::Timeout) << sent.error().message;
}

}  // namespace
