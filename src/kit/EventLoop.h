#pragma once
// The main run loop and the one way onto the main thread.
//
// The loop is Qt's. A GUI program (or GUI test) makes the visual half's kit::Application first; any
// other program gets a plain core application from ensureEventLoop() on its first call. The thread
// that made the application is the main thread. runOnMain may be called from any thread.

#include <chrono>
#include <functional>

#include "kit/LifeGuard.h"

namespace kit {

// Makes the core application when the process has none yet. Call it on the main thread, before
// anything else of the kit (the test fixtures and the stand-in program do).
void ensureEventLoop();
bool hasEventLoop();
bool isMainThread();

// Queues fn to run on the main thread, after the calls queued before it (FIFO).
void runOnMain(std::function<void()> fn);
// The same, dropped when the owner is gone by the time it would run.
void runOnMain(const LifeGuard& owner, std::function<void()> fn);
void runOnMain(const LifeToken& owner, std::function<void()> fn);
// Runs fn on the main thread and returns when it has run (directly when already on the main thread).
void runOnMainAndWait(const std::function<void()>& fn);

// Runs the loop until quitEventLoop(); returns the code given to it.
int runEventLoop();
void quitEventLoop(int code = 0);
// Handles the events that are due (for tests and for blocking-by-design waits such as the launch
// pause); with a positive budget, keeps handling them for up to that long.
void processEvents(std::chrono::milliseconds budget = std::chrono::milliseconds(0));
// Handles the events that are due, first waiting up to maxWait for one to arrive (one step of a
// polling wait such as spinUntil).
void processEventsOnce(std::chrono::milliseconds maxWait);

// The bound of a wait for a state: far above what any wait takes, even on a loaded machine, so that
// only a fault pays it.
inline constexpr std::chrono::milliseconds kWaitBound{30000};
// Runs the loop until done() holds (true) or `timeout` has passed (false, after one last look).
// The one way to wait for a state: the tests, the user's walk and the tour all wait through it.
[[nodiscard]] bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWaitBound);

}  // namespace kit
