#include "support/Spin.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/LifeGuard.h"
#include "kit/Timer.h"
#include "kit/WorkUnderway.h"

namespace testsupport::detail {
namespace {

// The call's own text, from the source file (the build's paths are absolute): the line it starts on
// and the lines after it until its brackets close, so the log shows which predicate ran out even
// where the result was kept in a bool.
std::string callText(const std::source_location& where) {
  std::ifstream file(where.file_name());
  if (!file) return {};
  std::string line;
  for (std::uint_least32_t n = 1; n < where.line() && std::getline(file, line); ++n) {
  }
  std::string text;
  int depth = 0;
  for (int lines = 0; lines < 8 && std::getline(file, line); ++lines) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (!text.empty()) text += ' ';
    text += line.substr(first);
    for (char c : line) depth += c == '(' || c == '{' || c == '[' ? 1 : c == ')' || c == '}' || c == ']' ? -1 : 0;
    if (depth <= 0) break;
  }
  return text;
}

testing::AssertionResult ranOut(testing::AssertionResult last, const std::string& how,
                                const std::source_location& where) {
  std::ostringstream said;
  said << "the wait at " << where.file_name() << ":" << where.line() << " ran out " << how;
  if (const std::string text = callText(where); !text.empty()) said << "\n  waiting for: " << text;
  if (const char* saw = last.message(); saw && *saw) said << "\n  it saw: " << saw;
  std::cerr << said.str() << std::endl;
  return testing::AssertionFailure() << said.str();
}

}  // namespace

testing::AssertionResult spinUntil(const Look& look, std::chrono::milliseconds timeout,
                                   const std::source_location& where) {
  kit::ensureEventLoop();
  std::optional<testing::AssertionResult> last;
  const bool held = kit::waitUntil(
      [&] {
        last.emplace(look());
        return static_cast<bool>(*last);
      },
      timeout);
  if (held) return testing::AssertionSuccess();
  return ranOut(last.value_or(testing::AssertionFailure()), "after " + std::to_string(timeout.count()) + " ms", where);
}

testing::AssertionResult neverWithin(const Look& look, std::chrono::milliseconds window,
                                     const std::source_location& where) {
  kit::ensureEventLoop();
  std::optional<testing::AssertionResult> held;
  const auto start = std::chrono::steady_clock::now();
  (void)kit::waitUntil(
      [&] {
        testing::AssertionResult now = look();
        if (now) held.emplace(std::move(now));
        return held.has_value();
      },
      window);
  if (!held) return testing::AssertionSuccess();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  testing::AssertionResult failed = testing::AssertionFailure();
  failed << "what the wait at " << where.file_name() << ":" << where.line() << " should never see came after "
         << after.count() << " ms";
  if (const std::string text = callText(where); !text.empty()) failed << "\n  waiting for: " << text;
  if (const char* saw = held->message(); saw && *saw) failed << "\n  it saw: " << saw;
  return failed;
}

testing::AssertionResult stepClockUntil(kit::TestClock& clock, std::chrono::milliseconds step, const Look& look,
                                        int steps, const std::source_location& where) {
  kit::ensureEventLoop();
  for (int stepped = 0;; ++stepped) {
    bool held = false;
    // Each step waits for the sleepers on the clock to look at it as it stands (the first one too:
    // a worker just started may not be asleep yet): each has read the clock since it last moved,
    // and what that woke has left them and is on its way to the main thread, whose queue runs once
    // more before the predicate's last look. With nobody asleep on the clock (a worker between two
    // naps, or not started yet) the loop runs on with no step.
    const auto taken = spinUntil(
        [&] {
          testing::AssertionResult now = look();
          held = static_cast<bool>(now);
          if (held) return testing::AssertionSuccess();
          const kit::ClockSleepers sleepers = kit::clockSleepers();
          if (sleepers.asleep > 0 && sleepers.lookedSinceMove == sleepers.asleep) {
            kit::processEvents();
            held = static_cast<bool>(look());
            return testing::AssertionSuccess();
          }
          return testing::AssertionFailure() << "after " << stepped << " steps of " << step.count() << " ms, "
                                             << sleepers.asleep << " asleep on the clock, " << sleepers.lookedSinceMove
                                             << " of them looked since it moved; " << now.message();
        },
        kit::kWaitBound, where);
    if (!taken) return taken;
    if (held) return testing::AssertionSuccess();
    if (stepped == steps) break;
    clock.advance(step);
  }
  // Past the last step only the machine's own time is left: the standard bound.
  std::optional<testing::AssertionResult> last;
  if (kit::waitUntil([&] {
        last.emplace(look());
        return static_cast<bool>(*last);
      }))
    return testing::AssertionSuccess();
  return ranOut(last.value_or(testing::AssertionFailure()),
                "after " + std::to_string(steps) + " steps of " + std::to_string(step.count()) + " ms", where);
}

}  // namespace testsupport::detail

namespace testsupport {

testing::AssertionResult appSettled() {
  const auto stillGoing = [] {
    const std::size_t requests = kit::httpRequestsUnderway(), workers = kit::detachedWorkRunning(),
                      operations = kit::operationsUnderway(), timed = kit::timedCallsPending();
    return requests + workers + operations + timed == 0
               ? testing::AssertionSuccess()
               : testing::AssertionFailure() << requests << " requests, " << workers << " workers, " << operations
                                             << " queued operations and " << timed << " timed calls under way";
  };
  // Nothing under way at the first look: whatever a worker queued for the main loop was queued
  // before it, and runs now; the second look sees anything that started.
  if (auto going = stillGoing(); !going) return going;
  kit::processEvents();
  return stillGoing();
}

testing::AssertionResult drainPosted(const std::source_location& where) {
  kit::ensureEventLoop();
  // Shared with the markers: a wait that runs out leaves them queued behind it.
  struct Markers {
    bool queued = false, posted = false;
  };
  auto markers = std::make_shared<Markers>();
  static const kit::LifeGuard& owner = *new kit::LifeGuard;  // kept: a marker may outlive a test
  kit::runOnMain([markers] { markers->queued = true; });
  kit::callAfter(owner, std::chrono::milliseconds(0), [markers] { markers->posted = true; });
  return detail::spinUntil(
      [&] {
        return holds(markers->queued && markers->posted) << "the queued marker " << (markers->queued ? "ran" : "waits")
                                                         << ", the posted one " << (markers->posted ? "ran" : "waits");
      },
      kit::kWaitBound, where);
}

testing::AssertionResult timersTurned(std::chrono::milliseconds upTo, const std::source_location& where) {
  kit::ensureEventLoop();
  std::chrono::milliseconds longest{0};
  for (const std::chrono::milliseconds interval : kit::runningTimers())
    if (interval <= upTo) longest = std::max(longest, interval);
  auto fired = std::make_shared<bool>(false);
  auto turn = std::make_shared<kit::Timer>(kit::Timer::Counted::No);
  turn->start(longest, false, [fired] { *fired = true; });
  const auto turned = detail::spinUntil(
      [&] {
        return holds(*fired) << "a turn of " << longest.count() << " ms, the longest timer running, not yet over";
      },
      longest + kit::kWaitBound, where);
  turn->stop();
  if (!turned) return turned;
  return drainPosted(where);
}

testing::AssertionResult sleepersSawClock(int asleep, const std::source_location& where) {
  kit::ensureEventLoop();
  const auto looked = detail::spinUntil(
      [&] {
        const kit::ClockSleepers sleepers = kit::clockSleepers();
        return holds(sleepers.asleep >= asleep && sleepers.lookedSinceMove == sleepers.asleep)
               << sleepers.asleep << " asleep on the clock, " << sleepers.lookedSinceMove
               << " of them looked since it moved, wanted at least " << asleep << " asleep";
      },
      kit::kWaitBound, where);
  if (!looked) return looked;
  return drainPosted(where);
}

void spinFor(std::chrono::milliseconds duration) {
  kit::ensureEventLoop();
  kit::processEvents(duration);
}

}  // namespace testsupport
