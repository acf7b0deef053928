#pragma once
// What the app has set going off the main thread and not yet seen land: a walk or a test waits until
// both are zero before it reads what a click left, instead of waiting for a time. Any thread.

#include <cstddef>

namespace kit {

// Asynchronous HTTP requests started and not yet reported on the main thread (their callbacks run,
// or the outcome dropped there for a cancelled request or a gone owner). Kept by HttpRequest.cpp.
std::size_t httpRequestsUnderway();

// Workers started by runDetached (runInBackground's among them) that have not yet returned; a
// worker's report is on the main loop's queue by then. Kept by Background.cpp.
std::size_t detachedWorkRunning();

}  // namespace kit
