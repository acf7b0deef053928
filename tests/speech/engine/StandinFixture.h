// Fixture for exchanges with the speech stand-in: the socket layer running, the stand-in on an
// ephemeral loopback port, a configuration that points at it, a transport, and helpers to
// build MSSP requests and read replies.
#pragma once

#include "EngineTestSupport.h"
#include "MsspTestSupport.h"

#include "speech/SpeechService.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_socket.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_exchange.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_transport.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace engine_test {

struct request_deleter {
  void operator()(http_request_message *request) const { http_release_request_message(request); }
};
using request_ptr = std::unique_ptr<http_request_message, request_deleter>;

struct response_deleter {
  void operator()(http_response_message *response) const { http_release_response_message(response); }
};
using response_ptr = std::unique_ptr<http_response_message, response_deleter>;

using param_pairs = std::vector<std::pair<std::string, std::string>>;

inline uint32_t ms_since(std::chrono::steady_clock::time_point start) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

class StandinTest : public TempDirTest {
 protected:
  static constexpr uint32_t k_reply_size = 4096;

  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(isp_sock_init(), MSC_OK);
    port_ = service_.start(0);
    ASSERT_GT(port_, 0);
    ASSERT_EQ(init_common_conf(&config_), MSC_OK);
    char url[MSC_URL_SIZE];
    snprintf(url, sizeof url, "http://127.0.0.1:%d/index.htm", port_);
    isp_strcpy(config_.server_url, sizeof config_.server_url, url);
    isp_strcpy(config_.server_addr, sizeof config_.server_addr, "127.0.0.1");
    config_.server_port = port_;
    config_.timeout = 3000;
    link_ = new_transport(3000);
    ASSERT_NE(link_, nullptr);
  }

  void TearDown() override {
    disconnect_server(link_);
    release_transport(link_);
    fini_common_conf(&config_);
    service_.stop();
    isp_sock_fini();
    TempDirTest::TearDown();
  }

  // An "iat" request with these parameters, in the thin (net type 0) or full (6) form.
  request_ptr make_request(const param_pairs &params, int net_type = 0) {
    message_ptr message(mssp_new_message("iat", nullptr, 0));
    for (const auto &[name, value] : params) {
      EXPECT_EQ(
          mssp_set_param(message.get(), name.c_str(), value.c_str(), static_cast<uint32_t>(value.size()), nullptr),
          MSC_OK);
    }
    config_.net_type_id = net_type;
    http_request_message *request = nullptr;
    EXPECT_EQ(build_http_message(message.get(), &request, 1024, "text/plain", &config_), MSC_OK);
    return request_ptr(request);
  }

  static response_ptr make_response(uint32_t size = k_reply_size) {
    return response_ptr(http_new_response_message(size));
  }

  int exchange(const http_request_message *request, http_response_message *response) {
    return send_recv_http_message(request, response, link_, &config_, traffic_counters{&sent_, &received_}, nullptr);
  }

  // One exchange and the check of its reply; the reply's "cmd" in *echo when it parsed.
  int round_trip(const std::string &cmd, std::string *echo = nullptr, int net_type = 0) {
    request_ptr request = make_request({{"cmd", cmd}}, net_type);
    response_ptr response = make_response();
    int result = exchange(request.get(), response.get());
    if (result != MSC_OK) return result;
    mssp_message *message = nullptr;
    result = parse_http_response_msg(response.get(), &message, link_);
    if (result == MSC_OK && echo != nullptr) *echo = param(message, "cmd");
    mssp_release_message(message);
    return result;
  }

  // Receives one whole reply into response, slice after slice, within the limit.
  int receive_whole(http_response_message *response, uint32_t limit_ms = 3000) {
    auto start = std::chrono::steady_clock::now();
    int result = MSC_ERR_TIMEOUT;
    while (result == MSC_ERR_TIMEOUT && ms_since(start) < limit_ms) {
      uint32_t got = 0;
      result = recv_message(link_, response->buffer, response->length, response->capacity - 1, &got);
      response->length += got;
    }
    return result;
  }

  // Starts the engine log at every level in the test's folder; log_text() reads it back.
  static void log_everything() {
    log_settings settings;
    log_default_settings(&settings);
    settings.level =
        LOG_LEVEL_ERROR | LOG_LEVEL_WARNING | LOG_LEVEL_INFO | LOG_LEVEL_VERBOSE | LOG_LEVEL_PERF | LOG_LEVEL_DEBUG;
    ASSERT_EQ(log_start(&settings), MSC_OK);
  }
  std::string log_text() {
    log_close();
    return read_file(dir_ / "msc.log");
  }
  // When the log says the given connect attempt started, in ms after the first; -1 if it did not.
  static int attempt_started_after(const std::string &log, int attempt) {
    std::smatch match;
    std::regex line("attempt " + std::to_string(attempt) + " to [0-9.]+:[0-9]+ started after ([0-9]+) ms");
    return std::regex_search(log, match, line) ? std::stoi(match[1].str()) : -1;
  }

  standins::speech::SpeechService service_;
  common_conf config_{};
  transport *link_ = nullptr;
  int port_ = 0;
  int sent_ = 0;
  int received_ = 0;
};

}  // namespace engine_test
