// HTTP requests of the speech wire: fronts byte for byte, MSSP bodies, the request builders.
#include "EngineTestSupport.h"
#include "MsspTestSupport.h"

#include "speech/engine/http_message.h"
#include "speech/engine/http_parser.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_net_type.h"
#include "speech/engine/msc_wire.h"

#include <memory>
#include <string>

namespace {

using engine_test::message_ptr;

// Builds HTTP requests and compares them as text, from the front alone up to whole messages that
// are parsed back. A request holds a front, meaning the request line and headers, and a body; the
// net type picks the front's form, and a message build adds the body and its length. Requests are
// freed through this deleter or by a direct release call. The configuration is set up before a
// build and closed at the end of the test. Later tests cover rebuilding a front, failed builds,
// the logged text and requests made from a resource's items.
struct request_deleter {
  void operator()(http_request_message *request) const { http_release_request_message(request); }
};
using request_ptr = std::unique_ptr<http_request_message, request_deleter>;

constexpr const char *k_url = "http://10.1.2.3:1028/index.htm";

// Builds the front alone, with no room for a body, so the expected texts end after the last
// header, without a length line or the blank line that closes the headers.
std::string front_for(int net_type, const char *content_type = "multipart/mixed", const char *url = k_url) {
  request_ptr request(http_new_request_message(HTTP_FRONT_SIZE, 0));
  EXPECT_EQ(build_http_front(request.get(), url, content_type, net_type), MSC_OK);
  return std::string(request->front, request->front_length);
}

TEST(HttpFront, TheThinFormHasTheRequestLineAndTheShortType) {
  // The thin form shortens "multipart/mixed" and its boundary to "mp;b=--" but writes "text/plain"
  // in full.
  EXPECT_EQ(front_for(0), "POST /index.htm HTTP/1.1\r\nCT:mp;b=--\r\n");
  EXPECT_EQ(front_for(0, "text/plain"), "POST /index.htm HTTP/1.1\r\nCT:text/plain\r\n");
  // A URL without a path falls back to "/index.htm", while the next one keeps its own path and
  // needs no port.
  EXPECT_EQ(front_for(0, "text/plain", "http://10.1.2.3:1028"), "POST /index.htm HTTP/1.1\r\nCT:text/plain\r\n");
  EXPECT_EQ(front_for(0, "text/plain", "http://h/api/asr"), "POST /api/asr HTTP/1.1\r\nCT:text/plain\r\n");
}

TEST(HttpFront, TheFullFormsOfEveryNetType) {
  // The custom host is state shared by the whole process, so the test resets it at the start and
  // again at the end to keep it out of other tests.
  net_type_reset();
  const std::string common = "User-Agent:OpenWave\r\nAccept:*/*\r\nContent-Type:multipart/mixed;boundary=--\r\n";
  EXPECT_EQ(front_for(6), "POST /index.htm HTTP/1.1\r\n" + common + "Host:10.1.2.3\r\nConnection: Keep-Alive\r\n");
  // Types 2 and 3 put a fixed address in Host and move the real server to X-Online-Host; they
  // differ from each other only in the Connection header.
  EXPECT_EQ(front_for(2), "POST /index.htm HTTP/1.1\r\nX-Online-Host:10.1.2.3\r\n" + common +
                              "Host:10.0.0.172\r\nConnection: Close\r\n");
  EXPECT_EQ(front_for(3), "POST /index.htm HTTP/1.1\r\nX-Online-Host:10.1.2.3\r\n" + common +
                              "Host:10.0.0.172\r\nConnection: Keep-Alive\r\n");
  // Types 1, 4 and 5 put the whole URL in the request line, where the other types put just the
  // path.
  EXPECT_EQ(front_for(1),
            std::string("POST ") + k_url + " HTTP/1.1\r\n" + common + "Host:10.1.2.3\r\nConnection: Keep-Alive\r\n");
  EXPECT_EQ(front_for(4),
            std::string("POST ") + k_url + " HTTP/1.1\r\n" + common + "Host:10.1.2.3\r\nConnection: Keep-Alive\r\n");
  EXPECT_EQ(front_for(5),
            std::string("POST ") + k_url + " HTTP/1.1\r\n" + common + "Host:10.1.2.3\r\nConnection: Keep-Alive\r\n");
  // A custom host replaces the server's address in the Host header of type 5.
  ASSERT_TRUE(net_type_set_custom_host("192.168.9.9"));
  EXPECT_NE(front_for(5).find("\r\nHost:192.168.9.9\r\n"), std::string::npos);
  net_type_reset();
}

TEST(HttpFront, BadUrlsAndSmallFrontsAreRefused) {
  request_ptr request(http_new_request_message(HTTP_FRONT_SIZE, 0));
  EXPECT_EQ(build_http_front(nullptr, k_url, "text/plain", 0), MSC_ERR_INVALID_HANDLE);
  // A line break in the URL would end the request line early and start a header of its own, and a
  // blank would split the line in the wrong place, so both are refused.
  EXPECT_EQ(build_http_front(request.get(), "http://h/x\r\nInjected: 1", "text/plain", 0), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(build_http_front(request.get(), "http://h/a b", "text/plain", 0), MSC_ERR_INVALID_DATA);
  EXPECT_EQ(build_http_front(request.get(), ("http://" + std::string(300, 'h')).c_str(), "text/plain", 0),
            MSC_ERR_INVALID_DATA);
  // The types used above run from 0 to 6, and 7 is refused as a value, not as bad data.
  EXPECT_EQ(build_http_front(request.get(), k_url, "text/plain", 7), MSC_ERR_INVALID_VALUE);
  request_ptr tiny(http_new_request_message(16, 0));
  EXPECT_EQ(build_http_front(tiny.get(), k_url, "text/plain", 6), MSC_ERR_NO_BUFFER);
  // A front that does not fit leaves the length at zero, so no half-written front can be taken for
  // a finished one.
  EXPECT_EQ(tiny->front_length, 0u);
}

// Each caller must pair this with fini_common_conf() once its requests are built.
common_conf make_config(int net_type) {
  common_conf config{};
  init_common_conf(&config);
  isp_strcpy(config.server_url, sizeof config.server_url, k_url);
  config.net_type_id = net_type;
  return config;
}

TEST(HttpMessage, TheThinRequestCarriesAShortHeaderBodyAndItsLength) {
  common_conf config = make_config(0);
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  mssp_set_param(message.get(), "cmd", "auw", 3, nullptr);
  mssp_content *audio = mssp_new_content(message.get(), "binary/audio", "speex-wb;7");
  mssp_set_content_data(audio, "0123456789", 10, 1);
  http_request_message *request = nullptr;
  ASSERT_EQ(build_http_message(message.get(), &request, 4096, "multipart/mixed", &config), MSC_OK);
  // The build created the request and handed it over, so the test takes ownership at once, before
  // a later ASSERT can leave the function.
  request_ptr owned(request);
  std::string body(reinterpret_cast<char *>(request->body), request->body_length);
  // The length line keeps its full name even in the thin front, while the parts inside the body
  // use the short "CL". It counts the whole body, not just the ten bytes of audio.
  EXPECT_EQ(std::string(request->front, request->front_length),
            "POST /index.htm HTTP/1.1\r\nCT:mp;b=--\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n");
  // The boundary is "--", and multipart puts two more dashes before it, so a part opens with
  // "----".
  EXPECT_EQ(body.rfind("----\r\nCL:", 0), 0u);
  EXPECT_NE(
      body.find("&cver=3%2E0%2E0%2E1034&key=00\r\n----\r\nCL:10\r\nCT:binary/audio\r\nCE:speex-wb;7\r\n\r\n0123456789"),
      std::string::npos)
      << body;

  // Switching to the full form keeps the body and its length.
  std::string length_line = "Content-Length:" + std::to_string(body.size()) + "\r\n\r\n";
  // The last argument chooses the form, 1 for full and 0 for thin, although the configuration
  // still has net type 0. Going back to thin must give the first front again, byte for byte.
  ASSERT_EQ(rebuild_http_front(request, &config, "multipart/mixed", 1), MSC_OK);
  std::string front(request->front, request->front_length);
  EXPECT_EQ(front.rfind("POST /index.htm HTTP/1.1\r\nUser-Agent:OpenWave\r\n", 0), 0u);
  EXPECT_EQ(front.substr(front.size() - length_line.size()), length_line);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(request->body), request->body_length), body);
  ASSERT_EQ(rebuild_http_front(request, &config, "multipart/mixed", 0), MSC_OK);
  EXPECT_EQ(std::string(request->front, request->front_length),
            "POST /index.htm HTTP/1.1\r\nCT:mp;b=--\r\n" + length_line);
  fini_common_conf(&config);
}

TEST(HttpMessage, AFailedBuildLeavesTheCallersHandleAlone) {
  common_conf config = make_config(6);
  message_ptr message(mssp_new_message("iat", nullptr, 0));
  mssp_content *audio = mssp_new_content(message.get(), "binary/audio", nullptr);
  std::string big(5000, 'a');
  mssp_set_content_data(audio, big.data(), static_cast<uint32_t>(big.size()), 1);
  http_request_message *request = nullptr;
  // 5000 bytes of audio cannot fit in 1024. The caller's pointer stays null, so there is nothing
  // to release.
  EXPECT_EQ(build_http_message(message.get(), &request, 1024, "multipart/mixed", &config), MSC_ERR_NO_BUFFER);
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(build_http_message(message.get(), nullptr, 1024, "multipart/mixed", &config), MSC_ERR_INVALID_HANDLE);
  request_ptr reused(http_new_request_message(HTTP_FRONT_SIZE, 8192));
  http_request_message *handle = reused.get();
  // A handle that already points to a request is filled in place. The size argument is 0 here, so
  // the room comes from the 8192 bytes the request was created with.
  EXPECT_EQ(build_http_message(message.get(), &handle, 0, "multipart/mixed", &config), MSC_OK);
  EXPECT_EQ(handle, reused.get());
  request_ptr no_front(http_new_request_message(HTTP_FRONT_SIZE, 8192));
  // This request never had a front built, so there is none to replace, and the call fails.
  EXPECT_EQ(rebuild_http_front(no_front.get(), &config, "text/plain", 1), MSC_ERR_INVALID_DATA);
  fini_common_conf(&config);
}

class HttpMessageLog : public engine_test::TempDirTest {
 protected:
  void TearDown() override {
    // The log file lives in the temporary folder, so it is closed before the folder is removed.
    // This also covers a test that an ASSERT ended early, with the log still open.
    log_close();
    TempDirTest::TearDown();
  }
};

TEST_F(HttpMessageLog, TheLoggedRequestNeverShowsThePasswordDigest) {
  log_settings settings;
  log_default_settings(&settings);
  settings.level = 63;
  ASSERT_EQ(log_start(&settings), MSC_OK);
  common_conf config = make_config(6);
  char digest[MSC_MD5_HEX_SIZE];
  md5_hex_string("secret", 6, digest);
  message_ptr login(mssp_new_message("auth", nullptr, 0));
  mssp_set_param(login.get(), "cmd", "lgi", 3, nullptr);
  mssp_set_param(login.get(), "usr", "someone", 7, nullptr);
  mssp_set_param(login.get(), "pwd", digest, 32, nullptr);
  http_request_message *request = nullptr;
  ASSERT_EQ(build_http_message(login.get(), &request, 512, "text/plain", &config), MSC_OK);
  std::string body(reinterpret_cast<char *>(request->body), request->body_length);
  EXPECT_NE(body.find(digest), std::string::npos);  // the service gets it...
  http_release_request_message(request);
  // Closing first makes sure the log text has reached the file before it is read.
  log_close();
  std::string text = engine_test::read_file("msc.log");
  EXPECT_NE(text.find("build_http_message| leave ok, http request message:\nPOST /index.htm HTTP/1.1"),
            std::string::npos);
  EXPECT_NE(text.find("usr=someone&pwd=***"), std::string::npos) << text;
  EXPECT_EQ(text.find(digest), std::string::npos);  // ...the log does not
  fini_common_conf(&config);
}

TEST(HttpMessage, SimpleRequestsAndTheEventRequestCarryTheResourcesItems) {
  // The resource is put together by hand, so its key and items are released by hand at the end of
  // the test.
  msc_resource resource{};
  isp_strcpy(resource.subject, sizeof resource.subject, "iat");
  resource.key = mssp_new_key_info();
  mssp_set_key_field(resource.key, MSSP_KEY_SESSION, "server-sid");
  msc_param_item *items[] = {msc_param_item_new("aue", "speex-wb;7"), msc_param_item_new("cmd", "ssb")};
  mssp_message *message = nullptr;
  ASSERT_EQ(create_simple_mssp_request(&resource, &message, items, 2, 1), MSC_OK);
  message_ptr owned(message);
  // The value is held in escaped form, with "-" as %2D and ";" as %3B, ready to be written into
  // the body.
  EXPECT_EQ(engine_test::param(message, "aue"), "speex%2Dwb%3B7");
  EXPECT_EQ(message->key.flags, 0);  // the session field was dropped
  msc_param_item *empty = msc_param_item_new("x", "");
  mssp_message *refused = nullptr;
  // An item with an empty value makes the whole request fail, and no message is handed out.
  EXPECT_EQ(create_simple_mssp_request(&resource, &refused, &empty, 1, 0), MSC_ERR_INVALID_VALUE);
  EXPECT_EQ(refused, nullptr);

  resource.items[0] = msc_param_item_new("sid", "server-sid");
  resource.items[1] = msc_param_item_new("aus", "a&b");
  resource.item_count = 2;
  common_conf config = make_config(0);
  http_request_message *event = nullptr;
  ASSERT_EQ(recog_create_event(&resource, &event, &config), MSC_OK);
  std::string body(reinterpret_cast<char *>(event->body), event->body_length);
  EXPECT_NE(body.find("&sub=iat&cmd=lge&"), std::string::npos) << body;
  // The items become one escaped line in a text/event part: the "&" inside "a&b" turns into %26,
  // so it cannot be read as the start of another item. The six dashes begin the closing delimiter.
  EXPECT_NE(body.find("CT:text/event\r\n\r\nsid=server%2Dsid&aus=a%26b\r\n------"), std::string::npos) << body;
  http_release_request_message(event);

  // The calls above did not take over the items, so each one is still the test's to release.
  for (msc_param_item *item : items) msc_param_item_release(item);
  msc_param_item_release(empty);
  for (int i = 0; i < resource.item_count; ++i) msc_param_item_release(resource.items[i]);
  mssp_release_key_info(resource.key);
  fini_common_conf(&config);
}

TEST(HttpMessage, TheEnginesOwnRequestsParseBackOnTheServerSide) {
  // One net type for each header form, thin and full, so the parser must understand both.
  for (int net_type : {0, 6}) {
    common_conf config = make_config(net_type);
    message_ptr message(mssp_new_message("iat", nullptr, 0));
    mssp_set_param(message.get(), "cmd", "auw", 3, nullptr);
    mssp_content *audio = mssp_new_content(message.get(), "binary/audio", nullptr);
    mssp_set_content_data(audio, "pcm", 3, 1);
    http_request_message *request = nullptr;
    ASSERT_EQ(build_http_message(message.get(), &request, 2048, "multipart/mixed", &config), MSC_OK);
    // Front and body are joined in the order they travel, giving the parser one unbroken stream.
    std::string wire = std::string(request->front, request->front_length) +
                       std::string(reinterpret_cast<char *>(request->body), request->body_length);
    http_release_request_message(request);
    for (unsigned seed = 0; seed < 20; ++seed) {
      // A new parser for each seed, so nothing left from the last split can help the next one.
      // Pieces of 0 to 9 bytes fall across line ends and part delimiters.
      http_parser *parser = http_parser_new(HTTP_KIND_REQUEST, HTTP_MAX_BODY_SIZE, 1);
      engine_test::feed_in_pieces(wire, seed, 9, [&](std::string_view piece) {
        EXPECT_EQ(http_parser_feed(parser, piece.data(), piece.size(), nullptr), MSC_OK);
      });
      // The parser must find the end of the message from the length header alone, since it is
      // never told that the data has ended.
      ASSERT_TRUE(http_parser_done(parser));
      EXPECT_STREQ(http_parser_method(parser), "POST");
      EXPECT_STREQ(http_parser_target(parser), "/index.htm");
      uint32_t length = 0;
      const unsigned char *body = http_parser_body(parser, &length);
      message_ptr received(http_parser_mssp(parser, body, length));
      ASSERT_NE(received, nullptr) << net_type;
      EXPECT_EQ(engine_test::param(received.get(), "cmd"), "auw");
      EXPECT_EQ(engine_test::data_of(mssp_next_content(received.get(), nullptr)), "pcm");
      http_parser_release(parser);
    }
    fini_common_conf(&config);
  }
}

}  // namespace
