// Shared pieces of the speech front end's tests: WAV files, the wav input's settings, and a
// thread-safe record of reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/Settings.h"
#include "support/Spin.h"
#include "support/WavFile.h"

namespace speechtest {

// WAV files of a square wave, as the kit's wav input tests make them.
using testsupport::writeWav;

// Waits for `done` while `clock` moves a step at each look. The audio output paces its buffers on
// the kit's clock: with a test clock installed, playback goes on only while a wait like this one
// runs, as fast as the machine goes, and a state it passes through (playing, a view shown while it
// plays) stays until the test has seen it, however slowly the main loop comes round.
[[nodiscard]] inline bool playUntil(kit::TestClock& clock, const std::function<bool()>& done,
                                    std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  return testsupport::spinUntil([&] {
    if (done()) return true;
    clock.advance(step);
    return false;
  });
}

// A 2 x 2 GIF of two frames (red and blue squares swapping), 0.1 s each.
inline const std::string kTwoFrameGif(
    "\x47\x49\x46\x38\x39\x61\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff\x21\xff\x0b\x4e\x45\x54\x53"
    "\x43\x41\x50\x45\x32\x2e\x30\x03\x01\x00\x00\x00\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00"
    "\x02\x00\x02\x00\x00\x02\x04\x04\xc3\x10\x2c\x00\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00"
    "\x02\x00\x02\x00\x00\x02\x04\x0c\x41\x30\x2c\x00\x3b",
    89);

// Waits until an engine wrapper is gone. Its own threads hold it a moment after their last report,
// and its end (the engine's Fini) must not fall into the next test after that one has initialised.
template <typename Engine>
[[nodiscard]] bool gone(const std::weak_ptr<Engine>& engine) {
  return testsupport::spinUntil([&] { return engine.expired(); });
}

// A file's bytes; a missing file reads as none.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Recording through the wav input, from the given files.
inline void useWavInput(const std::string& files) {
  kit::Settings::setOverride("audio.input", "wav");
  kit::Settings::setOverride("audio.input_wavs", files);
}

// Reports from any thread, in arrival order.
class Events {
 public:
  void add(std::string e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool has(const std::string& e) const {
    const auto v = all();
    return std::find(v.begin(), v.end(), e) != v.end();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace speechtest
