// 1,000 pipelined small MSSP requests to the speech stand-in on loopback, on one kept-alive
// connection: through the engine's transport (send ring drained by the socket thread, reply
// heads read in blocks, bodies by length), beside the same request bytes over a plain
// blocking socket (a writer thread, and a reader that frames the replies with the engine's HTTP
// parser). Wall time: on both sides the work spans threads.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "../Comparison.h"
#include "speech/SpeechService.h"
#include "speech/engine/http_message.h"
#include "speech/engine/http_parser.h"
#include "speech/engine/isp_socket.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/mssp_message.h"

namespace {

// Requests per iteration on both sides, so one iteration's time covers a thousand round trips and
// the item rate counts single requests.
constexpr int k_requests = 1000;
constexpr uint32_t k_reply_size = 4096;

// The stand-in and the socket layer, started once for the whole run.
struct Setup {
  standins::speech::SpeechService service;
  int port = 0;
  std::string request;  // one thin-form "auw" request: front and body

  // The order matters: the service must be started before its port can go into the URL that the
  // request is built from. The bytes are built once and kept, so both benchmarks send the same
  // request.
  Setup() {
    isp_sock_init();
    port = service.start(0);
    common_conf config{};
    init_common_conf(&config);
    char url[MSC_URL_SIZE];
    snprintf(url, sizeof url, "http://127.0.0.1:%d/index.htm", port);
    isp_strcpy(config.server_url, sizeof config.server_url, url);
    mssp_message* message = mssp_new_message("iat", nullptr, 0);
    // The number after each value is its length without the terminator: 3 for "auw", 1 for "2".
    mssp_set_param(message, "cmd", "auw", 3, nullptr);
    mssp_set_param(message, "aus", "2", 1, nullptr);
    http_request_message* built = nullptr;
    // If the build fails, the request stays empty, which the transport benchmark checks before it
    // connects.
    if (build_http_message(message, &built, 1024, "text/plain", &config) == MSC_OK) {
      request.assign(built->front, built->front_length);
      request.append(reinterpret_cast<const char*>(built->body), built->body_length);
    }
    http_release_request_message(built);
    mssp_release_message(message);
    fini_common_conf(&config);
  }
};

// Created on the first call, which each benchmark makes before its timed loop, so starting the
// service is not measured.
Setup& setup() {
  static Setup instance;
  return instance;
}

void BM_TransportPipelined1000(benchmark::State& state) {
  Setup& s = setup();
  transport* link = new_transport(10000);
  http_response_message* reply = http_new_response_message(k_reply_size);
  // An empty request short-circuits the connect. After SkipWithError here the timed loop runs no
  // iterations, and control falls through to the releases at the end.
  if (s.request.empty() || connect_server(link, "127.0.0.1", s.port) != MSC_OK) {
    state.SkipWithError("no connection to the stand-in");
  }
  const auto length = static_cast<uint32_t>(s.request.size());
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    if (!link->connected) break;
    // The whole batch is handed over before the first reply is read.
    for (int i = 0; i < k_requests; ++i) {
      if (send_message(link, s.request.data(), length) != MSC_OK) {
        state.SkipWithError("send failed");
        break;
      }
    }
    for (int i = 0; i < k_requests && link->connected; ++i) {
      http_reset_response_message(reply);
      int result = MSC_ERR_TIMEOUT;
      // A timeout only means the reply is not complete yet. Whatever arrived is still added to the
      // length, so the next call carries on from there.
      while (result == MSC_ERR_TIMEOUT) {
        uint32_t got = 0;
        result = recv_message(link, reply->buffer, reply->length, reply->capacity - 1, &got);
        reply->length += got;
      }
      if (result != MSC_OK) state.SkipWithError("receive failed");
    }
    state.PauseTiming();
    // The service records each request it hears; emptying that record off the clock keeps it from
    // growing by 1,000 an iteration.
    s.service.clearRequests();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * k_requests);
  disconnect_server(link);
  release_transport(link);
  http_release_response_message(reply);
}
BENCHMARK(BM_TransportPipelined1000)->Unit(benchmark::kMillisecond)->UseRealTime();

bool writeAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // A send may take only part of the bytes, so the loop resumes at the first unsent one.
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
    // end the process.
    ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

// Reads until `count` whole replies have come; false when the connection ends first.
bool readReplies(int fd, http_parser* parser, int count) {
  char buffer[65536];
  int done = 0;
  while (done < count) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    size_t at = 0;
    // Replies do not line up with reads. If a read brings two and a half replies, this loop counts
    // two and leaves the half in the parser, to be completed by the next read.
    while (at < static_cast<size_t>(got)) {
      size_t consumed = 0;
      if (http_parser_feed(parser, buffer + at, static_cast<size_t>(got) - at, &consumed) != MSC_OK) return false;
      at += consumed;
      if (http_parser_done(parser)) {
        ++done;
        http_parser_reset(parser);
      }
    }
  }
  return true;
}

void BM_PlainSocketPipelined1000(benchmark::State& state) {
  Setup& s = setup();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(s.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    state.SkipWithError("no connection to the stand-in");
  }
  int on = 1;
  // Without this, Nagle's algorithm could hold back the last small segment of a batch until
  // earlier data is acknowledged.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::string all;
  for (int i = 0; i < k_requests; ++i) all += s.request;
  http_parser* parser = http_parser_new(HTTP_KIND_RESPONSE, k_reply_size, 0);
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    // Writing and reading must overlap: with blocking calls on one thread, both directions' socket
    // buffers could fill and each end would wait for the other.
    std::thread writer([&] { writeAll(fd, all); });
    bool ok = readReplies(fd, parser, k_requests);
    // Joined before the result is looked at, since leaving the loop with the thread still joinable
    // would terminate the program.
    writer.join();
    if (!ok) {
      state.SkipWithError("receive failed");
      break;
    }
    state.PauseTiming();
    s.service.clearRequests();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * k_requests);
  http_parser_release(parser);
  close(fd);
}
BENCHMARK(BM_PlainSocketPipelined1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    // The names must match the registered ones plus "/real_time", the suffix that UseRealTime
    // adds.
    reporter.printRatio("BM_TransportPipelined1000/real_time", "transport", "BM_PlainSocketPipelined1000/real_time",
                        "a plain socket", 0, ", 1,000 pipelined replies");
  });
}
