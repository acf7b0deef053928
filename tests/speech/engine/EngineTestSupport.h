// Small fixtures for the speech engine tests: a temporary working folder, reading files,
// feeding a byte parser in random pieces, waiting with a time limit and a tick the test steps.
#pragma once

#include "speech/engine/isp_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace engine_test {

// Runs a test inside a fresh temporary folder (the engine finds "msc.cfg" and writes "msc.log"
// relative to the working folder).
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumora-speech-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;

 private:
  std::filesystem::path old_;
};

inline std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void write_file(const std::filesystem::path &path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Calls feed(piece) over data cut at random points (pieces of 0 to max_piece bytes).
inline void feed_in_pieces(std::string_view data, unsigned seed, size_t max_piece,
                           const std::function<void(std::string_view)> &feed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> size(0, max_piece);
  size_t at = 0;
  while (at < data.size()) {
    size_t n = std::min(size(random), data.size() - at);
    feed(data.substr(at, n));
    at += n;
  }
}

// How long a test waits on a whole recognition session when the machine is loaded.
constexpr std::chrono::seconds k_session_limit{20};

[[nodiscard]] inline bool wait_until(const std::function<bool()> &done,
                                     std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Puts a clock the test steps in place of the engine's millisecond tick while it lives, so
// time-outs and spacings are tested by stepping time, not by measuring it. It counts how often
// the engine reads it: once a loop has read it again after a step, the loop has seen the step.
class StepTick {
 public:
  explicit StepTick(uint32_t start = 100000) {
    now_.store(start);
    previous_ = isp_set_tick_source(&read);
  }
  ~StepTick() { isp_set_tick_source(previous_); }
  StepTick(const StepTick &) = delete;
  StepTick &operator=(const StepTick &) = delete;

  void step(uint32_t ms) { now_.fetch_add(ms); }
  // Steps the tick by `ms` until done() holds, at most `steps` times. A thread about to read the
  // tick may not have read it yet when the tick moves, and then measures from the moved time: one
  // step is never enough.
  [[nodiscard]] bool step_until(uint32_t ms, const std::function<bool()> &done, int steps = 40) {
    for (int i = 0; i < steps; ++i) {
      step(ms);
      if (wait_until(done, std::chrono::milliseconds(200))) return true;
    }
    return wait_until(done, std::chrono::seconds(5));
  }
  uint64_t reads() const { return reads_.load(); }
  // Waits until the tick has been read `count` more times (true), or `limit` passed (false).
  [[nodiscard]] bool wait_for_reads(uint64_t count = 20,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    uint64_t target = reads_.load() + count;
    return wait_until([&] { return reads_.load() >= target; }, limit);
  }

 private:
  static uint32_t read() {
    reads_.fetch_add(1);
    return now_.load();
  }
  static inline std::atomic<uint32_t> now_{0};
  static inline std::atomic<uint64_t> reads_{0};
  isp_tick_source previous_ = nullptr;
};

}  // namespace engine_test
