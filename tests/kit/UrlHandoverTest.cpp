// The running app's side of `lumora URL`: callers that connect and stay silent hold up no one.
#include "kit/UrlHandover.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "support/Spin.h"
#include "support/TempHome.h"
#include "support/XdgHomes.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;

class UrlHandoverTest : public testsupport::KitTest {
 protected:
  // A caller that connects to the app and sends nothing.
  static int connectSilently() {
    const std::string path = kit::UrlHandover::socketPath()->string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // Sends from a worker, as `lumora URL` would from its own process: the handler runs on this
  // thread's loop, which keeps running meanwhile. Nothing while a server answered no.
  static kit::Result<void> sendFromWorker(const std::string& url) {
    std::atomic<bool> done{false};
    kit::Result<void> sent;
    std::thread sender([&] {
      sent = kit::UrlHandover::send(url, std::chrono::seconds(20));
      done = true;
    });
    const bool answered = spinUntil([&] { return done.load(); });
    sender.join();
    EXPECT_TRUE(answered);
    return sent;
  }
};

TEST_F(UrlHandoverTest, SilentCallersDoNotHoldUpAUrl) {
  std::vector<std::string> urls;
  auto server = kit::UrlHandover::listen([&](const std::string& url) { urls.push_back(url); });
  ASSERT_TRUE(server);
  std::vector<int> silent;
  for (int i = 0; i < 7; ++i) {
    silent.push_back(connectSilently());
    ASSERT_GE(silent.back(), 0);
  }
  std::atomic<int> sent{-1};
  std::thread sender([&] { sent = kit::UrlHandover::send("lumoratest://after-silence").has_value() ? 1 : 0; });
  const bool done = spinUntil([&] { return seen(sent.load()) >= 0; });
  sender.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(sent.load(), 1);
  EXPECT_EQ(urls, std::vector<std::string>{"lumoratest://after-silence"});
  // Served while the silent callers still wait for their time to run out, not after it did (their
  // connections would then read as closed).
  for (int fd : silent) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "a silent caller was dropped before the URL was served";
    ::close(fd);
  }
}

// Two homes of one user share the runtime folder where the sockets live: a URL (or a launch with
// none) for one home reaches only the copy serving that home, and the other home can have a copy.
TEST_F(UrlHandoverTest, AUrlReachesOnlyTheCopyServingItsHome) {
  testsupport::XdgHomes homes(home().path() / "homes");
  std::vector<std::string> atA, atB;
  homes.use("a");
  auto copyA = kit::UrlHandover::listen([&](const std::string& url) { atA.push_back(url); });
  ASSERT_TRUE(copyA);

  homes.use("b");
  auto none = sendFromWorker("");
  ASSERT_FALSE(none) << "home b's launch was handed to home a's copy";
  EXPECT_EQ(none.error().code, kit::ErrorCode::NotFound);
  auto copyB = kit::UrlHandover::listen([&](const std::string& url) { atB.push_back(url); });
  ASSERT_TRUE(copyB) << copyB.error().message;
  EXPECT_TRUE(sendFromWorker("lumoratest://to-b"));

  homes.use("a");
  EXPECT_TRUE(sendFromWorker("lumoratest://to-a"));
  EXPECT_EQ(atA, std::vector<std::string>{"lumoratest://to-a"});
  EXPECT_EQ(atB, std::vector<std::string>{"lumoratest://to-b"});
}

}  // namespace
