// Replies of the speech service: status, connection, MSSP body, location; the byte-fed parser
// on split, pipelined and hostile input.
#include "EngineTestSupport.h"
#include "MsspTestSupport.h"

#include "speech/engine/http_message.h"
#include "speech/engine/http_parser.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using engine_test::message_ptr;

// Checks two ways of reading the speech service's HTTP traffic against hand-written bytes. The
// HttpReply tests place a reply in a message buffer through reply() and call the http_parse_
// functions on that buffer. The HttpParser tests push bytes into an http_parser, ask whether a
// message is done, then read its parts; a parser has to be reset before it takes the next message
// and released at the end. The last test runs both ways on the same randomly damaged replies and
// compares what they make of them.
struct response_deleter {
  void operator()(http_response_message *response) const { http_release_response_message(response); }
};
using response_ptr = std::unique_ptr<http_response_message, response_deleter>;

// A reply as the transport leaves it: the bytes in the buffer, terminated.
response_ptr reply(const std::string &bytes, uint32_t capacity = 33792) {
  response_ptr response(http_new_response_message(capacity));
  // One byte of the capacity is kept for the terminator, so the default buffer of 33792 takes at
  // most 33791 bytes and longer input is cut there.
  size_t n = std::min<size_t>(bytes.size(), capacity - 1);
  std::copy(bytes.begin(), bytes.begin() + static_cast<long>(n), response->buffer);
  response->buffer[n] = '\0';
  // The length leaves out the terminator and counts a NUL inside the bytes like any other byte, so
  // damaged replies keep their real size.
  response->length = static_cast<uint32_t>(n);
  return response;
}

// 35 bytes long; the tests that write a length header by hand rely on this number, so changing the
// text means changing them too.
const std::string k_body = "ver=MSSP+0%2E9&ret=0&uid=u-1&key=00";

// Extra headers must be whole lines ending in CR LF. They go before the computed Content-Length,
// so a test can put a second length header such as CL:99999 ahead of the true 35.
std::string ok_reply(const std::string &extra_headers = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type:text/plain\r\n" + extra_headers +
         "Content-Length:" + std::to_string(k_body.size()) + "\r\n\r\n" + k_body;
}

TEST(HttpReply, StatusAndConnectionComeFromTheHead) {
  response_ptr not_found = reply("HTTP/1.1 404 Not Found\r\nContent-Length:0\r\n\r\n");
  // A new message already holds status 200 before anything is parsed, so the 404 below can come
  // only from the status line.
  EXPECT_EQ(not_found->status, 200);
  ASSERT_EQ(http_parse_response_front(not_found.get()), MSC_OK);
  EXPECT_EQ(not_found->status, 404);
  EXPECT_STREQ(not_found->connection, "");
  // Blanks before the version, several blanks before the status, a header name in lower case and
  // blanks around the value are tolerated together; the value comes out trimmed as "close".
  response_ptr closing = reply("  HTTP/1.1   200 OK\r\nconnection:   close  \r\nCL:0\r\n\r\n");
  ASSERT_EQ(http_parse_response_front(closing.get()), MSC_OK);
  EXPECT_EQ(closing->status, 200);
  EXPECT_STREQ(closing->connection, "close");
  // A reset brings back the state of a new message: status 200, no connection value and length 0,
  // so nothing of the old reply shows in the next one.
  http_reset_response_message(closing.get());
  EXPECT_EQ(closing->status, 200);
  EXPECT_STREQ(closing->connection, "");
  EXPECT_EQ(closing->length, 0u);
}

TEST(HttpReply, MalformedFirstLinesAreRefused) {
  EXPECT_EQ(http_parse_response_front(nullptr), MSC_ERR_INVALID_HANDLE);
  // The cases go through the head in order: no status at all, a status of 250 digits, a reason of
  // 250 characters, a status that is not a number, and a Connection value of 300 characters.
  // Overlong fields are refused rather than cut to fit.
  EXPECT_EQ(http_parse_response_front(reply("HTTP/1.1\r\n\r\n").get()), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(http_parse_response_front(reply("HTTP/1.1 " + std::string(250, '2') + "\r\n\r\n").get()),
            MSC_ERR_INVALID_DATA);
  EXPECT_EQ(http_parse_response_front(reply("HTTP/1.1 200 " + std::string(250, 'x') + "\r\n\r\n").get()),
            MSC_ERR_INVALID_DATA);
  EXPECT_EQ(http_parse_response_front(reply("HTTP/1.1 abc\r\n\r\n").get()), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(
      http_parse_response_front(reply("HTTP/1.1 200 OK\r\nConnection:" + std::string(300, 'c') + "\r\n\r\n").get()),
      MSC_ERR_INVALID_DATA);
}

TEST(HttpReply, TheMsspBodyIsReadWithTheLengthHeaderCheckedAgainstTheBytes) {
  // The temporary reply is released at the end of this statement, before uid is read below, so the
  // message has to stand without the reply's buffer.
  message_ptr message(http_parse_mssp_part(reply(ok_reply()).get()));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(engine_test::param(message.get(), "uid"), "u-1");

  // Short forms and a thin multipart reply.
  std::string multipart =
      "----\r\nCL:20\r\n\r\nver=MSSP+0%2E9&ret=0\r\n----\r\nCL:2\r\nCT:binary/recresult\r\n\r\nhi\r\n------";
  // The boundary is "--", so a delimiter line is "--" plus "--", and the closing one has two more
  // dashes. The first part announces 20 bytes, the size of its MSSP text, and the second announces
  // 2 for "hi", which becomes the first content of the message.
  message_ptr thin(http_parse_mssp_part(
      reply("HTTP/1.1 200 OK\r\nCT:mp;b=--\r\nCL:" + std::to_string(multipart.size()) + "\r\n\r\n" + multipart).get()));
  ASSERT_NE(thin, nullptr);
  EXPECT_EQ(engine_test::data_of(mssp_next_content(thin.get(), nullptr)), "hi");

  // Both headers are needed: this reply has a type but no length, the next one has the right
  // length of 35 but no type, and neither gives a message.
  EXPECT_EQ(http_parse_mssp_part(reply("HTTP/1.1 200 OK\r\nContent-Type:text/plain\r\n\r\n" + k_body).get()), nullptr);
  EXPECT_EQ(http_parse_mssp_part(reply("HTTP/1.1 200 OK\r\nContent-Length:35\r\n\r\n" + k_body).get()), nullptr);
  // More announced than received: the parser never reads past the received bytes.
  EXPECT_EQ(http_parse_mssp_part(reply("HTTP/1.1 200 OK\r\nCT:text/plain\r\nCL:9000\r\n\r\n" + k_body).get()), nullptr);
  // Two length headers: agreeing ones are fine, disagreeing ones make the reply unusable.
  EXPECT_NE(message_ptr(http_parse_mssp_part(reply(ok_reply("CL:35\r\n")).get())), nullptr);
  EXPECT_EQ(http_parse_mssp_part(reply(ok_reply("CL:99999\r\n")).get()), nullptr);
  EXPECT_EQ(http_parse_mssp_part(reply(ok_reply("CL:3\r\n")).get()), nullptr);
  // A length header inside the body does not count.
  std::string tricky = "ver=MSSP+0%2E9&ret=0&note=Content%2DLength%3A999";
  message_ptr body_text(http_parse_mssp_part(reply("HTTP/1.1 200 OK\r\nContent-Type:text/plain\r\nContent-Length:" +
                                                   std::to_string(tricky.size()) + "\r\n\r\n" + tricky)
                                                 .get()));
  EXPECT_NE(body_text, nullptr);
}

TEST(HttpReply, LocationIsFoundInEitherFormAndBounded) {
  char out[HTTP_LOCATION_SIZE];
  // The short name LC works like Location, and the blank after the colon is not part of the
  // result.
  EXPECT_EQ(http_parse_location(reply("HTTP/1.1 301 Moved\r\nLC: http://other:80/tts\r\n\r\n").get(), out, sizeof out),
            MSC_OK);
  EXPECT_STREQ(out, "http://other:80/tts");
  EXPECT_EQ(http_parse_location(reply("HTTP/1.1 301 Moved\r\nlocation:http://x/\r\n\r\n").get(), out, sizeof out),
            MSC_OK);
  EXPECT_STREQ(out, "http://x/");
  EXPECT_EQ(http_parse_location(reply("HTTP/1.1 200 OK\r\n\r\n").get(), out, sizeof out), MSC_ERR_NOT_FOUND);
  // The address is 307 characters long and does not fit in out; the call reports an error instead
  // of handing back a shortened address.
  EXPECT_EQ(http_parse_location(reply("HTTP/1.1 301 M\r\nLocation:http://" + std::string(300, 'l') + "\r\n\r\n").get(),
                                out, sizeof out),
            MSC_ERR_INVALID_DATA);
  EXPECT_EQ(http_parse_location(nullptr, out, sizeof out), MSC_ERR_INVALID_HANDLE);
}

// Two replies stand back to back, and a piece may hold the end of one and the start of the next.
// Each seed cuts the bytes differently, but two whole bodies must come out each time.
TEST(HttpParser, SplitRepliesAndPipelinedMessagesComeOutWhole) {
  std::string two = ok_reply() + ok_reply("Connection: close\r\n");
  for (unsigned seed = 0; seed < 100; ++seed) {
    http_parser *parser = http_parser_new(HTTP_KIND_RESPONSE, HTTP_MAX_BODY_SIZE, 1);
    std::vector<std::string> bodies;
    std::vector<std::string> connections;
    engine_test::feed_in_pieces(two, seed, 11, [&](std::string_view piece) {
      while (!piece.empty()) {
        size_t used = 0;
        ASSERT_EQ(http_parser_feed(parser, piece.data(), piece.size(), &used), MSC_OK);
        // The parser stops taking bytes at the end of a message. What it left over stays in the
        // piece and is fed again after the reset, otherwise the head of the second reply would be
        // lost.
        piece.remove_prefix(used);
        if (http_parser_done(parser)) {
          uint32_t length = 0;
          const unsigned char *body = http_parser_body(parser, &length);
          // Body and header are copied out before the reset, which prepares the parser for the
          // next message.
          bodies.emplace_back(reinterpret_cast<const char *>(body), length);
          const char *connection = http_parser_header(parser, "connection");
          connections.emplace_back(connection == nullptr ? "" : connection);
          http_parser_reset(parser);
        }
      }
    });
    ASSERT_EQ(bodies, (std::vector<std::string>{k_body, k_body})) << seed;
    // The first reply has no Connection header and the second says close. An exact match shows
    // that each value is tied to its own message.
    EXPECT_EQ(connections, (std::vector<std::string>{"", "close"}));
    http_parser_release(parser);
  }
}

TEST(HttpParser, HostileHeadsFailOnceAndForAll) {
  // 4294967296 is 2 to the power of 32 and would wrap to 0 in a 32-bit length, so it must be
  // refused as too big, as must 9000000, which does fit in 32 bits. The two strings with a NUL are
  // built with explicit sizes, 41 and 25, because a plain literal would end at the NUL.
  const std::vector<std::pair<std::string, int>> cases = {
      {"HTTP/1.1 200 OK\r\nContent-Length:4294967296\r\n\r\n", MSC_ERR_NO_BUFFER},
      {"HTTP/1.1 200 OK\r\nContent-Length:9000000\r\n\r\n", MSC_ERR_NO_BUFFER},
      {"HTTP/1.1 200 OK\r\nContent-Length:12abc\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nContent-Length:-5\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\n: empty name\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nA:1\r\n folded\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nA:" + std::string(2000, 'a') + "\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nCL:5\r\nContent-Length:6\r\n\r\n", MSC_ERR_INVALID_DATA},
      // A NUL or a CR that does not end the line, in the status line or a header line.
      {std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\0 7\r\n\r\n", 41), MSC_ERR_INVALID_DATA},
      {std::string("HTTP/1.1 200\0OK\r\nCL:0\r\n\r\n", 25), MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r 7\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200\rOK\r\nCL:0\r\n\r\n", MSC_ERR_INVALID_DATA},
      {"HTTP/1.1 200 OK\r\nCL:0\r\r\n\r\n", MSC_ERR_INVALID_DATA},
  };
  for (const auto &[bytes, code] : cases) {
    http_parser *parser = http_parser_new(HTTP_KIND_RESPONSE, HTTP_MAX_BODY_SIZE, 1);
    EXPECT_EQ(http_parser_feed(parser, bytes.data(), bytes.size(), nullptr), code) << bytes.substr(0, 60);
    // An error sticks: even a harmless line end gets the same code again, and the parser does not
    // become done.
    EXPECT_EQ(http_parser_feed(parser, "\r\n", 2, nullptr), code);
    EXPECT_FALSE(http_parser_done(parser));
    http_parser_release(parser);
  }
  std::string many = "HTTP/1.1 200 OK\r\n";
  // The loop includes its upper bound, so it writes one header more than HTTP_MAX_HEADERS. No
  // blank line follows, so the refusal comes while the head is still open.
  for (int i = 0; i <= HTTP_MAX_HEADERS; ++i) many += "X-" + std::to_string(i) + ":v\r\n";
  http_parser *parser = http_parser_new(HTTP_KIND_RESPONSE, HTTP_MAX_BODY_SIZE, 0);
  EXPECT_EQ(http_parser_feed(parser, many.data(), many.size(), nullptr), MSC_ERR_INVALID_DATA);
  http_parser_release(parser);

  // In turn: a method in lower case, an empty target between two blanks, a missing version, and a
  // protocol other than HTTP.
  for (const std::string &request : {std::string("post /x HTTP/1.1\r\n\r\n"), std::string("POST  HTTP/1.1\r\n\r\n"),
                                     std::string("POST /x\r\n\r\n"), std::string("POST /x FTP/1.0\r\n\r\n")}) {
    http_parser *server = http_parser_new(HTTP_KIND_REQUEST, HTTP_MAX_BODY_SIZE, 1);
    EXPECT_EQ(http_parser_feed(server, request.data(), request.size(), nullptr), MSC_ERR_INVALID_DATA) << request;
    http_parser_release(server);
  }
  http_parser *get = http_parser_new(HTTP_KIND_REQUEST, HTTP_MAX_BODY_SIZE, 1);
  std::string ping = "GET /Ping.txt HTTP/1.1\r\nHost:10.1.2.3\r\n\r\n";
  EXPECT_EQ(http_parser_feed(get, ping.data(), ping.size(), nullptr), MSC_OK);
  // Without a length header the request is complete at the blank line, and has_length tells this
  // case apart from an announced length of 0.
  EXPECT_TRUE(http_parser_done(get));
  EXPECT_STREQ(http_parser_target(get), "/Ping.txt");
  EXPECT_FALSE(http_parser_has_length(get));
  http_parser_release(get);
}

// What a byte parser made of its input, to compare two ways of feeding it.
struct parse_outcome {
  int error = 0;
  bool done = false;
  size_t consumed = 0;
  int status = 0;
  bool has_length = false;
  uint32_t content_length = 0;
  std::string body;
  // Compares member by member. Because consumed is included, two ways of feeding must also stop at
  // the same byte, not just find the same body.
  bool operator==(const parse_outcome &) const = default;
};

// Feeds the bytes in pieces whose sizes repeat through steps until the message is done, an error
// comes or the input ends. With steps 3 and 10, 30 bytes go in as 3, 10, 3, 10 and 4. The list
// must not be empty, as its size is a divisor, and a step of 0 would make no progress.
parse_outcome parse_reply_in_steps(const std::string &bytes, const std::vector<size_t> &steps) {
  http_parser *parser = http_parser_new(HTTP_KIND_RESPONSE, HTTP_MAX_BODY_SIZE, 1);
  parse_outcome outcome;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size() && outcome.error == 0 && !http_parser_done(parser); ++i) {
    size_t n = std::min(steps[i % steps.size()], bytes.size() - at);
    size_t used = 0;
    outcome.error = http_parser_feed(parser, bytes.data() + at, n, &used);
    outcome.consumed += used;
    // Moves on by the whole piece, not by used. If the parser took less without being done or
    // failing, the skipped bytes would show up as a different outcome.
    at += n;
  }
  outcome.done = http_parser_done(parser);
  outcome.status = http_parser_status(parser);
  outcome.has_length = http_parser_has_length(parser);
  outcome.content_length = http_parser_content_length(parser);
  uint32_t length = 0;
  const unsigned char *body = http_parser_body(parser, &length);
  // Copied here because the parser is released before the outcome is returned.
  if (body != nullptr) outcome.body.assign(reinterpret_cast<const char *>(body), length);
  http_parser_release(parser);
  return outcome;
}

// Damaged replies: the byte parser gives the same outcome fed whole and in pieces, and the
// reply functions agree with it on the status.
TEST(HttpParser, DamagedRepliesParseTheSameWholeAndInPieces) {
  // The fixed seed gives the same damage on each run, so the round number printed with a failure
  // is enough to find the input again.
  std::mt19937 random(99);
  const std::string good = ok_reply("LC:http://x/\r\nConnection:close\r\n");
  int done = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = good;
    // Three edits per round, each either overwriting one byte with a random value or erasing 1 to
    // 6 bytes; erase stops at the end of the string when fewer are left.
    for (int e = 0; e < 3; ++e) {
      size_t at = random() % damaged.size();
      if (random() % 2 == 0) {
        damaged[at] = static_cast<char>(random());
      } else {
        damaged.erase(at, 1 + random() % 6);
        // Keeps the string from being empty, since the next edit takes a remainder by its size and
        // the whole feed uses that size as its step.
        if (damaged.empty()) damaged = "H";
      }
    }
    parse_outcome whole = parse_reply_in_steps(damaged, {damaged.size()});
    // Two step sizes alternate, one of 1 to 5 bytes and one of 1 to 40, so cuts can fall inside a
    // line end, a number or the body.
    parse_outcome pieces = parse_reply_in_steps(damaged, {1 + random() % 5, 1 + random() % 40});
    ASSERT_EQ(pieces, whole) << round;
    if (whole.done) ++done;

    response_ptr response = reply(damaged);
    int front = http_parse_response_front(response.get());
    // The statuses are compared only if both sides have read one; damage may leave either without
    // a usable status line.
    if (whole.status != 0 && front == MSC_OK) {
      EXPECT_EQ(response->status, whole.status) << round;
    }
    message_ptr message(http_parse_mssp_part(response.get()));
    // The check goes one way. A reply that is whole as HTTP can still have a damaged type or MSSP
    // text and give no message.
    if (message != nullptr) {
      EXPECT_TRUE(whole.done) << "an MSSP body only from a whole reply: " << round;
    }
    char out[HTTP_LOCATION_SIZE];
    // The result does not matter here, since the damage may hit the header; the call is made to
    // run the search on broken input.
    http_parse_location(response.get(), out, sizeof out);
  }
  // Guards the test itself: if nearly all 3000 rounds ended in errors, the comparisons above would
  // say little about complete replies.
  EXPECT_GT(done, 100) << "the damage must leave some replies whole";
}

}  // namespace
