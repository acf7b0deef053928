#pragma once
// What the app has set going off the main thread and not yet seen land: a walk or a test waits until
// all are zero before it reads what a click left, instead of waiting for a time. Any thread.

#include <cstddef>

namespace kit {

// Asynchronous HTTP requests started and not yet reported on the main thread (their callbacks run,
// or the outcome dropped there for a cancelled request or a gone owner). Kept by HttpRequest.cpp.
std::size_t httpRequestsUnderway();

// Workers started by runDetached (runInBackground's among them) that have not yet returned; a
// worker's report is on the main loop's queue by then. Kept by Background.cpp.
std::size_t detachedWorkRunning();

// Operations added to an OperationQueue that have neither returned nor been dropped (queued ones
// included: a worker is about to take them), and the app's own queued work that marks itself with
// an UnderwayMark (a share being posted, between its requests). Kept by OperationQueue.cpp.
std::size_t operationsUnderway();

// Counts one piece of the app's own queued work from its making until it is let go.
class UnderwayMark {
 public:
  UnderwayMark();
  ~UnderwayMark();
  UnderwayMark(const UnderwayMark&) = delete;
  UnderwayMark& operator=(const UnderwayMark&) = delete;
};

// Calls the main loop will make at a time of their own: one-shot Timers running, callAfter calls
// not yet due, and callAfterOnClock calls due by kit::now() (on a test clock, those past its
// reading; a later one waits for a step, which the test makes). Repeating timers are not counted:
// they never end by themselves. Main thread (kept by Timer.cpp and ClockCall.cpp).
std::size_t timedCallsPending();

}  // namespace kit
