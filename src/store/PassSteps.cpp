/*
 * Holds one process-wide observer in an atomic, so passes can read it while another thread
 * replaces it.
 */
#include "store/PassSteps.h"

#include <atomic>

namespace passSteps {
namespace {

std::atomic<Observer> observer{nullptr};

}  // namespace

void observe(Observer next) { observer.store(next); }

void reached(Step step, const char* folder) {
  if (const Observer seen = observer.load(std::memory_order_relaxed)) seen(step, folder);
}

}  // namespace passSteps
