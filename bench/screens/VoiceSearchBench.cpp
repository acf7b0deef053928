// The voice search on loopback: a sample clip plays through the WAV input into the voice screen,
// the real engine sends it to the speech stand-in, and the recognised phrase appears in the result
// list. Timed from the end of the clip (the recording's start plus the clip's length) to the list
// showing its phrase; the counter stop_to_text_ms starts instead where the recording stops (the
// end of speech as the engine's detector finds it, after its trailing silence). Beside it, the
// stand-in's own work on the same clip: matching its samples against the known clips.
// The time to text is mostly waiting by design: after a poll that finds no result yet, the speech
// front end waits 0.5 s before it asks again, so the phrase shows about half a second after the
// stand-in has it. The figure is reported as it is, with that wait in it.
// One stand-in serves the whole run (the shared dialog keeps the address it is first made with),
// and the run's home folder is removed once the application, and the engine it ends, are gone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceResultViewController.h"
#include "screens/VoiceViewController.h"
#include "speech/ClipMatcher.h"
#include "speech/SpeechRecognition.h"
#include "speech/SpeechService.h"
#include "store/KeywordDataBase.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

const std::string kClipFile = std::string(LUMORA_SPEECH_CLIPS_DIR) + "/hongshaorou.wav";
constexpr const char* kClipText = "红烧肉";

// The 16-bit samples of a canonical 44-byte-header WAV file.
std::vector<int16_t> clipSamples() {
  std::ifstream in(kClipFile, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() <= 44) return {};
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// Turns the main loop until done() holds or 40 s pass; the moment it held, or nothing.
std::optional<Clock::time_point> spinUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(40);
  while (Clock::now() < deadline) {
    if (done()) return Clock::now();
    kit::processEventsOnce(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

VoiceResultViewController* resultList(kit::NavigationController& nav) {
  return dynamic_cast<VoiceResultViewController*>(nav.topViewController());
}

// The speech stand-in for the whole run, and the settings that point the voice search at it.
struct SpeechStandin {
  standins::speech::SpeechService service;
  standins::speech::SpeechRecognition recognition{service, LUMORA_SPEECH_CLIPS_DIR};
  bool started = false;

  SpeechStandin() {
    started = service.start(0) > 0;
    kit::Settings::setOverride("speech.service_url",
                               "http://127.0.0.1:" + std::to_string(service.port()) + "/index.htm");
    kit::Settings::setOverride("audio.input", "wav");
    kit::Settings::setOverride("audio.input_wavs", kClipFile);
  }
};

SpeechStandin* standin = nullptr;  // made by main before any benchmark runs

void BM_ClipEndToTextOnScreen(benchmark::State& state) {
  if (!standin || !standin->started) return state.SkipWithError("the speech stand-in did not start");
  const Millis clipLength(1000.0 * static_cast<double>(clipSamples().size()) / 16000.0);
  auto dialog = VoiceRecognize::sharedRecognize();
  auto window = std::make_shared<kit::Window>();
  window->makeKeyAndVisible();
  double stopToText = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    auto nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
    window->setRootViewController(nav);
    nav->pushViewController(std::make_shared<VoiceViewController>(), false);
    const auto recording = spinUntil([&] { return dialog->imp().currentState() == dialog->imp().recordingState(); });
    const auto stopped = spinUntil([&] { return dialog->imp().currentState() != dialog->imp().recordingState(); });
    const auto shown = spinUntil([&] {
      auto* list = resultList(*nav);
      return list && list->resultArray() == std::vector<std::string>{kClipText};
    });
    if (!recording || !stopped || !shown) {
      state.SkipWithError("the phrase did not show");
      break;
    }
    state.SetIterationTime(Millis(*shown - *recording - clipLength).count() / 1000.0);
    stopToText += Millis(*shown - *stopped).count();
    window->setRootViewController(nullptr);
    // The shared dialog takes a new start only once this attempt has ended.
    if (!spinUntil([&] { return dialog->imp().currentState() == nullptr; })) {
      state.SkipWithError("the dialog did not come to rest");
      break;
    }
  }
  state.counters["stop_to_text_ms"] = benchmark::Counter(stopToText, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClipEndToTextOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StandinMatchesTheClip(benchmark::State& state) {
  const standins::speech::ClipMatcher matcher(LUMORA_SPEECH_CLIPS_DIR);
  const std::vector<int16_t> samples = clipSamples();
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    const std::string text = matcher.match(samples);
    if (text != kClipText) state.SkipWithError("the stand-in did not know the clip");
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_StandinMatchesTheClip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Declared first, so removed last: the application's end still writes into it (the engine ends
  // there).
  const bench::ScratchHome home;
  SpeechStandin speech;  // outlives the application, which may end a session with it
  standin = &speech;
  kit::Application app(argc, argv);
  kit::View::setAnimationsInstant(true);
  kit::Settings::setOverride("network.kind", "wifi");
  KeywordDataBase::create_keyword_db();
  const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_ClipEndToTextOnScreen/manual_time", "clip end to text on screen",
                        "BM_StandinMatchesTheClip", "the stand-in matching the clip", 0, "");
  });
  std::printf(
      "clip end to text on screen: includes the 0.5 s the front end waits after each poll that finds "
      "no result yet (by design)\n");
  return status;
}
