#pragma once
// One recorded buffer (its own copy of the bytes), and the locked first-in first-out queue that
// carries buffers from the main thread to the thread that writes them to the engine.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class PCMData {
 public:
  explicit PCMData(std::string bytes) : buffer_(std::move(bytes)) {}
  static std::shared_ptr<PCMData> create(const char* bytes, int size);  // null for a negative size

  const std::string& buffer() const { return buffer_; }
  int size() const { return static_cast<int>(buffer_.size()); }

 private:
  std::string buffer_;
};

// Any thread; every operation takes the lock.
class ISRQueue {
 public:
  bool isEmpty() const;
  int getCount() const;
  void push(std::shared_ptr<PCMData> data);  // null is refused
  std::shared_ptr<PCMData> pop();            // null when empty
  void clear();

 private:
  mutable std::mutex lock_;
  std::deque<std::shared_ptr<PCMData>> stack_;
};
