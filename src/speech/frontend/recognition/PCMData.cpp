/*
 * Carries recorded audio between threads in the order it was recorded: create copies the caller's
 * bytes into a shared buffer, push adds it at the back and pop takes it from the front.
 */
#include "speech/frontend/recognition/PCMData.h"

#include <cassert>

std::shared_ptr<PCMData> PCMData::create(const char* bytes, int size) {
  // A null pointer is accepted with size 0 and gives an empty buffer, not null.
  if (size < 0 || (size > 0 && !bytes)) return nullptr;
  return std::make_shared<PCMData>(std::string(bytes ? bytes : "", static_cast<std::size_t>(size)));
}

bool ISRQueue::isEmpty() const {
  std::lock_guard guard(lock_);
  return stack_.empty();
}

int ISRQueue::getCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(stack_.size());
}

void ISRQueue::push(std::shared_ptr<PCMData> data) {
  assert(data != nullptr && "obj != nil");
  if (!data) return;
  std::lock_guard guard(lock_);
  stack_.push_back(std::move(data));
}

std::shared_ptr<PCMData> ISRQueue::pop() {
  std::lock_guard guard(lock_);
  if (stack_.empty()) return nullptr;
  auto first = std::move(stack_.front());
  stack_.pop_front();
  return first;
}

void ISRQueue::clear() {
  std::lock_guard guard(lock_);
  stack_.clear();
}
