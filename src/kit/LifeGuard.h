#pragma once
// Lifetimes of deferred calls. An object that receives deferred calls (timers, runOnMain, request
// completions, background results, notifications) holds a LifeGuard member; every such call is bound
// to that guard and is dropped once the guard is destroyed, so nothing ever calls into a dead object.
//
// A guard belongs to the main thread: it is destroyed there, and the calls bound to it run there.
// Worker threads may only ask whether it is still alive (to stop work early).

#include <atomic>
#include <cstdint>
#include <memory>

namespace kit {

class LifeGuard;

// A weak view of a LifeGuard that deferred calls carry with them.
class LifeToken {
 public:
  LifeToken() = default;  // an empty token is never alive

  bool alive() const;
  // Generation of delayed calls at the time the token was taken (see cancelDelayedCalls).
  std::uint64_t delayedGeneration() const;
  bool delayedCallsCancelledSince(std::uint64_t generation) const;

 private:
  friend class LifeGuard;
  struct State;
  explicit LifeToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class LifeGuard {
 public:
  LifeGuard();
  ~LifeGuard();
  // A copied object is a new owner: its calls are its own, so it gets a fresh guard.
  LifeGuard(const LifeGuard&);
  LifeGuard& operator=(const LifeGuard&);

  LifeToken token() const;

  // Drops every delayed call (kit::callAfter) bound to this guard that has not yet run;
  // the counterpart of cancelling previous perform requests. Main thread only.
  void cancelDelayedCalls();

 private:
  std::shared_ptr<LifeToken::State> state_;
};

struct LifeToken::State {
  std::atomic<bool> alive{true};
  std::atomic<std::uint64_t> delayedGeneration{0};
};

}  // namespace kit
