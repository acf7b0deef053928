// Synthesis on loopback: from the synthesizer's start to the first audio buffer reaching the sink
// (handed to the output queue) through the engine and the speech stand-in, beside the stand-in's
// own time to its first audio part (speaking the text with espeak-ng and coding it), measured in
// the same run (counter standin_ms) and on its own. The difference (counter gap_ms) is the front
// end's and the engine's share; the aim is under 50 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../Comparison.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/ui/Application.h"
#include "speech/SpeechRenderer.h"
#include "speech/SpeechService.h"
#include "speech/SpeechSynthesis.h"
#include "speech/engine/msc_work_dir.h"
#include "speech/frontend/audio/StreamAudioPlayer.h"
#include "speech/frontend/synthesis/VoiceSynthesizer.h"

namespace {

constexpr const char* kSentence = "今天晚上我们做红烧肉";

using Clock = std::chrono::steady_clock;

// Runs the main loop until `done` holds or 30 s pass.
bool spin(const std::function<bool()>& done) {
  const auto limit = Clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (Clock::now() > limit) return false;
    kit::processEventsOnce(std::chrono::milliseconds(1));
  }
  return true;
}

// What a run that timed out had reached: the synthesizer's state and end code, the player's
// status, and the commands the stand-in heard in this run.
std::string whatWasSeen(VoiceSynthesizerImp& imp, const standins::speech::SpeechService& service, std::size_t before) {
  std::string heard;
  const auto sent = service.requests();
  for (std::size_t i = before; i < sent.size(); ++i) heard += (heard.empty() ? "" : ",") + sent[i].cmd;
  return "state " + std::to_string(imp.state()) + ", end code " + std::to_string(imp.endCode()) + ", player status " +
         std::to_string(imp.player().getStatus()) + ", commands heard: [" + heard + "]";
}

void BM_StartToFirstBufferAtTheSink(benchmark::State& state) {
  standins::speech::SpeechService service;
  standins::speech::SpeechSynthesis synthesis(service);
  const int port = service.start(0);
  if (port <= 0) return state.SkipWithError("the speech stand-in did not start");
  auto synthesizer = VoiceSynthesizer::create("appid=bench,server_url=http://127.0.0.1:" + std::to_string(port) +
                                              "/index.htm,timeout=10000");
  synthesizer->setText(kSentence, "");
  auto& imp = synthesizer->imp();
  auto player = imp.player().streamPlayer();
  // A cancelled run has ended once the synthesizer says so: the engine's completion and the
  // player's finish have both come back by then.
  auto settled = [&] { return imp.state() == kTTSEnd; };
  // A first run initialises the engine.
  synthesizer->start();
  if (!spin([&] { return imp.state() == kTTSPlayFinished || imp.state() == kTTSEnd; }))
    return state.SkipWithError(("the first run did not end in 30 s; " + whatWasSeen(imp, service, 0)).c_str());
  synthesizer->cancel();
  if (!spin(settled))
    return state.SkipWithError(("the first run did not wind down in 30 s; " + whatWasSeen(imp, service, 0)).c_str());
  double standinMs = 0, gapMs = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    const std::size_t before = service.requestCount();
    const auto began = Clock::now();
    synthesizer->start();
    // The stand-in's own share, in the same run: from the text's arrival (it renders the whole
    // text then) to the first fetch of audio, which comes once that reply is out. Seen from this
    // loop, so each end is late by at most one step of it.
    Clock::time_point textArrived{}, firstFetch{};
    const bool heard = spin([&] {
      const std::size_t requests = service.requestCount() - before;
      if (requests >= 2 && textArrived == Clock::time_point{}) textArrived = Clock::now();
      if (requests >= 3 && firstFetch == Clock::time_point{}) firstFetch = Clock::now();
      return player->bytesQueued() > 0;
    });
    if (!heard)
      return state.SkipWithError(("no audio reached the sink in 30 s; " + whatWasSeen(imp, service, before)).c_str());
    const double total = std::chrono::duration<double>(Clock::now() - began).count();
    state.SetIterationTime(total);
    const auto sent = service.requests();
    if (sent.size() < before + 3 || sent[before + 1].cmd != "syn" || sent[before + 2].cmd != "fch")
      return state.SkipWithError("the session did not begin, put the text and fetch, in that order");
    const double standin = std::chrono::duration<double, std::milli>(firstFetch - textArrived).count();
    standinMs += standin;
    gapMs += total * 1000.0 - standin;
    synthesizer->cancel();
    if (!spin(settled))
      return state.SkipWithError(("a run did not wind down in 30 s; " + whatWasSeen(imp, service, before)).c_str());
  }
  // Per run: the stand-in's time to its first audio part, and everything else (the front end's
  // and the engine's share; the aim is under 50 ms).
  state.counters["standin_ms"] = benchmark::Counter(standinMs, benchmark::Counter::kAvgIterations);
  state.counters["gap_ms"] = benchmark::Counter(gapMs, benchmark::Counter::kAvgIterations);
  service.stop();
}
BENCHMARK(BM_StartToFirstBufferAtTheSink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StandinFirstAudioPart(benchmark::State& state) {
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    // The stand-in renders the whole text before its first part can go out.
    benchmark::DoNotOptimize(standins::speech::encodeWideband(standins::speech::renderSpeech(kSentence)));
  }
}
BENCHMARK(BM_StandinFirstAudioPart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto home = std::filesystem::temp_directory_path() / ("lumora-bench-synthesis-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  setenv("LUMORA_HOME", home.c_str(), 1);
  kit::Application app(argc, argv);
  kit::Settings::setOverride("network.kind", "wifi");
  kit::Settings::setOverride("audio.output", "wav");
  kit::Settings::setOverride("audio.output_wav", (home / "heard.wav").string());
  msc_set_work_dir(home.c_str());
  const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_StartToFirstBufferAtTheSink/iterations:5/manual_time", "start to the first buffer",
                        "BM_StandinFirstAudioPart/iterations:5/real_time", "the stand-in's first audio part", 0,
                        "; the aim is the gap, under 50 ms");
    reporter.printCounter("BM_StartToFirstBufferAtTheSink/iterations:5/manual_time", "gap_ms",
                          "the gap (the front end's and the engine's share, aim: under 50 ms)", 0, " ms");
  });
  msc_set_work_dir(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
