// Transport: staggered and polled connects, receiving replies in slices (pipelined, split, too
// large), and a send larger than the ring; against the speech stand-in or a raw loopback peer.
#include "LoopbackPeer.h"
#include "StandinFixture.h"

#include <cerrno>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace engine_test;
using namespace std::chrono_literals;
using standins::speech::SpeechRequest;

constexpr const char *k_loopback = "127.0.0.1";

// Staggered connects on a stepped tick: the connect runs on a thread of its own while the test
// moves time on and waits until the connect loop has looked at the tick again.
class TransportConnect : public StandinTest {
 protected:
  static constexpr int k_running = -999;

  // Starts the connect and waits until its loop has looked at the tick (or has already ended), so
  // that the first step is measured from the connect's own start.
  void start_connect(int port) {
    uint64_t target = tick_.reads() + 20;
    connector_ = std::thread([this, port] { result_.store(connect_server(link_, k_loopback, port)); });
    ASSERT_TRUE(wait_until([&] { return tick_.reads() >= target || result_.load() != k_running; }));
  }
  // Moves the tick on and waits until the connect loop has seen it (or has ended).
  void step(uint32_t ms) {
    uint64_t target = tick_.reads() + 20;
    tick_.step(ms);
    ASSERT_TRUE(wait_until([&] { return tick_.reads() >= target || result_.load() != k_running; }));
  }
  int finish(std::chrono::milliseconds limit = 10s) {
    EXPECT_TRUE(wait_until([&] { return result_.load() != k_running; }, limit));
    if (connector_.joinable()) connector_.join();
    return result_.load();
  }
  void TearDown() override {
    service_.clearMisbehaviours();  // also accepts the held-back connections
    link_->stop.store(1);
    if (connector_.joinable()) connector_.join();
    link_->stop.store(0);
    isp_set_tick_source(nullptr);  // closing measures its drain on the real tick
    StandinTest::TearDown();
  }

  StepTick tick_;
  std::thread connector_;
  std::atomic<int> result_{k_running};
};

TEST_F(TransportConnect, AttemptsStartThreeSecondsApartUntilOneConnects) {
  log_everything();
  service_.acceptLate(-1ms);
  link_->timeout = 8000;
  start_connect(port_);
  step(2999);
  step(1);
  step(3000);
  step(1999);
  EXPECT_EQ(result_.load(), k_running) << "no attempt has connected yet";
  service_.clearMisbehaviours();  // also accepts the held-back connections
  ASSERT_EQ(finish(), MSC_OK);
  EXPECT_EQ(link_->connected, 1);

  std::string log = log_text();
  EXPECT_EQ(attempt_started_after(log, 1), 0) << log;
  EXPECT_EQ(attempt_started_after(log, 2), 3000) << "not at 2999";
  EXPECT_EQ(attempt_started_after(log, 3), 6000);
  EXPECT_EQ(attempt_started_after(log, 4), -1);

  isp_set_tick_source(nullptr);  // the exchange measures its own time
  std::string echo;
  EXPECT_EQ(round_trip("sse", &echo), MSC_OK) << "the winning connection carries the exchange";
  EXPECT_EQ(echo, "sse");
}

TEST_F(TransportConnect, ConnectsThatStayInProgressEndWithTheTimeOut) {
  log_everything();
  service_.acceptLate(-1ms);
  link_->timeout = 8000;
  start_connect(port_);
  step(3000);
  step(3000);
  step(1999);
  EXPECT_EQ(result_.load(), k_running) << "one millisecond before the time-out";
  tick_.step(1);
  EXPECT_EQ(finish(), MSC_ERR_TIMEOUT);
  EXPECT_EQ(link_->connected, 0);
  EXPECT_EQ(link_->socket, TRANSPORT_NO_SOCKET);

  std::string log = log_text();
  EXPECT_EQ(attempt_started_after(log, 2), 3000);
  EXPECT_EQ(attempt_started_after(log, 3), 6000);
  EXPECT_EQ(attempt_started_after(log, 4), -1) << "three attempts at most";
}

TEST_F(TransportConnect, ARefusingServerFailsOnceEveryAttemptFailed) {
  log_everything();
  link_->timeout = 10000;
  ClosedPort refusing;
  start_connect(refusing.port());
  for (int i = 0; i < 4 && result_.load() == k_running; ++i) step(3000);
  EXPECT_EQ(finish(), MSC_ERR_NET_CONNECT);
  std::string log = log_text();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Each attempt waits its spacing; a refusal that the connect call itself reports (as a loaded
    // loopback may) ends the whole connect at once.
    int started = attempt_started_after(log, attempt);
    EXPECT_TRUE(started == -1 || started == 3000 * (attempt - 1)) << log;
  }
  EXPECT_EQ(attempt_started_after(log, 4), -1);
  EXPECT_EQ(connect_server(link_, "no address", port_), MSC_ERR_NET_CONNECT);
}

using TransportPolledConnect = StandinTest;

TEST_F(TransportPolledConnect, ReportsProgressAndFailure) {
  int result = connect_server_async(link_, k_loopback, port_);
  ASSERT_TRUE(result == MSC_OK || result == MSC_ERR_TIMEOUT) << result;
  ASSERT_TRUE(wait_until([&] { return connect_server_check(link_, 100) == MSC_OK; }));
  EXPECT_EQ(link_->connected, 1);
  EXPECT_EQ(connect_server_async(link_, k_loopback, port_), MSC_OK) << "already connected";
  EXPECT_EQ(round_trip("ssb"), MSC_OK);

  disconnect_server(link_);
  EXPECT_EQ(connect_server_check(link_, 0), MSC_ERR_INVALID_HANDLE) << "no connect started";
  ClosedPort refusing;
  result = connect_server_async(link_, k_loopback, refusing.port());
  if (result == MSC_ERR_TIMEOUT) result = connect_server_check(link_, 3000);
  EXPECT_TRUE(result == ECONNREFUSED || result == MSC_ERR_NET_CONNECT) << result;
  EXPECT_EQ(link_->connected, 0);
}

using TransportReceive = StandinTest;

TEST_F(TransportReceive, PipelinedRepliesComeApartInOrderOnOneConnection) {
  constexpr int k_requests = 20;
  ASSERT_EQ(connect_server(link_, k_loopback, port_), MSC_OK);
  for (int i = 0; i < k_requests; ++i) {
    request_ptr request = make_request({{"cmd", "grs"}, {"seq", std::to_string(i)}});
    ASSERT_EQ(send_message(link_, request->front, request->front_length), MSC_OK);
    ASSERT_EQ(send_message(link_, request->body, request->body_length), MSC_OK);
  }
  response_ptr response = make_response();
  for (int i = 0; i < k_requests; ++i) {
    http_reset_response_message(response.get());
    ASSERT_EQ(receive_whole(response.get()), MSC_OK) << i;
    mssp_message *message = nullptr;
    ASSERT_EQ(parse_http_response_msg(response.get(), &message, link_), MSC_OK);
    EXPECT_EQ(param(message, "seq"), std::to_string(i));
    mssp_release_message(message);
  }
  std::vector<SpeechRequest> seen = service_.requests();
  ASSERT_EQ(seen.size(), static_cast<size_t>(k_requests));
  for (const SpeechRequest &request : seen) EXPECT_EQ(request.connection, 1);
}

// Several sessions exchange at once, each on its own transport: the one socket thread serves
// them all, and every reply reaches the thread that asked for it.
TEST_F(TransportReceive, SessionsOnSeveralThreadsGetTheirOwnReplies) {
  constexpr int k_sessions = 4;
  constexpr int k_exchanges = 15;
  std::vector<std::vector<request_ptr>> requests(k_sessions);
  for (int s = 0; s < k_sessions; ++s) {
    for (int i = 0; i < k_exchanges; ++i) {
      requests[s].push_back(make_request({{"cmd", "grs"}, {"seq", std::to_string(s * 100 + i)}}));
    }
  }
  std::vector<std::vector<std::string>> echoes(k_sessions);
  std::vector<int> failures(k_sessions, MSC_OK);
  std::vector<std::thread> sessions;
  for (int s = 0; s < k_sessions; ++s) {
    sessions.emplace_back([&, s] {
      transport *link = new_transport(3000);
      response_ptr response = make_response();
      for (const request_ptr &request : requests[s]) {
        int result = send_recv_http_message(request.get(), response.get(), link, &config_, traffic_counters{}, nullptr);
        mssp_message *message = nullptr;
        if (result == MSC_OK) result = parse_http_response_msg(response.get(), &message, link);
        if (result != MSC_OK) {
          failures[s] = result;
          break;
        }
        echoes[s].push_back(param(message, "seq"));
        mssp_release_message(message);
      }
      disconnect_server(link);
      release_transport(link);
    });
  }
  for (std::thread &session : sessions) session.join();
  for (int s = 0; s < k_sessions; ++s) {
    EXPECT_EQ(failures[s], MSC_OK) << "session " << s;
    ASSERT_EQ(echoes[s].size(), static_cast<size_t>(k_exchanges)) << "session " << s;
    for (int i = 0; i < k_exchanges; ++i) EXPECT_EQ(echoes[s][i], std::to_string(s * 100 + i));
  }
}

// The recognition session's pattern: the caller's thread sends while a worker receives the
// replies, on one transport.
TEST_F(TransportReceive, OneThreadSendsWhileAnotherReceives) {
  constexpr int k_requests = 20;
  ASSERT_EQ(connect_server(link_, k_loopback, port_), MSC_OK);
  std::vector<request_ptr> requests;
  for (int i = 0; i < k_requests; ++i) requests.push_back(make_request({{"cmd", "auw"}, {"seq", std::to_string(i)}}));
  std::atomic<int> send_failure{MSC_OK};
  std::thread sender([&] {
    for (const request_ptr &request : requests) {
      int result = send_message(link_, request->front, request->front_length);
      if (result == MSC_OK) result = send_message(link_, request->body, request->body_length);
      if (result != MSC_OK) {
        send_failure.store(result);
        break;
      }
    }
  });
  response_ptr response = make_response();
  for (int i = 0; i < k_requests; ++i) {
    http_reset_response_message(response.get());
    ASSERT_EQ(receive_whole(response.get(), 10000), MSC_OK) << i;
    mssp_message *message = nullptr;
    ASSERT_EQ(parse_http_response_msg(response.get(), &message, link_), MSC_OK);
    EXPECT_EQ(param(message, "seq"), std::to_string(i));
    mssp_release_message(message);
  }
  sender.join();
  EXPECT_EQ(send_failure.load(), MSC_OK);
}

TEST_F(TransportReceive, AReplyLargerThanTheBufferFailsWithoutBeingRead) {
  response_ptr small = make_response(64);
  request_ptr request = make_request({{"cmd", "sse"}, {"padding", std::string(200, 'p')}});
  EXPECT_EQ(exchange(request.get(), small.get()), MSC_ERR_NO_BUFFER);
  EXPECT_EQ(link_->connected, 0) << "the unread rest must not pass for the next reply";
  std::string echo;
  EXPECT_EQ(round_trip("auw", &echo), MSC_OK);
  EXPECT_EQ(echo, "auw");
}

TEST_F(TransportReceive, ASendLargerThanTheRingFails) {
  ASSERT_EQ(connect_server(link_, k_loopback, port_), MSC_OK);
  std::string big(ISP_SOCK_RING_SIZE + 1, 'b');
  EXPECT_EQ(send_message(link_, big.data(), static_cast<uint32_t>(big.size())), MSC_ERR_NET_SEND);
  EXPECT_EQ(round_trip("sse"), MSC_OK) << "nothing was queued";
}

TEST_F(TransportReceive, ReceivingWithoutAConnectionIsRefused) {
  char buffer[16];
  uint32_t got = 7;
  EXPECT_EQ(recv_message(link_, buffer, 0, 15, &got), MSC_ERR_INVALID_HANDLE);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(recv_message(nullptr, buffer, 0, 15, &got), MSC_ERR_INVALID_HANDLE);
  EXPECT_EQ(send_message(link_, "x", 1), MSC_ERR_INVALID_HANDLE);
}

// Replies written by hand, piece by piece.
class TransportRawPeer : public StandinTest {
 protected:
  int connect_peer() {
    EXPECT_EQ(connect_server(link_, k_loopback, peer_.port()), MSC_OK);
    const char *probe = "GET /Ping.txt HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n";
    EXPECT_EQ(send_message(link_, probe, static_cast<uint32_t>(strlen(probe))), MSC_OK);
    int fd = peer_.accept();
    EXPECT_FALSE(read_head(fd, 3s).empty());
    return fd;
  }
  LoopbackPeer peer_;
};

TEST_F(TransportRawPeer, AHeadSplitAcrossSlicesIsContinuedByTheNextCall) {
  int fd = connect_peer();
  char buffer[256];
  uint32_t got = 0;
  write_all(fd, "HTTP/1.1 200 OK\r\nCont");
  EXPECT_EQ(recv_message(link_, buffer, 0, sizeof buffer - 1, &got), MSC_ERR_TIMEOUT);
  EXPECT_EQ(got, 21u);
  write_all(fd, "ent-Length:2\r\n\r\nok");
  uint32_t more = 0;
  EXPECT_EQ(recv_message(link_, buffer, got, sizeof buffer - 1, &more), MSC_OK);
  EXPECT_EQ(std::string(buffer, got + more), "HTTP/1.1 200 OK\r\nContent-Length:2\r\n\r\nok");
  EXPECT_EQ(buffer[got + more], '\0');
}

// Three replies cut at awkward places (within a blank line, just after it, within a body, within
// the next head), each piece received before the next is written, and all three in one write:
// every reply comes out whole, in order, terminated, and nothing of one passes into the next.
TEST_F(TransportRawPeer, RepliesCutAnywhereComeApartWhole) {
  const std::vector<std::string> replies = {"HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\nfirst",
                                            "HTTP/1.1 200 OK\r\nCL:0\r\n\r\n",
                                            "HTTP/1.1 200 OK\r\nContent-Length:11\r\n\r\nthird reply"};
  const std::string stream = replies[0] + replies[1] + replies[2];
  const size_t blank = replies[0].find("\r\n\r\n");
  const size_t second = replies[0].size();
  const size_t third = second + replies[1].size();
  const std::vector<std::vector<size_t>> cut_sets = {
      {},  // heads and bodies in one segment
      {blank + 1}, {blank + 3, third - 1}, {blank + 4, second + 3}, {blank + 6, second, stream.size() - 4},
  };
  for (const std::vector<size_t> &cuts : cut_sets) {
    SCOPED_TRACE(::testing::PrintToString(cuts));
    int fd = connect_peer();
    response_ptr response = make_response(256);
    std::vector<std::string> received;
    // Takes every reply that has come whole; returns once a receive runs out of bytes.
    auto receive_arrived = [&] {
      for (;;) {
        uint32_t got = 0;
        int result = recv_message(link_, response->buffer, response->length, response->capacity - 1, &got);
        response->length += got;
        if (result != MSC_OK) return result;
        received.emplace_back(response->buffer, response->length);
        EXPECT_EQ(response->buffer[response->length], '\0');
        http_reset_response_message(response.get());
      }
    };
    size_t from = 0;
    for (size_t cut : cuts) {
      write_all(fd, std::string_view(stream).substr(from, cut - from));
      from = cut;
      ASSERT_EQ(receive_arrived(), MSC_ERR_TIMEOUT);
    }
    write_all(fd, std::string_view(stream).substr(from));
    ASSERT_TRUE(wait_until([&] { return receive_arrived() == MSC_ERR_TIMEOUT && received.size() >= replies.size(); }));
    EXPECT_EQ(received, replies);
    EXPECT_EQ(response->length, 0u) << "bytes left over";
    disconnect_server(link_);
  }
}

TEST_F(TransportRawPeer, HeadsWithoutUsableLengthEndTheConnection) {
  struct head_case {
    std::string head;
    int code;
  };
  const head_case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type:text/plain\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nCL:12x\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nCL:5\r\nContent-Length:6\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nCL:99999999999\r\n\r\n", MSC_ERR_NO_BUFFER},
      {"HTTP/1.1 200 OK\r\nCL:300\r\n\r\n", MSC_ERR_NO_BUFFER},
      // Read as a length of 2, these would leave " 7" and more for the next exchange.
      {std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\0 7\r\n\r\nok 7 bytes", 51), MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r 7\r\n\r\nok 7 bytes", MSC_ERR_INVALID_DATA},
  };
  for (const head_case &c : cases) {
    int fd = connect_peer();
    write_all(fd, c.head);
    response_ptr response = make_response(256);
    EXPECT_EQ(receive_whole(response.get()), c.code) << c.head;
    EXPECT_EQ(link_->connected, 0) << c.head;
  }
}

// A worker waits for a reply from a silent peer while another thread disconnects: the worker
// ends with a closed connection, round after round, and the transport connects again.
TEST_F(TransportRawPeer, ADisconnectFromAnotherThreadEndsAReceiveInProgress) {
  std::mt19937 random(11);
  for (int round = 0; round < 50; ++round) {
    int fd = connect_peer();
    std::atomic<bool> receiving{false};
    std::atomic<int> result{-999};
    std::thread worker([&] {
      response_ptr response = make_response(256);
      receiving.store(true);
      result.store(receive_whole(response.get(), 10000));
    });
    ASSERT_TRUE(wait_until([&] { return receiving.load(); }));
    // Vary where it lands by a short busy wait (yields would give the processor away for long on a
    // loaded machine).
    for (unsigned spin = random() % 3000; spin > 0; --spin) std::atomic_signal_fence(std::memory_order_seq_cst);
    disconnect_server(link_);
    bool ended = wait_until([&] { return result.load() != -999; });
    EXPECT_TRUE(ended) << "round " << round;
    if (!ended) write_all(fd, "HTTP/1.1 200 OK\r\nCL:0\r\n\r\n");
    worker.join();
    // Closed under the worker, or before its first call found a socket.
    EXPECT_TRUE(result.load() == MSC_ERR_NET_CLOSED || result.load() == MSC_ERR_INVALID_HANDLE)
        << "round " << round << ": " << result.load();
    EXPECT_EQ(link_->connected, 0);
    EXPECT_EQ(link_->socket, TRANSPORT_NO_SOCKET);
  }
}

TEST_F(TransportRawPeer, APeerThatClosesMidReplyIsAClosedConnection) {
  int fd = connect_peer();
  write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length:10\r\n\r\nabc");
  shutdown(fd, SHUT_WR);
  response_ptr response = make_response(256);
  EXPECT_EQ(receive_whole(response.get()), MSC_ERR_NET_CLOSED);
  EXPECT_EQ(std::string(response->buffer, response->length), "HTTP/1.1 200 OK\r\nContent-Length:10\r\n\r\nabc");
  EXPECT_EQ(link_->connected, 0);
}

}  // namespace
