#include "kit/LifeGuard.h"

#include "kit/LifeGuardEnded.h"

namespace kit {

bool LifeToken::alive() const { return state_ && state_->alive.load(std::memory_order_acquire); }

std::uint64_t LifeToken::delayedGeneration() const {
  return state_ ? state_->delayedGeneration.load(std::memory_order_acquire) : 0;
}

bool LifeToken::delayedCallsCancelledSince(std::uint64_t generation) const { return delayedGeneration() != generation; }

LifeGuard::LifeGuard() : state_(std::make_shared<LifeToken::State>()) {}

namespace {
std::atomic<void (*)()>& onGuardEnded() {
  static std::atomic<void (*)()> onEnded{nullptr};
  return onEnded;
}
}  // namespace

void setOnGuardEnded(void (*onEnded)()) { onGuardEnded().store(onEnded); }

LifeGuard::~LifeGuard() {
  state_->alive.store(false, std::memory_order_release);
  if (auto* onEnded = onGuardEnded().load()) onEnded();
}

LifeGuard::LifeGuard(const LifeGuard&) : LifeGuard() {}

LifeGuard& LifeGuard::operator=(const LifeGuard&) { return *this; }  // keeps its own identity

LifeToken LifeGuard::token() const { return LifeToken(state_); }

void LifeGuard::cancelDelayedCalls() { state_->delayedGeneration.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace kit
