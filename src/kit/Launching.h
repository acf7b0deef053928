#pragma once
// The application's launch as the rest of the kit sees it. Some work started during the launch is
// better begun once it is over: loading a large library holds the dynamic loader's lock for tens of
// milliseconds, and every thread the main thread starts meanwhile waits for that lock.

namespace kit {

// Marks the launch for as long as it lives (kit::Application makes one around its launch).
class LaunchUnderWay {
 public:
  LaunchUnderWay();
  ~LaunchUnderWay();
  LaunchUnderWay(const LaunchUnderWay&) = delete;
  LaunchUnderWay& operator=(const LaunchUnderWay&) = delete;
};

// Returns once no launch is under way. The main thread never waits here (the launch is its own
// work), nor does any thread when no launch is marked.
void waitForLaunchEnd();

}  // namespace kit
