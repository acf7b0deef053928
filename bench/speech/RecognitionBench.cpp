// A whole recognition session of 3 s of speech-like audio against the speech stand-in on
// loopback (session begin, 15 audio writes of 200 ms, the last write, results polled until the
// last one, session end), beside the same request bytes sent over a plain blocking socket, one
// request and its reply after the other. Both sides do the same recognition: before each replay
// the stand-in's recognition starts afresh, so the replayed session begin is given the very session
// id the recorded requests carry, and the stand-in decodes and matches the replayed audio as it did
// the engine's. The engine's results are polled without sleeping between polls (the front end's
// own waits are not part of this). At the end it prints how many times slower the engine ran.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../Comparison.h"
#include "speech/SpeechRecognition.h"
#include "speech/SpeechService.h"
#include "speech/engine/http_parser.h"
#include "speech/engine/msc_api.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_work_dir.h"

namespace {

constexpr int k_rate = 16000;
constexpr size_t k_block_bytes = 6400;

std::string speech_like_bytes(int seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(k_rate * seconds));
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / k_rate;
    double voiced = 0;
    for (int h = 1; h <= 50; ++h) voiced += std::sin(2 * pi * 140 * h * t + h) / h;
    samples[i] = static_cast<int16_t>(6000 * (0.55 + 0.45 * std::sin(2 * pi * 4 * t)) * voiced);
  }
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

struct Setup {
  standins::speech::SpeechService service;
  std::unique_ptr<standins::speech::SpeechRecognition> recognition;
  std::filesystem::path folder;
  std::string audio = speech_like_bytes(3);
  int port = 0;
  bool ready = false;

  Setup() {
    folder = std::filesystem::temp_directory_path() / ("lumora-bench-recognition-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    msc_set_work_dir(folder.c_str());
    startRecognitionAfresh();
    port = service.start(0);
    const std::string configs = "server_url=http://127.0.0.1:" + std::to_string(port) +
                                "/index.htm,timeout=10000,search_best_url=0,vad_enable=0";
    ready = port > 0 && QISRInit(configs.c_str()) == MSC_OK;
  }
  // The stand-in's recognition with no session yet: the next session begin gets the first id.
  void startRecognitionAfresh() {
    recognition = std::make_unique<standins::speech::SpeechRecognition>(service, LUMORA_SPEECH_CLIPS_DIR);
  }
  ~Setup() {
    QISRFini();
    service.stop();
    msc_set_work_dir(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

// One session; false when it did not end with the last result.
bool recognise(const std::string& audio) {
  int error = -1;
  const char* id = QISRSessionBegin(nullptr, "aue=speex-wb;7,auf=audio/L16;rate=16000,sub=iat", &error);
  if (id == nullptr) return false;
  const std::string session = id;
  int ep = 0;
  int rec = 0;
  for (size_t at = 0; at < audio.size(); at += k_block_bytes) {
    const size_t n = std::min(k_block_bytes, audio.size() - at);
    if (QISRAudioWrite(session.c_str(), audio.data() + at, static_cast<unsigned>(n), 2, &ep, &rec) != MSC_OK) break;
  }
  const char last = 0;
  QISRAudioWrite(session.c_str(), &last, 1, 4, &ep, &rec);
  int status = 2;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (status != 5 && error == MSC_OK && std::chrono::steady_clock::now() < limit) {
    QISRGetResult(session.c_str(), &status, 100, &error);
    if (status != 5) std::this_thread::yield();
  }
  QISRSessionEnd(session.c_str(), nullptr);
  return status == 5;
}

void BM_RecognitionSession3s(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) state.SkipWithError("no stand-in");
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    if (!recognise(s.audio)) {
      state.SkipWithError("the session gave no last result");
      break;
    }
    state.PauseTiming();
    s.service.clearRequests();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecognitionSession3s)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes of every request one session sent, as the stand-in received them, the session being the
// first the stand-in's recognition opened.
std::vector<std::string> recorded_requests(Setup& s) {
  s.service.clearRequests();
  s.startRecognitionAfresh();
  recognise(s.audio);
  std::vector<std::string> requests;
  for (const auto& r : s.service.requests()) {
    std::string bytes = r.method + " " + r.target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : r.headers) bytes += name + ":" + value + "\r\n";
    requests.push_back(bytes + "\r\n" + r.body);
  }
  s.service.clearRequests();
  return requests;
}

bool write_all(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

// Reads one reply; its bytes are added to `replies`.
bool read_reply(int fd, http_parser* parser, std::string* replies) {
  char buffer[65536];
  http_parser_reset(parser);
  while (!http_parser_done(parser)) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    replies->append(buffer, static_cast<size_t>(got));
    size_t at = 0;
    while (at < static_cast<size_t>(got) && !http_parser_done(parser)) {
      size_t consumed = 0;
      if (http_parser_feed(parser, buffer + at, static_cast<size_t>(got) - at, &consumed) != MSC_OK) return false;
      at += consumed;
    }
  }
  return true;
}

void BM_PlainSocketSameRequests(benchmark::State& state) {
  Setup& s = setup();
  const std::vector<std::string> requests = s.ready ? recorded_requests(s) : std::vector<std::string>{};
  if (requests.empty()) state.SkipWithError("no recorded session");
  http_parser* parser = http_parser_new(HTTP_KIND_RESPONSE, 65536, 0);
  std::string replies;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    s.startRecognitionAfresh();
    replies.clear();
    state.ResumeTiming();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(s.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    for (size_t i = 0; ok && i < requests.size(); ++i)
      ok = write_all(fd, requests[i]) && read_reply(fd, parser, &replies);
    close(fd);
    if (!ok) {
      state.SkipWithError("the stand-in did not answer");
      break;
    }
    // The replayed session was recognised: its last result came back as the engine's did.
    if (replies.find("binary/recresult") == std::string::npos) {
      state.SkipWithError("the replayed session gave no result");
      break;
    }
    state.PauseTiming();
    s.service.clearRequests();
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(requests.size());
  http_parser_release(parser);
}
BENCHMARK(BM_PlainSocketSameRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_RecognitionSession3s/real_time", "engine session", "BM_PlainSocketSameRequests/real_time",
                        "the same requests on a plain socket", 0, "");
  });
}
