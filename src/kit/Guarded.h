#pragma once
// A non-owning reference to a delegate or target that may die first. It reads as null once the
// object's LifeGuard is gone, so a view never calls into a dead controller. Main thread only.
//
// Anything with a `const kit::LifeGuard& lifeGuard() const` member can be held this way (every View
// and ViewController has one).

#include "kit/LifeGuard.h"

namespace kit {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  Guarded(std::nullptr_t) {}  // NOLINT: clearing reads naturally as `= nullptr`
  template <class Owner>
  Guarded(Owner* owner)  // NOLINT: implicit, so `setDelegate(this)` works
      : ptr_(owner), token_(owner ? owner->lifeGuard().token() : LifeToken{}) {}
  Guarded(T* ptr, LifeToken token) : ptr_(ptr), token_(std::move(token)) {}

  T* get() const { return ptr_ && token_.alive() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  const LifeToken& token() const { return token_; }

 private:
  T* ptr_ = nullptr;
  LifeToken token_;
};

}  // namespace kit
