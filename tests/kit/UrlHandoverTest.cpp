// The running app's side of `lumora URL`: callers that connect and stay silent hold up no one.
#include "kit/UrlHandover.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "kit/SharedFolder.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using testsupport::spinUntil;

class UrlHandoverTest : public testsupport::KitTest {
 protected:
  // A caller that connects to the app and sends nothing.
  static int connectSilently() {
    const std::string path = (*kit::SharedFolder::path() / "app.sock").string();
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
  const bool done = spinUntil([&] { return sent.load() >= 0; });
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

}  // namespace
