#pragma once
// The signals that ask a program to end, SIGTERM (a desktop's log-out, `kill`, a service manager)
// and SIGINT (Ctrl+C in the terminal that started it), end the app the way a closed window does:
// the same end work runs (queued changes stored, long work stopped where the next launch goes on)
// and the process ends promptly. Without this a signal ends the process on the spot, as SIGKILL
// would, losing what waits in memory.
//
// The handler only writes the signal's number to a pipe; the main loop reads it and hands it on.
// A second signal while the app ends changes nothing more (as a second close); should the end hang,
// a third ends the process at once by the signal's own default.
//
// Only the program that runs the application's loop (kit::Application::run) catches them: a test
// that drives the kit in its own process keeps its signals as they were. The pipe is closed in the
// programs the app starts (close-on-exec), and a caught signal is the default again there (exec
// resets it), so they end as any program does.

#include <functional>
#include <memory>

namespace kit::ui {

class EndingSignals {
 public:
  // Catches SIGTERM and SIGINT from now on; `ending` runs on the main thread, from the loop, with the
  // signal's number each time one is read. Main thread; one at a time.
  explicit EndingSignals(std::function<void(int signalNumber)> ending);
  // The signals' handling as it was before.
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit::ui
