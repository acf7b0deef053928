// A burst of clicks acts as one click: the controls of the user's walk (tools/walk), each reached from
// a fresh start and then clicked once, double-clicked 100 and 150 ms apart, triple-clicked 150, 250
// and 300 ms apart, clicked four times 200 ms apart and five times 150 ms apart, and double- and
// triple-clicked at the 400 ms interval (a slow user's: each press a moment past it) with pointer events handed to Qt as the window system hands them, stamped that
// far apart, so that Qt makes its own double clicks, whatever the machine's speed.
// Once the app has settled (nothing in flight at the stand-ins or under way in the app), the screen
// reached with what the user put on it, the requests every stand-in received (the statistics and
// pictures aside), and every database, record and setting of the home must be what one click
// leaves, a switch's and a web page's link's included (one change, one page). Needs a real X display:
// offscreen it is skipped. The table of controls and bursts is printed at the end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QObject>
#include <QPointF>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <string>
#include <typeinfo>
#include <vector>

#include "BurstWalkFixture.h"
#include "PlatformEvents.h"
#include "app/AppFixture.h"
#include "kit/UserDefaults.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/ClickBurst.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Internal.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "support/BoundAccounts.h"
#include "support/QQConnectStandin.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"
#include "support/TencentStandin.h"
#include "share/screens/SendViewController.h"
#include "walk/BurstRoutes.h"
#include "walk/BurstWalk.h"
#include "walk/Walker.h"

namespace apptest {
namespace {

struct Burst {
  const char* name;
  int clicks;
  int gapMs;  // from one press to the next
};
constexpr Burst kOneClick{"1", 1, 0};
// A slow user's double and triple click at the desktop's 400 ms interval lands a moment past it (a
// hand's 400 ms, or xdotool's, is its wait plus the click): stamped 402 ms apart.
constexpr Burst kBursts[] = {{"2@100", 2, 100}, {"2@150", 2, 150}, {"3@150", 3, 150},
                             {"3@250", 3, 250}, {"3@300", 3, 300}, {"4@200", 4, 200},
                             {"5@150", 5, 150}, {"2@400", 2, 402}, {"3@400", 3, 402}};

// A press as the desktop window got it: when (the X server's milliseconds) and whether Qt made it
// the second click of a double click.
struct PressSeen {
  unsigned long ms;
  bool doubleClick;
};

// What a burst leaves that the user or a service can tell.
struct Outcome {
  std::string screen;                 // the top screen, what is over it and what the user put on it
  std::vector<std::string> requests;  // what every stand-in received after the burst began, sorted
  std::string kept;                   // every database, record and setting of the home
  std::vector<PressSeen> presses;     // as the desktop window got them
  std::string unsettled;              // what was still going when the wait for a settled app ran out
  bool sameAs(const Outcome& o) const { return screen == o.screen && requests == o.requests && kept == o.kept; }
};

// The lines of `a` that `b` lacks, counted: a request sent twice where one click sends it once shows.
std::string linesMissingFrom(const std::string& a, const std::string& b) {
  std::multiset<std::string> others;
  std::istringstream inB(b);
  for (std::string line; std::getline(inB, line);) others.insert(line);
  std::istringstream in(a);
  std::string missing;
  for (std::string line; std::getline(in, line);) {
    if (auto same = others.find(line); same != others.end())
      others.erase(same);
    else
      missing += "  " + line + "\n";
  }
  return missing;
}

std::string lines(const Outcome& o) {
  std::string out = "screen: " + o.screen + "\n";
  for (const auto& r : o.requests) out += "request: " + r + "\n";
  return out + o.kept;
}

// How a burst's outcome differs from one click's.
std::string difference(const Outcome& one, const Outcome& burst) {
  return "one click only:\n" + linesMissingFrom(lines(one), lines(burst)) + "the burst only:\n" +
         linesMissingFrom(lines(burst), lines(one));
}

// Times of day and seconds since 1970 (a launch's, a cache's) taken out: they follow the clock.
std::string withoutTimes(const std::string& text) {
  static const std::regex times(R"(\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}(\.\d+)?|\b1\d{9}(\.\d+)?\b)");
  return std::regex_replace(text, times, "<time>");
}

// Everything a program prints to its standard output.
std::string outputOf(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A database's rows, each table's sorted: the order of rows that concurrent writers (the friend
// imports of two networks) put in is no part of what is kept.
std::string rowsOf(const std::filesystem::path& database) {
  std::istringstream dump(outputOf("sqlite3 -readonly '" + database.string() + "' .dump 2>&1"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(dump, line);) rows.push_back(line);
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const auto& row : rows) out += row + "\n";
  return out;
}

// Files of the home that follow time or the machine rather than the user, left out by name: caches,
// scratch files, the logs, the statistics' own stores and SQLite's side files.
bool followsTime(const std::string& relative, const std::string& name) {
  return relative.find("Caches") != std::string::npos || relative.starts_with("tmp") ||
         relative.starts_with("Documents/reporting/") || name.find("tencent_analysis") != std::string::npos ||
         name.find(".log") != std::string::npos || name.ends_with("-journal") || name.ends_with("-wal") ||
         name.ends_with("-shm");
}

// What the app keeps in its home: every database's rows (friend ticks included), every other file's
// contents (pictures by name only: their bytes are the stand-in's), and the settings.
std::string keptIn(const std::filesystem::path& home) {
  (void)kit::UserDefaults::standard().synchronize();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string kept;
  for (const auto& file : files) {
    const std::string relative = std::filesystem::relative(file, home).string();
    const std::string name = file.filename().string();
    if (followsTime(relative, name)) continue;
    if (name.ends_with(".sqlite") || name.ends_with(".sqlite3") || name.ends_with(".db"))
      kept += relative + ":\n" + rowsOf(file);
    else if (walk::burst::noise("/" + name))
      kept += relative + "\n";
    else
      kept += relative + ":\n" + contentsOf(file) + "\n";
  }
  // A setting that holds a time (the statistics' last report) comes or not as time goes, and the QQ
  // Connect statistics' own settings (a device id of their own) once a process.
  std::istringstream in(withoutTimes(kept));
  std::string steady;
  for (std::string line; std::getline(in, line);)
    if ((line.find("<time>") == std::string::npos || line.find("INSERT INTO") == 0) &&
        line.find("\"MTA_SDK_") == std::string::npos)
      steady += line + "\n";
  return steady;
}

// Notes the left button's presses and releases that reach the app's windows: the desktop window's
// own, or a web page's (a native widget of its own, which takes the clicks on it). One press is
// delivered to several objects (a window, then its widgets): it is noted once, by its timestamp.
class PressRecorder : public QObject {
 public:
  std::vector<PressSeen> seen;
  int released = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    const bool press = e->type() == QEvent::MouseButtonPress, twice = e->type() == QEvent::MouseButtonDblClick;
    if (!press && !twice && e->type() != QEvent::MouseButtonRelease) return false;
    const unsigned long ms = static_cast<QMouseEvent*>(e)->timestamp();
    if (!press && !twice) {
      if (releases_.insert(ms).second) ++released;
      return false;
    }
    auto same = std::find_if(seen.begin(), seen.end(), [&](const PressSeen& p) { return p.ms == ms; });
    if (same == seen.end())
      seen.push_back({ms, twice});
    else
      same->doubleClick = same->doubleClick || twice;
    return false;
  }

 private:
  std::set<unsigned long> releases_;
};

// Whether the presses that reached the windows made the burst asked for: as many as it has, each
// within the double-click interval of the one before, or the burst's own gap where that is longer.
bool madeTheBurst(const std::vector<PressSeen>& presses, const Burst& burst) {
  if (static_cast<int>(presses.size()) != burst.clicks) return false;
  const auto longest = std::max<unsigned long>(kit::doubleClickInterval().count(), burst.gapMs);
  for (std::size_t i = 1; i < presses.size(); ++i)
    if (presses[i].ms - presses[i - 1].ms > longest) return false;
  return true;
}

std::string gaps(const std::vector<PressSeen>& presses) {
  std::string out;
  for (std::size_t i = 1; i < presses.size(); ++i)
    out += (i > 1 ? "," : "") + std::to_string(presses[i].ms - presses[i - 1].ms) + (presses[i].doubleClick ? "d" : "");
  return out;
}

// The platform's double-click interval set for a while, as a user sets it in the desktop's settings
// (Qt's double clicks and the kit's bursts both read it), and set back.
class LongerDoubleClick {
 public:
  explicit LongerDoubleClick(std::chrono::milliseconds interval)
      : before_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(static_cast<int>(interval.count()));
  }
  ~LongerDoubleClick() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(before_); }
  LongerDoubleClick(const LongerDoubleClick&) = delete;
  LongerDoubleClick& operator=(const LongerDoubleClick&) = delete;

 private:
  int before_;
};

class BurstWalkTest : public BurstWalkFixture {
 protected:
  // The pointer moved over `at` (the desktop window's points) and clicked as `burst` says, handed to
  // Qt as the window system hands it a pointer event (PlatformEvents.h), so that Qt makes its own
  // double clicks and finds the widget under the pointer (the desktop window or a web page over it).
  // The presses are stamped `burst.gapMs` apart from the first, so that the burst is the one asked
  // for however slow the machine is; the loop runs for the gap between them, as it does for a user.
  // Returns the presses as the app's windows got them (Qt's double clicks among them).
  std::vector<PressSeen> click(kit::Point at, const Burst& burst) {
    const QPointF global = kit::ui::ScreenHost::instance()->mapToGlobal(QPointF(at.x, at.y));
    PressRecorder presses;
    QCoreApplication::instance()->installEventFilter(&presses);
    // The window system's milliseconds, as the X server counts them (the monotonic clock).
    const std::uint32_t start = walktest::platformNow();
    walktest::pointerComesTo(global, start);
    for (int i = 0; i < burst.clicks; ++i) {
      if (i > 0) testsupport::spinFor(std::chrono::milliseconds(burst.gapMs));
      const std::uint32_t pressed = start + static_cast<std::uint32_t>(burst.gapMs * i);
      walktest::pointerEvent(global, QEvent::MouseButtonPress, Qt::LeftButton, pressed);
      walktest::pointerEvent(global, QEvent::MouseButtonRelease, Qt::LeftButton, pressed + 30);
    }
    if (presses.released < burst.clicks) ADD_FAILURE() << "a release did not reach the window";
    QCoreApplication::instance()->removeEventFilter(&presses);
    return presses.seen;
  }

  // One run: a fresh start, the control reached, the burst, and what it left once the app is still.
  std::optional<Outcome> run(const walk::burst::Control& control, const Burst& burst) {
    walk::Walker w(*delegate->window());
    const std::optional<walk::burst::Target> target = control.reach(w);
    if (!target) {
      for (const auto& f : w.failures()) ADD_FAILURE() << f;
      return std::nullopt;
    }
    // What reaching it set going lands first, so that the requests read afterwards are the click's.
    if (!walk::burst::settle(w, [this] { return inFlightAtServices(); })) {
      for (const auto& f : w.failures()) ADD_FAILURE() << control.name << " before the click: " << f;
      return std::nullopt;
    }
    const std::vector<std::size_t> before = requestCounts();
    const std::vector<PressSeen> presses = click(target->at, burst);
    Outcome o;
    if (control.ended && !control.ended(w))
      o.unsettled = w.failures().back();
    else if (!walk::burst::settle(w, [this] { return inFlightAtServices(); }))
      o.unsettled = w.failures().back();
    o.presses = presses;
    o.screen = walk::burst::shownScreen(w);
    o.requests = requestsSince(before);
    o.kept = keptIn(home().path());
    return o;
  }

  void walkControls(const std::vector<walk::burst::Control>& all) {
    // LUMORA_BURST_ONLY=<part of a name>[|<another>...] walks only the controls so named (a change's
    // own rows).
    const char* only = std::getenv("LUMORA_BURST_ONLY");
    std::vector<std::string> parts;
    std::istringstream named(only ? only : "");
    for (std::string part; std::getline(named, part, '|');) parts.push_back(part);
    std::vector<walk::burst::Control> controls;
    for (const auto& control : all)
      if (!only ||
          std::ranges::any_of(parts, [&](const std::string& p) { return control.name.find(p) != std::string::npos; }))
        controls.push_back(control);
    std::map<std::string, std::map<std::string, std::string>> table;
    for (const auto& control : controls) {
      SCOPED_TRACE(control.name);
      std::optional<Outcome> one = runFresh(control, kOneClick);
      if (!one || !one->unsettled.empty()) {
        ADD_FAILURE() << control.name << ": the single click's run could not be done"
                      << (one ? ": " + one->unsettled : "");
        continue;
      }
      for (const Burst& burst : kBursts) {
        SCOPED_TRACE(burst.name);
        const std::optional<Outcome> got = runFresh(control, burst);
        if (!got || !madeTheBurst(got->presses, burst)) {
          table[control.name][burst.name] = "no burst";
          ADD_FAILURE() << control.name << ", " << burst.name
                        << ": the presses did not make the burst: " << (got ? gaps(got->presses) : "none");
          continue;
        }
        if (!got->unsettled.empty()) {
          table[control.name][burst.name] = "unsettled";
          ADD_FAILURE() << control.name << ", " << burst.name << ": " << got->unsettled;
          continue;
        }
        const bool same = got->sameAs(*one);
        table[control.name][burst.name] = (same ? "ok " : "FAIL ") + gaps(got->presses);
        EXPECT_TRUE(same) << control.name << ", " << burst.name << ":\n" << difference(*one, *got);
      }
    }
    std::ostringstream out;
    out << "control";
    for (const Burst& b : kBursts) out << " | " << b.name;
    out << "\n";
    for (const auto& control : controls) {
      out << control.name;
      for (const Burst& b : kBursts) out << " | " << table[control.name][b.name];
      out << "\n";
    }
    std::printf("burst walk:\n%s", out.str().c_str());
  }

  // A retry row clicked once, or double-clicked with the second press made once the retry's answer
  // lies under the pointer: the retry's request is held at the stand-in until the first click has
  // sent it, then let go, and the second press follows when the answer's rows are laid out there
  // (at least the row's `secondPressMs` after the first), stamped when it is made. The
  // presses as the windows got them; a second press is left out when the answer came too late for
  // one within the interval (the run is then no burst).
  std::vector<PressSeen> clickRetry(walk::Walker& w, kit::Point at, const walk::burst::RetryRow& row, bool twice) {
    const QPointF global = kit::ui::ScreenHost::instance()->mapToGlobal(QPointF(at.x, at.y));
    const auto interval = kit::doubleClickInterval();
    standins::Misbehaviours& faults = misbehaviourAt(row.service);
    faults.add({.fault = standins::Fault::Hold, .match = row.request});
    PressRecorder presses;
    QCoreApplication::instance()->installEventFilter(&presses);
    const std::uint32_t start = walktest::platformNow();
    walktest::pointerComesTo(global, start);
    walktest::pointerEvent(global, QEvent::MouseButtonPress, Qt::LeftButton, start);
    walktest::pointerEvent(global, QEvent::MouseButtonRelease, Qt::LeftButton, start + 30);
    // The retry at the stand-in, held: the first click was taken. Then its answer, let go (again at
    // each look: a release that came between the request's arrival and its hold would be missed),
    // laid out where the row lay, still.
    const bool sent = testsupport::spinUntil([&] { return requestsAt(row.service).inFlight() > 0; }, interval);
    const bool laidOut = sent && testsupport::spinUntil(
                                     [&] {
                                       faults.releaseAll();
                                       return row.answered(w) && !kit::underPointerAt(at).moving;
                                     },
                                     interval);
    if (twice && laidOut) {
      const std::uint32_t second = start + static_cast<std::uint32_t>(row.secondPressMs);
      if (!testsupport::spinUntil([&] { return walktest::platformNow() >= second; }, interval))
        ADD_FAILURE() << "the clock did not reach the second press";
      const std::uint32_t pressed = walktest::platformNow();
      walktest::pointerEvent(global, QEvent::MouseButtonPress, Qt::LeftButton, pressed);
      walktest::pointerEvent(global, QEvent::MouseButtonRelease, Qt::LeftButton, pressed + 30);
    }
    faults.clear();
    QCoreApplication::instance()->removeEventFilter(&presses);
    return presses.seen;
  }

  // One run of a retry row: a fresh start whose list's loads fail (from the launch, or once the
  // row's `loaded` route has shown the list), the row reached, clicked once or twice, and what it
  // left once the app is still.
  std::optional<Outcome> runRetry(const walk::burst::RetryRow& row, bool twice) {
    standins::Misbehaviours& faults = misbehaviourAt(row.service);
    const standins::Misbehaviour failing{.fault = standins::Fault::Status, .match = row.request, .times = -1};
    startFresh([&] {
      if (row.seed) row.seed();
      faults.clear();
      if (!row.loaded) faults.add(failing);
    });
    walk::Walker w(*delegate->window());
    if (row.loaded) {
      if (!row.loaded(w)) {
        for (const auto& f : w.failures()) ADD_FAILURE() << row.name << ": " << f;
        return std::nullopt;
      }
      faults.add(failing);
    }
    const std::optional<walk::burst::Target> target = row.reach(w);
    // The list's loads fail until the row is reached (a page made beside it loads too), then answer.
    faults.clear();
    if (!target || !walk::burst::settle(w, [this] { return inFlightAtServices(); })) {
      for (const auto& f : w.failures()) ADD_FAILURE() << row.name << ": " << f;
      return std::nullopt;
    }
    const std::vector<std::size_t> before = requestCounts();
    Outcome o;
    o.presses = clickRetry(w, target->at, row, twice);
    if (!walk::burst::settle(w, [this] { return inFlightAtServices(); })) o.unsettled = w.failures().back();
    o.screen = walk::burst::shownScreen(w);
    o.requests = requestsSince(before);
    o.kept = keptIn(home().path());
    return o;
  }

  void walkRetryRows(const std::vector<walk::burst::RetryRow>& rows) {
    // A desktop set to a slow double click, as some users set theirs: a retry's answer that a loaded
    // machine lays out slowly (the mention picker's, rebuilt on a worker, came 290-620 ms after the
    // first click) still comes within the interval, and the rows clicked 400 ms apart are a double
    // click.
    const LongerDoubleClick slow(std::chrono::milliseconds(1200));
    const Burst twice{"2, answered between", 2, 100};
    std::string table;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      const std::optional<Outcome> one = runRetry(row, false);
      if (!one || !one->unsettled.empty() || one->presses.size() != 1) {
        ADD_FAILURE() << row.name << ": the single click's run could not be done" << (one ? ": " + one->unsettled : "");
        table += row.name + " | no single click\n";
        continue;
      }
      // A loaded machine can take longer than the interval to lay the answer out: no double click
      // then, and the run is made again.
      std::optional<Outcome> got;
      for (int attempt = 0; attempt < 3 && !(got && madeTheBurst(got->presses, twice)); ++attempt)
        got = runRetry(row, true);
      if (!got || !madeTheBurst(got->presses, twice)) {
        ADD_FAILURE() << row.name << ": the answer never came within the interval of the first click: "
                      << (got ? gaps(got->presses) : "none");
        table += row.name + " | no burst\n";
        continue;
      }
      const bool same = got->unsettled.empty() && got->sameAs(*one);
      table += row.name + " | " + (same ? "ok " : "FAIL ") + gaps(got->presses) + "\n";
      EXPECT_TRUE(same) << row.name << ":\n" << got->unsettled << difference(*one, *got);
    }
    std::printf("retry rows (a double click, the answer laid out between its clicks):\n%s", table.c_str());
  }

  // A run in a home of its own, so that every run starts from the same state.
  std::optional<Outcome> runFresh(const walk::burst::Control& control, const Burst& burst) {
    startFresh(control.seed);
    return run(control, burst);
  }
};
TEST_F(BurstWalkTest, PhoneControlsActOnceForABurst) { walkControls(walk::burst::phoneControls()); }

TEST_F(BurstWalkTest, SeededPhoneControlsActOnceForABurst) {
  walkControls(walk::burst::seededPhoneControls([this] { bindWithLiveTokens(); }));
}

TEST_F(BurstWalkTest, PartnerLogInControlsActOnceForABurst) { walkControls(walk::burst::partnerLogInControls()); }

TEST_F(BurstWalkTest, TallPhoneControlsActOnceForABurst) {
  application().setOptions({.tall = true});
  walkControls(walk::burst::tallPhoneControls());
}

TEST_F(BurstWalkTest, TabletControlsActOnceForABurst) {
  application().setOptions({.idiom = kit::Idiom::Tablet});
  walkControls(walk::burst::tabletControls([this] { bindWithLiveTokens(); }));
}

TEST_F(BurstWalkTest, ChangingPhoneControlsActOnceForABurst) { walkControls(walk::burst::changingPhoneControls()); }

TEST_F(BurstWalkTest, ChangingTabletControlsActOnceForABurst) {
  application().setOptions({.idiom = kit::Idiom::Tablet});
  walkControls(walk::burst::changingTabletControls([this] { bindQZoneWithLiveSession(); }));
}

TEST_F(BurstWalkTest, PhoneRetryRowsTakeNoSecondClick) {
  walkRetryRows(walk::burst::phoneRetryRows([this] { bindWithLiveTokens(); }));
}

TEST_F(BurstWalkTest, TabletRetryRowsTakeNoSecondClick) {
  application().setOptions({.idiom = kit::Idiom::Tablet});
  walkRetryRows(walk::burst::tabletRetryRows());
}

// A deliberate click is no burst: 购物单's 叫TA回家吃饭 clicked, then the share box 150 ms later,
// while the share screen still slides in under the pointer, and a line typed: the line lands in the
// box (the click, held back on a moving screen, gives the box the keys as the user types).
TEST_F(BurstWalkTest, AClickIntoTheShareBoxAsItOpensTakesWhatIsTyped) {
  startFresh(walk::burst::putTwoRecipesOnTheList);
  walk::Walker w(*delegate->window());
  kit::View* opener = walk::burst::toShoppingList(w) ? w.find(walk::Find::byPicture("shop_love_notice.png")) : nullptr;
  const std::optional<walk::burst::Target> target = walk::burst::targetAt(w, opener, "叫TA回家吃饭");
  ASSERT_TRUE(target && walk::burst::settle(w, [this] { return inFlightAtServices(); })) << w.failures().back();
  auto* host = kit::ui::ScreenHost::instance();
  const std::uint32_t start = walktest::platformNow();
  const QPointF first = host->mapToGlobal(QPointF(target->at.x, target->at.y));
  walktest::pointerComesTo(first, start);
  walktest::pointerEvent(first, QEvent::MouseButtonPress, Qt::LeftButton, start);
  walktest::pointerEvent(first, QEvent::MouseButtonRelease, Qt::LeftButton, start + 30);
  SendViewController* share = nullptr;
  ASSERT_TRUE(testsupport::spinUntil([&] { return (share = w.topAs<SendViewController>()) != nullptr; }));
  const kit::Rect box = share->textView().convertRectTo(share->textView().bounds(), nullptr);
  const QPointF into = host->mapToGlobal(QPointF(box.center().x, box.center().y));
  ASSERT_TRUE(testsupport::spinUntil([&] { return walktest::platformNow() >= start + 150; }));
  const std::uint32_t clicked = walktest::platformNow();
  walktest::pointerComesTo(into, clicked);
  walktest::pointerEvent(into, QEvent::MouseButtonPress, Qt::LeftButton, clicked);
  walktest::pointerEvent(into, QEvent::MouseButtonRelease, Qt::LeftButton, clicked + 30);
  for (const char* letter : {"a", "b", "c"}) {
    const std::uint32_t typed = walktest::platformNow();
    walktest::keyEvent(QEvent::KeyPress, QChar(letter[0]).toUpper().unicode(), letter, false, typed);
    walktest::keyEvent(QEvent::KeyRelease, QChar(letter[0]).toUpper().unicode(), letter, false, typed + 20);
  }
  EXPECT_TRUE(testsupport::spinUntil([&] {
    const std::string text = share->textView().text();
    return testsupport::holds(text.find("abc") != std::string::npos) << "the box holds \"" << text << "\"";
  })) << "the box was clicked "
      << clicked - start << " ms after the share screen was asked for";
}

// The walk reads every request but those it names: the statistics reports and pictures (a page's
// icon among them).
TEST(BurstWalkNoiseTest, OnlyStatisticsAndPicturesAreLeftOut) {
  const std::pair<const char*, bool> paths[] = {
      {"/2/statuses/update.json", false},
      {"/2/statuses/upload.json", false},
      {"/api/friends/idollist", false},
      {"/rireze/mtmpfile/MobileAPI/Other/update_check.php", false},
      {"/rireze/mtmpfile/phone_tj.php", true},
      {"/rireze/mtmpfile/phone_tj_post.php", true},
      {"/report/report", true},
      {"/qqconnectutil/sdk", true},
      {"/rireze/mtmpfile/pics/soup.jpg", true},
      {"/head/1001.png", true},
      {"/favicon.ico", true},
      {"/oauth2/favicon.ico.php", false},
  };
  for (const auto& [path, left] : paths) EXPECT_EQ(walk::burst::noise(path), left) << path;
}

}  // namespace
}  // namespace apptest
