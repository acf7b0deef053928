// Request/response exchanges with the speech stand-in: MSSP round trips in both header forms,
// keep-alive and "Connection: close", statuses, broken and lost replies, resending after a
// reset, a stop from another thread, the server list and the speed probe, and reply checks.
#include "LoopbackPeer.h"
#include "StandinFixture.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace engine_test;
using namespace std::chrono_literals;
using standins::Fault;
using standins::Misbehaviour;
using standins::speech::SpeechRequest;

using Exchange = StandinTest;

// Sends MSSP requests over a loopback connection to a service that can be told to misbehave, and
// checks the result code, the state of the link and what the service saw. Tests mostly queue a
// fault first, then run an exchange and parse its reply; the two steps have separate codes,
// because a reply can arrive whole and still report an error. They share the link, whose connected
// and stop flags they read or set, and the configuration with its time-out. One test puts a
// hand-written server in the service's place, and the last two parse prepared text without a
// connection.
TEST_F(Exchange, MsspRequestAndReplyRoundTripInBothHeaderForms) {
  struct form_case {
    int net_type;
    bool thin;
  };
  // Net type 0 selects the thin headers and 6 the full ones. Both run on the same link, which the
  // connection count at the end relies on.
  for (form_case form : {form_case{0, true}, form_case{6, false}}) {
    service_.clearRequests();
    // Both byte counts start from zero, so the sums checked below belong to this form alone.
    sent_ = received_ = 0;
    request_ptr request = make_request({{"cmd", "ssb"}, {"aue", "speex-wb;7"}, {"note", "a b&c"}}, form.net_type);
    response_ptr response = make_response();
    ASSERT_EQ(exchange(request.get(), response.get()), MSC_OK);
    EXPECT_EQ(sent_, static_cast<int>(request->front_length + request->body_length));
    EXPECT_EQ(received_, static_cast<int>(response->length));
    // The terminator sits just past the received bytes, so the reply can also be read as text.
    EXPECT_EQ(response->buffer[response->length], '\0');

    mssp_message *message = nullptr;
    ASSERT_EQ(parse_http_response_msg(response.get(), &message, link_), MSC_OK);
    // The blank and the "&" would change or split the parameter if either side left out the
    // escaping.
    EXPECT_EQ(param(message, "note"), "a b&c");
    EXPECT_EQ(param(message, "aue"), "speex-wb;7");
    int ret = -1;
    EXPECT_EQ(get_mssp_int_param(message, "ret", &ret), MSC_OK);
    EXPECT_EQ(ret, 0);
    // A parsed message belongs to the caller, who must release it in each round.
    mssp_release_message(message);

    ASSERT_EQ(service_.requestCount(), 1u);
    SpeechRequest seen = service_.requests()[0];
    EXPECT_EQ(seen.thin, form.thin);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/index.htm");
    EXPECT_EQ(seen.sub, "iat");
    EXPECT_EQ(seen.cmd, "ssb");
    EXPECT_EQ(seen.param("note"), "a b&c");
    EXPECT_EQ(seen.param("cver"), MSC_CLIENT_VERSION);
  }
  EXPECT_EQ(service_.connectionCount(), 1) << "both exchanges on the kept-alive connection";
}

TEST_F(Exchange, ConnectionCloseMakesTheNextRequestReconnect) {
  service_.misbehave({Fault::Close});
  std::string echo;
  EXPECT_EQ(round_trip("ssb", &echo), MSC_OK);
  EXPECT_EQ(echo, "ssb") << "a closing reply still counts";
  // The link is marked unconnected as soon as the closing reply has been read, so the next request
  // opens connection 2 instead of writing to the closed one.
  EXPECT_EQ(link_->connected, 0);
  EXPECT_EQ(round_trip("auw", &echo), MSC_OK);
  EXPECT_EQ(echo, "auw");
  EXPECT_EQ(round_trip("grs"), MSC_OK);
  std::vector<SpeechRequest> seen = service_.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].connection, 1);
  EXPECT_EQ(seen[1].connection, 2);
  EXPECT_EQ(seen[2].connection, 2) << "kept alive again";
}

TEST_F(Exchange, AStatusOtherThan200BecomesItsCode) {
  for (int status : {500, 404, 503}) {
    service_.misbehave({.fault = Fault::Status, .status = status});
    request_ptr request = make_request({{"cmd", "ssb"}});
    response_ptr response = make_response();
    // The exchange succeeds because a whole reply came. The status turns into an error only in the
    // parsing below, where 404 gives MSC_ERR_HTTP_BASE + 404, that is 12404.
    ASSERT_EQ(exchange(request.get(), response.get()), MSC_OK);
    mssp_message *message = nullptr;
    EXPECT_EQ(parse_http_response_msg(response.get(), &message, link_), MSC_ERR_HTTP_BASE + status);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(link_->connected, 1) << "the connection stays usable";
  }
  EXPECT_EQ(round_trip("sse"), MSC_OK);
  // Three error replies and the final good one shared a single connection.
  EXPECT_EQ(service_.connectionCount(), 1);
}

TEST_F(Exchange, AReplyWithoutLengthHeaderIsUnreadable) {
  service_.misbehave({Fault::NoLength});
  EXPECT_EQ(round_trip("ssb"), MSC_ERR_INVALID_DATA);
  // Without a length the end of the reply is unknown. Dropping the link keeps leftover bytes from
  // being read as the start of the next reply.
  EXPECT_EQ(link_->connected, 0);
  std::string echo;
  EXPECT_EQ(round_trip("auw", &echo), MSC_OK);
  EXPECT_EQ(echo, "auw");
}

TEST_F(Exchange, AResetMidReplyIsRepairedBySendingAgain) {
  for (long reset_after : {-1L, 0L, 20L}) {
    service_.clearRequests();
    Misbehaviour reset{.fault = Fault::Reset, .partBytes = reset_after};
    service_.misbehave(reset);
    std::string echo;
    EXPECT_EQ(round_trip("grs", &echo), MSC_OK) << reset_after;
    EXPECT_EQ(echo, "grs");
    std::vector<SpeechRequest> seen = service_.requests();
    ASSERT_EQ(seen.size(), 2u) << "sent once more on a new connection";
    // The second request must carry the same body as the first, on a connection of its own, and
    // the caller sees only the final MSC_OK.
    EXPECT_EQ(seen[0].body, seen[1].body);
    EXPECT_NE(seen[0].connection, seen[1].connection);
  }
}

TEST_F(Exchange, AResetOnEveryTryEndsAsAClosedConnection) {
  // Three resets use up the first send and both resends, so the error reaches the caller. The
  // faults are then spent, and the next round trip succeeds.
  Misbehaviour reset{.fault = Fault::Reset, .times = 3};
  service_.misbehave(reset);
  EXPECT_EQ(round_trip("grs"), MSC_ERR_NET_CLOSED);
  EXPECT_EQ(service_.requestCount(), 3u);
  EXPECT_EQ(round_trip("grs"), MSC_OK);
}

TEST_F(Exchange, AReplyThatNeverComesEndsWithTheTimeOut) {
  config_.timeout = 600;
  service_.misbehave({Fault::Hang});
  request_ptr request = make_request({{"cmd", "grs"}});
  response_ptr response = make_response();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange(request.get(), response.get()), MSC_ERR_TIMEOUT);
  uint32_t took = ms_since(start);
  EXPECT_GE(took, 595u) << "the engine's tick counts whole milliseconds";
  EXPECT_LT(took, 5000u) << "the time-out ended the wait";
  EXPECT_EQ(link_->connected, 0) << "a late reply must not pass for the next one's";
  mssp_message *message = nullptr;
  // No byte of a reply arrived, so there is nothing to parse, which has a code of its own.
  EXPECT_EQ(parse_http_response_msg(response.get(), &message, link_), MSC_ERR_NO_DATA);

  service_.clearMisbehaviours();
  config_.timeout = 3000;
  std::string echo;
  EXPECT_EQ(round_trip("sse", &echo), MSC_OK);
  EXPECT_EQ(echo, "sse");
}

TEST_F(Exchange, AStopFromAnotherThreadEndsTheWaitForAReply) {
  // Far longer than the test should take, so an end within 8 s points to the stop and not to the
  // time-out.
  config_.timeout = 10000;
  service_.misbehave({Fault::Hang});
  std::atomic<bool> request_seen{false};
  std::thread stopper([this, &request_seen] {
    // The request has reached the stand-in, so the exchange is waiting for the reply.
    request_seen.store(service_.waitForRequests(1, 5s));
    // Set even if no request was seen, so the exchange still ends early; the flag checked after
    // the join then reports the failure.
    link_->stop.store(1);
  });
  request_ptr request = make_request({{"cmd", "grs"}});
  response_ptr response = make_response();
  auto start = std::chrono::steady_clock::now();
  // A stop returns the same code as a time-out, so the elapsed time below is what tells them
  // apart.
  EXPECT_EQ(exchange(request.get(), response.get()), MSC_ERR_TIMEOUT);
  EXPECT_LT(ms_since(start), 8000u) << "the stop, not the time-out of 10 s, ended the wait";
  stopper.join();
  EXPECT_TRUE(request_seen.load());
  EXPECT_EQ(send_http_message(request.get(), link_, &config_, {}), MSC_ERR_TIMEOUT) << "stopped: nothing is sent";
  // The exchange leaves the stop flag set, as the refused send above shows, so it must be cleared
  // by hand before the link can be used again.
  link_->stop.store(0);
}

// A server that takes the request and then never answers, sends a head and stalls, or trickles
// its body a byte at a time: the exchange ends with the time-out counted from its start (a trickle
// does not stretch it), or at once when another thread stops it, and drops the connection, whose
// late bytes must not pass for the next reply.
TEST_F(Exchange, AHostileServerEndsTheExchangeAtItsTimeOutOrAtAStop) {
  enum class Peer { Silent, HeadThenStall, Trickle };
  const char *names[] = {"never answers", "sends a head and stalls", "trickles"};
  for (const Peer peer : {Peer::Silent, Peer::HeadThenStall, Peer::Trickle}) {
    for (const bool stopped : {false, true}) {
      SCOPED_TRACE(std::string(names[static_cast<int>(peer)]) + (stopped ? ", stopped" : ", timed out"));
      // Each of the six cases gets a server of its own, and the configuration is pointed at its
      // port.
      LoopbackPeer server;
      config_.server_port = server.port();
      config_.timeout = stopped ? 10000 : 600;
      // Tells the trickling thread that the exchange is over; it is atomic because two threads use
      // it.
      std::atomic<bool> ended{false};
      // Stopped from this thread once the request came whole and the first of the reply went.
      std::thread hostile([&] {
        const int fd = server.accept();
        // Without a whole request head the thread leaves before setting the stop, and the time
        // checks below then fail in the stopped cases.
        if (fd < 0 || read_head(fd, 5s).empty()) return;
        // Promises 100 bytes. At one byte every 50 ms they would take about 5 s, so a time-out of
        // 600 ms falls after roughly 12 of them, with the reply still incomplete.
        if (peer != Peer::Silent) write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        if (stopped) link_->stop.store(1);
        // A byte every 50 ms for as long as the exchange runs, and at most 5 s.
        for (int byte = 0; peer == Peer::Trickle && !ended.load() && byte < 100; ++byte) {
          write_all(fd, "t");
          std::this_thread::sleep_for(50ms);
        }
      });
      request_ptr request = make_request({{"cmd", "grs"}});
      response_ptr response = make_response();
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(exchange(request.get(), response.get()), MSC_ERR_TIMEOUT);
      const uint32_t took = ms_since(start);
      // Must come before the join, which would otherwise wait until the trickle has sent its 100
      // bytes.
      ended.store(true);
      hostile.join();
      if (stopped) {
        EXPECT_LT(took, 8000u) << "the stop, not the time-out of 10 s, ended the wait";
      } else {
        EXPECT_GE(took, 595u) << "the engine's tick counts whole milliseconds";
        EXPECT_LT(took, 5000u) << "the time-out ended the wait";
      }
      EXPECT_EQ(link_->connected, 0) << "a late reply must not pass for the next one's";
      // The link is shared by the cases, and a stop left set would end the next exchange before it
      // began.
      link_->stop.store(0);
    }
  }
}

TEST_F(Exchange, ServerListAndSpeedProbeAreServed) {
  // Connects directly and sends raw text, because these requests are not MSSP messages from the
  // request builder.
  ASSERT_EQ(connect_server(link_, "127.0.0.1", port_), MSC_OK);
  auto fetch = [&](const std::string &request) {
    EXPECT_EQ(send_message(link_, request.data(), static_cast<uint32_t>(request.size())), MSC_OK);
    response_ptr response = make_response();
    EXPECT_EQ(receive_whole(response.get()), MSC_OK);
    return std::string(response->buffer, response->length);
  };
  const std::string list_request = "GET /ServerList.txt HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n";
  std::string list = fetch(list_request);
  // The blank line in the expected text ties the list to the very start of the body, and the port
  // shows that the service names its own.
  EXPECT_NE(list.find("\r\n\r\nserver-list:any-127.0.0.1;extend-port:" + std::to_string(port_)), std::string::npos)
      << list;
  service_.setServerList("server-list:any-10.1.1.1,10.1.1.2|hf-10.2.2.2;extend-port:1028");
  EXPECT_NE(fetch(list_request).find("hf-10.2.2.2;extend-port:1028"), std::string::npos);

  std::string probe = fetch(
      "GET /Ping.txt HTTP/1.1\r\nHost:127.0.0.1\r\nContent-Type:text/plain\r\nContent-Length:10\r\n"
      "Connection: Keep-Alive\r\n\r\nSpeedProbe");
  EXPECT_EQ(probe.substr(0, 15), "HTTP/1.1 200 OK");
  // The service sends the ten bytes of the probe back as the end of its reply.
  EXPECT_EQ(probe.substr(probe.size() - 10), "SpeedProbe");
  EXPECT_EQ(fetch("GET /nothing.txt HTTP/1.1\r\n\r\n").substr(0, 12), "HTTP/1.1 404");

  // The thin-protocol check: any whole reply counts.
  std::string thin = fetch(
      "POST /index.htm HTTP/1.1\r\nCT:text/plain\r\nCL:59\r\n\r\n"
      "ver=MSSP+0%2E9&sub=iat&cmd=sse&cver=3%2E0%2E0%2E1016&key=00");
  EXPECT_NE(thin.find("\r\nCL:"), std::string::npos) << "answered in the thin form";
  EXPECT_EQ(service_.requests().back().cmd, "sse");
  // All five fetches, the 404 among them, used the connection opened at the top.
  EXPECT_EQ(service_.connectionCount(), 1);
}

// Reply checks on replies written by hand.
TEST(ParseReply, ChecksStatusBodyAndRet) {
  // Computes the length header from the body, so these cases can fail only for what the body says.
  auto thin_reply = [](const std::string &body) {
    return "HTTP/1.1 200 OK\r\nCT:text/plain\r\nCL:" + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct reply_case {
    std::string text;
    int code;
  };
  const reply_case cases[] = {
      {"", MSC_ERR_NO_DATA},
      {"HTTP/1.1 404 Not Found\r\nCL:0\r\n\r\n", 12404},
      {"garbage", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nCL:3\r\n\r\nabc", MSC_ERR_INVALID_DATA},  // no content type: no message
      {thin_reply("ver=MSSP+0%2E9&ret=0&key=00"), MSC_OK},
      {thin_reply("ver=MSSP+0%2E9&ret=10110&key=00"), 10110},
      {thin_reply("ver=MSSP+0%2E9&sub=iat&key=00"), MSC_ERR_INVALID_DATA},  // a request, no "ret"
  };
  for (const reply_case &c : cases) {
    response_ptr response(http_new_response_message(512));
    response->length = static_cast<uint32_t>(c.text.size());
    // Copies the terminator too, so the buffer looks like one filled by a real exchange.
    memcpy(response->buffer, c.text.c_str(), c.text.size() + 1);
    mssp_message *message = nullptr;
    // A status gets the HTTP base added, but a "ret" from the service, such as 10110, is passed on
    // unchanged.
    EXPECT_EQ(parse_http_response_msg(response.get(), &message, nullptr), c.code) << c.text;
    // A message is handed out only with MSC_OK. In the failing cases the release below is given
    // null.
    EXPECT_EQ(message != nullptr, c.code == MSC_OK) << c.text;
    mssp_release_message(message);
  }
  EXPECT_EQ(parse_http_response_msg(nullptr, nullptr, nullptr), MSC_ERR_NO_DATA);
}

TEST(ParseReply, IntegerParametersAreReadAsDecimalText) {
  message_ptr message = parse("ver=MSSP+0%2E9&ret=0&eps=3&big=1234567890123456789&key=00");
  ASSERT_NE(message, nullptr);
  int value = 0;
  EXPECT_EQ(get_mssp_int_param(message.get(), "eps", &value), MSC_OK);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(get_mssp_int_param(message.get(), "big", &value), MSC_OK);
  // The first fifteen digits, 123456789012345, are far above INT32_MAX, and the result stops at
  // that limit instead of wrapping.
  EXPECT_EQ(value, INT32_MAX) << "fifteen digits read, saturated";
  EXPECT_EQ(get_mssp_int_param(message.get(), "ofg", &value), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(get_mssp_int_param(message.get(), nullptr, &value), MSC_ERR_INVALID_ARG);
  EXPECT_EQ(get_mssp_int_param(message.get(), "eps", nullptr), MSC_ERR_INVALID_ARG);
}

}  // namespace
