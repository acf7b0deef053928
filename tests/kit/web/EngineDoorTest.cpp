// The engine's door under load, from a local program's side: each of its bounds (connections in
// all, those waiting for their request's head, a page's own, the time a head may take, the bytes
// held for a side that does not read) closes what passes it, and a page's request still goes through
// beside it. And the switches the engine starts with: the user's own that say where its connections
// go or what it logs are left out, in every spelling the engine takes.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/web/EngineDoor.h"
#include "kit/web/EngineSwitches.h"

namespace {

using namespace std::chrono_literals;
using kit::webengine::DoorBounds;
using kit::webengine::EngineDoor;
using kit::webengine::Reach;

// Long enough for any machine; a wait that runs out fails its row.
constexpr auto kWait = 60s;

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void sendAll(int fd, const std::string& text) { static_cast<void>(::send(fd, text.data(), text.size(), MSG_NOSIGNAL)); }

// What the door says on `fd` until it closes the connection; nullopt when it is still open at the end
// of the wait.
std::optional<std::string> readToClose(int fd, std::chrono::steady_clock::duration wait = kWait) {
  std::string said;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return said;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

// Whether the door closed `fd` at once, having said nothing or a refusal: read after a round trip
// that shows the door has taken its connection.
bool isClosed(int fd) {
  const std::optional<std::string> said = readToClose(fd);
  return said.has_value();
}

// A far side on loopback: answers each request with "ok", or (silent) takes connections and never
// reads, or (flooding) sends without end.
class FarSide {
 public:
  enum class Mode { Answers, Silent, Floods };
  explicit FarSide(Mode mode) : mode_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 64);
    thread_ = std::thread([this] { serve(); });
  }
  ~FarSide() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (int fd : taken_) ::close(fd);
  }
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Set once a flooding far side could send no more: the door closed its connection.
  bool floodEnded() const { return floodEnded_; }

 private:
  void serve() {
    while (!stop_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      taken_.push_back(fd);
      if (mode_ == Mode::Answers) {
        std::thread([fd] {
          char buffer[4096];
          std::string got;
          while (got.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            got.append(buffer, static_cast<std::size_t>(n));
          }
          sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
          ::shutdown(fd, SHUT_WR);
        }).detach();
      } else if (mode_ == Mode::Floods) {
        std::thread([this, fd] {
          const std::string chunk(64 * 1024, 'x');
          while (!stop_ && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
          }
          floodEnded_ = true;
        }).detach();
      }
    }
  }

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> floodEnded_{false};
  std::vector<int> taken_;
};

class EngineDoorTest : public ::testing::Test {
 protected:
  void open(DoorBounds bounds, const FarSide& far) {
    door_ = std::make_unique<EngineDoor>(
        [this](kit::LogLevel, const std::string& line) {
          std::lock_guard lock(mutex_);
          log_ += line + "\n";
        },
        bounds);
    ASSERT_GT(door_->port(), 0);
    for (const char* page : {"page-a", "page-b"}) {
      auto reach = std::make_shared<Reach>();
      reach->set({far.origin()}, {}, false);
      door_->admit(page, reach);
    }
  }

  static std::string credentials(const std::string& page) {
    return "Proxy-Authorization: Basic " +
           QByteArray("page:" + QByteArray::fromStdString(page)).toBase64().toStdString() + "\r\n";
  }

  // A tunnel of `page` to the far side, open once the door says so; -1 when it was refused.
  int tunnel(const std::string& page, const FarSide& far) {
    const int fd = connectTo(door_->port());
    sendAll(fd, "CONNECT 127.0.0.1:" + std::to_string(far.port()) + " HTTP/1.1\r\n" + credentials(page) + "\r\n");
    std::string said;
    char c;
    while (said.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) said += c;
    if (said.starts_with("HTTP/1.1 200")) return fd;
    ::close(fd);
    return -1;
  }

  // A plain request of `page` to the far side, whole: what came back.
  std::string request(const std::string& page, const FarSide& far) {
    const int fd = connectTo(door_->port());
    if (fd < 0) return "no connection";
    sendAll(fd, "GET " + far.origin() + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + credentials(page) + "\r\n");
    const std::string said = readToClose(fd).value_or("still open");
    ::close(fd);
    return said;
  }

  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  std::unique_ptr<EngineDoor> door_;
  std::mutex mutex_;
  std::string log_;
};

bool answered(const std::string& said) { return said.starts_with("HTTP/1.1 200") && said.ends_with("ok"); }

// Connections that say nothing: past the bound of those waiting, the oldest goes; a page's request
// still goes through, and each of them is gone once its head's time is out.
TEST_F(EngineDoorTest, ConnectionsThatSayNothingNeverKeepAPageOut) {
  FarSide far(FarSide::Mode::Answers);
  open({.connections = 16, .waitingHeads = 4, .headTime = 500ms}, far);
  std::vector<int> silent;
  for (int i = 0; i < 12; ++i) silent.push_back(connectTo(door_->port()));
  EXPECT_TRUE(answered(request("page-a", far)));
  // The first eight made way for the later ones; the rest end at their head's time.
  for (int fd : silent) {
    EXPECT_TRUE(isClosed(fd));
    ::close(fd);
  }
  // Half a head takes no longer.
  const int slow = connectTo(door_->port());
  sendAll(slow, "GET " + far.origin() + "/ HTTP/1.1\r\n");
  const std::optional<std::string> said = readToClose(slow);
  ASSERT_TRUE(said.has_value()) << "a head that never ends held its connection";
  EXPECT_TRUE(said->starts_with("HTTP/1.1 408")) << *said;
  ::close(slow);
}

// The bound in all and a page's own: past either, the new connection is closed; another page and
// the connections already open are not touched, and once one ends a new one is let in.
TEST_F(EngineDoorTest, ConnectionsPastTheirBoundsAreClosed) {
  FarSide far(FarSide::Mode::Silent);
  open({.connections = 6, .waitingHeads = 6, .perPage = 3}, far);
  std::vector<int> pageA;
  for (int i = 0; i < 3; ++i) pageA.push_back(tunnel("page-a", far));
  for (int fd : pageA) ASSERT_GE(fd, 0);
  EXPECT_EQ(tunnel("page-a", far), -1) << "a page opened more than its bound";
  EXPECT_NE(log().find("past the page's bound (the page of " + far.origin() + ")"), std::string::npos) << log();

  std::vector<int> pageB;
  for (int i = 0; i < 3; ++i) pageB.push_back(tunnel("page-b", far));
  for (int fd : pageB) ASSERT_GE(fd, 0) << "one page's connections kept another's out";
  const int past = connectTo(door_->port());
  EXPECT_TRUE(isClosed(past)) << "a connection past the bound in all was let in";
  ::close(past);

  ::close(pageA.front());
  int again = -1;
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (again < 0 && std::chrono::steady_clock::now() < until) again = tunnel("page-a", far);
  EXPECT_GE(again, 0) << "a connection that ended left its place taken";
  for (int fd : pageA) ::close(fd);
  for (int fd : pageB) ::close(fd);
  ::close(again);
}

// A side that does not take what the other sends: past the bytes held for it, the connection is
// closed, whichever way they flow.
TEST_F(EngineDoorTest, BytesPastTheBoundHeldForASideThatDoesNotReadCloseTheConnection) {
  for (const bool towardsTheFarSide : {true, false}) {
    SCOPED_TRACE(towardsTheFarSide ? "the far side does not read" : "the engine does not read");
    FarSide far(towardsTheFarSide ? FarSide::Mode::Silent : FarSide::Mode::Floods);
    open({.held = 256 * 1024}, far);
    const int fd = tunnel("page-a", far);
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET / HTTP/1.1\r\n\r\n");  // no relay: the door reaches the far side
    bool closed = false;
    const auto until = std::chrono::steady_clock::now() + kWait;
    if (towardsTheFarSide) {
      const std::string chunk(64 * 1024, 'x');
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      while (!closed && std::chrono::steady_clock::now() < until) {
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, 50);
        const ssize_t sent = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        closed = sent < 0 && errno != EAGAIN;
        if (ready.revents & (POLLHUP | POLLERR)) closed = true;
      }
    } else {
      while (!far.floodEnded() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      closed = far.floodEnded();
    }
    EXPECT_TRUE(closed) << "the door kept taking what its other side did not";
    EXPECT_NE(log().find("holding more than its bound"), std::string::npos) << log();
    ::close(fd);
  }
}

// ---- the engine's switches ----

struct SwitchesRow {
  const char* given;
  std::vector<std::string> kept;  // the user's arguments that stay, as the engine will read them
  std::vector<std::string> dropped;
};

TEST(EngineSwitchesTest, TheUsersSwitchesThatSayWhereConnectionsGoAreLeftOutInEverySpelling) {
  const SwitchesRow rows[] = {
      {"", {}, {}},
      {"--disable-gpu --proxy-server=http://u:p@elsewhere:8080", {"--disable-gpu"}, {"--proxy-server"}},
      {"-proxy-server=http://elsewhere:8080 -no-proxy-server -proxy-pac-url=http://e/p.pac",
       {},
       {"-proxy-server", "-no-proxy-server", "-proxy-pac-url"}},
      {"--no-proxy-server --proxy-auto-detect --proxy-bypass-list=* --host-resolver-rules=x --host-rules=y",
       {},
       {"--no-proxy-server", "--proxy-auto-detect", "--proxy-bypass-list", "--host-resolver-rules", "--host-rules"}},
      {"--force-webrtc-ip-handling-policy=default -webrtc-ip-handling-policy=default --enable-logging=stderr --v=1 "
       "--log-level=0",
       {},
       {"--force-webrtc-ip-handling-policy", "-webrtc-ip-handling-policy", "--enable-logging", "--v", "--log-level"}},
      // Quoted as the engine reads them: one argument, spaces and all.
      {"\"--user-agent=a b\" --lang=zh", {"--user-agent=a b", "--lang=zh"}, {}},
      {"\"--proxy-server=http://a b\"", {}, {"--proxy-server"}},
      // After a lone "--" the engine would read no switch of the app's.
      {"--lang=zh -- --proxy-server=x", {"--lang=zh"}, {"--"}},
      // A quote left open would take the app's switches into the user's last argument.
      {"--user-agent=\"open", {"--user-agent=open"}, {}},
  };
  for (const SwitchesRow& row : rows) {
    SCOPED_TRACE(row.given);
    const kit::webengine::EngineSwitches switches = kit::webengine::engineSwitches(row.given, 4321);
    const std::vector<std::string> read = kit::webengine::splitAsTheEngineDoes(switches.commandLine);
    const std::vector<std::string> ours = {"--disable-shared-workers",
                                           "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
                                           "--proxy-server=http://127.0.0.1:4321",
                                           "--proxy-bypass-list=<-loopback>",
                                           "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                                           "--log-level=3"};
    std::vector<std::string> expected = row.kept;
    expected.insert(expected.end(), ours.begin(), ours.end());
    EXPECT_EQ(read, expected) << switches.commandLine;
    EXPECT_EQ(switches.dropped, row.dropped);
  }
}

}  // namespace

// The door's thread runs Qt's event loop, which wants the application made.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
