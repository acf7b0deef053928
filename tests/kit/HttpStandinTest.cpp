// The server under the HTTP stand-ins and the misbehaviour switchboard every stand-in shares:
// connections as a slow client and a test's tear-down use them, and which request a switch hits.

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/HttpStandin.h"

using namespace std::chrono_literals;
using standins::Fault;

namespace {

// A client socket of our own, so that the test decides when each byte goes out.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool closedByServer() const { return closedByServer_; }
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // What arrives until `until` is in it, the server closes, or `limit` passes.
  std::string readUntil(const std::string& until, std::chrono::milliseconds limit) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.find(until) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closedByServer_ = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_;
  bool connected_ = false;
  bool closedByServer_ = false;
};

class HttpStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.get("/ok", [](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
      res.set_content("fine", "text/plain");
    });
    port = server.start(0);
    ASSERT_GT(port, 0);
  }
  static std::string requestFor(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  }

  standins::RequestLog log;
  standins::Misbehaviours switches;
  standins::HttpStandin server{"test", log, switches};
  int port = -1;
};

// A client slowed down between connecting and sending (a loaded machine) is answered, on the
// connection it opened, as many times as it asks.
TEST_F(HttpStandinTest, AClientThatSendsLateIsAnsweredOnTheSameConnection) {
  RawClient client(port);
  ASSERT_TRUE(client.connected());
  std::this_thread::sleep_for(200ms);  // the slow client: nothing to wait for but time
  ASSERT_TRUE(client.send(requestFor("/ok")));
  const std::string first = client.readUntil("fine", 10s);
  EXPECT_EQ(first.rfind("HTTP/1.1 200", 0), 0u) << first;
  EXPECT_NE(first.find("fine"), std::string::npos) << first;

  ASSERT_TRUE(client.send(requestFor("/ok")));
  EXPECT_NE(client.readUntil("fine", 10s).find("fine"), std::string::npos);
  EXPECT_EQ(log.count(), 2u);
}

// A program outside the process (scripts/run.sh, a tour) asks who serves the port and what reached
// it; its own questions stay out of the log.
TEST_F(HttpStandinTest, SaysItsNameAndWhatReachedIt) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10s);
  ASSERT_TRUE(client.Get("/ok?a=1"));
  ASSERT_TRUE(client.Post("/missing", "x", "text/plain"));

  const auto name = client.Get("/standin/service");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->body, "test\n");
  const auto requests = client.Get("/standin/requests");
  ASSERT_TRUE(requests);
  EXPECT_EQ(requests->body, "GET /ok?a=1\nPOST /missing\n");
  EXPECT_EQ(log.count(), 2u);
}

// Stopping ends kept-alive idle connections and hanging requests at once: it does not wait for
// the keep-alive or the hang's own limit (a minute each).
TEST_F(HttpStandinTest, StopEndsIdleConnectionsAndHangingRequestsAtOnce) {
  server.setKeepAlive(std::chrono::minutes(1));
  RawClient idle(port);
  ASSERT_TRUE(idle.connected());
  ASSERT_TRUE(idle.send(requestFor("/ok")));
  ASSERT_NE(idle.readUntil("fine", 10s).find("fine"), std::string::npos);

  switches.add({.fault = Fault::Hang, .match = "/ok"});
  RawClient hanging(port);
  ASSERT_TRUE(hanging.connected());
  ASSERT_TRUE(hanging.send(requestFor("/ok")));
  ASSERT_TRUE(log.waitFor(2, 10s));

  const auto started = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  idle.readUntil("never", 10s);
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_EQ(hanging.readUntil("never", 10s).find("fine"), std::string::npos);
  EXPECT_TRUE(hanging.closedByServer());
}

// A switch hits the requests whose path contains its match, or whose command equals it; it runs
// out after `times` hits (never when negative), and the first switch that matches is taken.
TEST(MisbehavioursTest, SwitchesMatchByPathOrCommandAndRunOut) {
  standins::Misbehaviours switches;
  switches.add({.fault = Fault::Delay, .match = "pics/", .times = 2});
  switches.add({.fault = Fault::Reset, .match = "grs"});
  switches.add({.fault = Fault::Status, .match = "update", .times = -1});
  struct Case {
    const char* path;
    const char* command;
    Fault expected;
  };
  const Case cases[] = {
      {"/rireze/pics/a.jpg", "", Fault::Delay},
      {"/msp.do", "grs", Fault::Reset},  // by command
      {"/msp.do", "grs", Fault::None},   // ran out
      {"/msp.do", "gr", Fault::None},    // a command matches whole
      {"/rireze/pics/b.jpg", "", Fault::Delay},
      {"/rireze/pics/c.jpg", "", Fault::None},  // ran out after two
      {"/Other/update_check.php", "", Fault::Status},
      {"/Other/update_check.php", "", Fault::Status},  // every time
      {"/msp.do", "", Fault::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(switches.take(c.path, c.command).fault, c.expected) << c.path << " " << c.command;

  // A switch without a match hits everything; clear() turns every switch off.
  switches.clear();
  switches.add({.fault = Fault::NotXml, .times = -1});
  EXPECT_EQ(switches.take("/anything").fault, Fault::NotXml);
  EXPECT_EQ(switches.take("/msp.do", "ssb").fault, Fault::NotXml);
  switches.clear();
  EXPECT_EQ(switches.take("/anything").fault, Fault::None);
}

}  // namespace
