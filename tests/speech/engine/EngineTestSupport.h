// Small fixtures for the speech engine tests: a temporary working folder, reading files,
// feeding a byte parser in random pieces and waiting with a time limit.
#pragma once

#include <gtest/gtest.h>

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

inline bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace engine_test
