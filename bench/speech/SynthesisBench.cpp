// Synthesis of a 100-character text through the QTTS entry points against the speech stand-in on
// loopback (session begin, text put, audio fetched until the text is done, session end), the
// stand-in speaking it with espeak-ng. The counter "x_audio" is how many times longer the audio
// lasts than the session took (aim: at least 100x).
//
// What the figure is made of: most of a session is the stand-in's own work, run alone as the second
// benchmark (espeak-ng started as a process, its audio resampled and coded as Speex); the rest, the
// engine's exchanges and its decoding of the audio, is what the ratio printed last shows (a session
// against that work alone: about 1.2-1.5x on a shared 8-core machine). The figure once fell to
// 18-30x: the engine's sockets sent with Nagle's algorithm on, so a request written in two pieces
// held its second piece until the stand-in's delayed acknowledgement, some 40 ms, for about every
// other fetch of audio.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "../Comparison.h"
#include "speech/SpeechRenderer.h"
#include "speech/SpeechService.h"
#include "speech/SpeechSynthesis.h"
#include "speech/engine/msc_api.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_work_dir.h"

namespace {

// One hundred characters of a recipe step.
const std::string k_text =
    "Cut the pork belly into cubes, blanch them, then fry them with sugar until they shine, add soy sauce";

struct Setup {
  standins::speech::SpeechService service;
  standins::speech::SpeechSynthesis synthesis{service};
  std::filesystem::path folder;
  bool ready = false;

  Setup() {
    folder = std::filesystem::temp_directory_path() / ("lumora-bench-synthesis-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    msc_set_work_dir(folder.c_str());
    const int port = service.start(0);
    const std::string configs = "server_url=http://127.0.0.1:" + std::to_string(port) + "/index.htm,timeout=20000";
    ready = port > 0 && QTTSInit(configs.c_str()) == MSC_OK;
  }
  ~Setup() {
    QTTSFini();
    service.stop();
    msc_set_work_dir(nullptr);
    std::filesystem::remove_all(folder);
  }
};

// Bytes of 16 kHz audio of one session; 0 on a failure.
size_t synthesize() {
  int error = -1;
  const char* id = QTTSSessionBegin("ssm=1,aue=speex-wb;7", &error);
  if (id == nullptr) return 0;
  const std::string session = id;
  size_t bytes = 0;
  if (QTTSTextPut(session.c_str(), k_text.c_str(), static_cast<int>(k_text.size()), nullptr) == MSC_OK) {
    for (int status = 1; status == 1;) {
      unsigned int length = 0;
      if (QTTSAudioGet(session.c_str(), &length, &status, &error) == nullptr && error != MSC_OK) return 0;
      bytes += length;
    }
  }
  QTTSSessionEnd(session.c_str(), nullptr);
  return bytes;
}

void SynthesizeOneHundredCharacters(benchmark::State& state) {
  Setup setup;
  if (!setup.ready) {
    state.SkipWithError("the stand-in or QTTSInit failed");
    return;
  }
  double audio_seconds = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    const size_t bytes = synthesize();
    if (bytes == 0) {
      state.SkipWithError("the synthesis session failed");
      return;
    }
    audio_seconds += static_cast<double>(bytes) / 32000.0;
  }
  state.counters["x_audio"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}

// The stand-in's own part of a session: espeak-ng run on the text and its audio resampled and coded.
void TheStandinRendersOneHundredCharacters(benchmark::State& state) {
  double audio_seconds = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    const std::vector<int16_t> samples = standins::speech::renderSpeech(k_text);
    const std::string coded = standins::speech::encodeWideband(samples);
    if (samples.empty() || coded.empty()) {
      state.SkipWithError("espeak-ng failed");
      return;
    }
    audio_seconds += static_cast<double>(samples.size()) / 16000.0;
  }
  state.counters["x_audio"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(SynthesizeOneHundredCharacters)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TheStandinRendersOneHundredCharacters)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) {
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printCounter("SynthesizeOneHundredCharacters/real_time", "x_audio",
                          "seconds of audio per second of synthesis", 100);
    reporter.printCounter("TheStandinRendersOneHundredCharacters/real_time", "x_audio",
                          "seconds of audio per second of the stand-in's own rendering", 0);
    reporter.printRatio("SynthesizeOneHundredCharacters/real_time", "a session",
                        "TheStandinRendersOneHundredCharacters/real_time", "the stand-in's rendering alone", 0, "");
  });
}
