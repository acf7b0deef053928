// The shopping list of a big home as a user waits for it, each figure beside its baseline in one run,
// at each size of --entries (a comma list; 1000 unless told), the home grown from one size to the
// next (growListTo):
// - the first visit: from making the screen to the first frame the window draws with it, beside the
//   old path (every entry's archive read on the main thread before that frame, restoreAllList);
// - an add after a visit, with the screen away from the window as under the detail screen: the
//   store's add and the screen hearing of it ("ListChangeFromDetail"), beside the store's add alone,
//   and the old path (the add and every archive read again);
// - at the largest size, the longest turn of the main loop (the longest a frame or a tap waits) when
//   the rest of a first visit arrives from its worker, and on a return to the list after an add made
//   while it was away (under a detail screen), each beside the old path (the screen's table measuring
//   every row of every recipe when it reloads);
// - at the largest size, a clear ("清空" answered "确定") with the screen on show: the longest turn of
//   the main loop while it runs (the longest a frame or a tap waits), beside the same clear run on the
//   main thread (which freezes the window for all of it);
// - at the largest size, 加入清单 pressed on a detail screen while a clear holds the list: the longest
//   turn until both are done, beside the add made on the main thread, which waits for the clear.
// --tablet runs it all with the tablet's screen (ListViewController_iPad) in place of the phone's.
// Frames are the desktop window's paints in a real X display (run under xvfb-run with
// QT_QPA_PLATFORM=xcb); offscreen, where nothing paints, the end of the loop's next turn stands in.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/EventLoop.h"
#include "kit/KeyedArchive.h"
#include "kit/NotificationCenter.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ListViewController.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/RowsAndRecords.h"
#include "tablet/screens/ListViewController_iPad.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kIngredients = 10;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

CookItem recipe(int n) {
  CookItem item;
  item.cbId = "big" + std::to_string(n);
  item.cbName = "第" + std::to_string(n) + "道菜";
  item.cbMiddlePic = "http://127.0.0.1:9/pics/" + item.cbId + ".jpg";
  for (int k = 0; k < kIngredients; ++k)
    item.preparesList.push_back("食材" + std::to_string(k) + ":" + std::to_string(k) + "克");
  item.stepList.push_back({"1", "按部就班地做好这一步。", "http://127.0.0.1:9/pics/step.jpg"});
  return item;
}

// The list grown to `entries`: each record written as the store writes it (its keyed archive) but
// without the store's flush to disk, which would take hours for 50,000 on a busy machine, then given
// its row by the store's own start-up pass, which takes records without a row back in, all in one
// transaction.
bool growListTo(int entries) {
  static int listed = 0;
  if (listed >= entries) return true;
  const fs::path folder = kit::Paths::documents() / CookItemArchive::kListFolder;
  fs::create_directories(folder);
  for (; listed < entries; ++listed) {
    const CookItem item = recipe(listed);
    std::ofstream(folder / item.cbId, std::ios::binary)
        << kit::archiveToBytes(CookItemArchive::encodeCookItem(item), CookItemArchive::kRootKey);
  }
  CookbookDBTools::create_list_db();
  const auto rows = CookbookDBTools::listedCookbookIDs();
  return rows && rows->size() == static_cast<std::size_t>(entries);
}

std::shared_ptr<kit::Window>& window() {
  static auto shown = [] {
    auto w = std::make_shared<kit::Window>();
    w->makeKeyAndVisible();
    return w;
  }();
  return shown;
}

// Turns the loop until the window has drawn a frame after this call (offscreen: one turn).
void waitForFrame() {
  if (kit::ui::platformIsOffscreen()) return kit::processEvents();
  const unsigned before = kit::ui::screenPaintCount();
  const auto limit = Clock::now() + std::chrono::seconds(60);
  while (kit::ui::screenPaintCount() == before && Clock::now() < limit)
    kit::processEventsOnce(std::chrono::milliseconds(1));
}

// The tablet's screen in place of the phone's (--tablet).
bool gTablet = false;

// The screen as it was before its table measured a recipe's rows only when they show: every row of
// every recipe measured at each reload.
template <class Screen>
class EveryRowMeasured : public Screen {
 public:
  double heightForRowsInSection(kit::TableView&, int) override { return -1; }
};

template <class Screen>
std::shared_ptr<ListViewController> makeScreenOf(bool everyRowMeasured) {
  if (everyRowMeasured) return std::make_shared<EveryRowMeasured<Screen>>();
  return std::make_shared<Screen>();
}

std::shared_ptr<ListViewController> makeScreen(bool everyRowMeasured) {
  return gTablet ? makeScreenOf<ListViewController_iPad>(everyRowMeasured)
                 : makeScreenOf<ListViewController>(everyRowMeasured);
}

// The screen made and shown, to its first frame; `oldPath` reads every archive first, as the screen
// did before it kept what it read.
double firstVisit(std::shared_ptr<ListViewController>& screen, bool oldPath, bool everyRowMeasured = false) {
  window()->setRootViewController(nullptr);
  waitForFrame();
  const auto start = Clock::now();
  screen = makeScreen(everyRowMeasured);
  window()->setRootViewController(std::make_shared<kit::NavigationController>(screen));
  if (oldPath) screen->restoreAllList();
  waitForFrame();
  return secondsSince(start);
}

void waitUntilRead(ListViewController& screen) {
  const auto limit = Clock::now() + std::chrono::seconds(600);
  while (screen.loading() && Clock::now() < limit) kit::processEventsOnce(std::chrono::milliseconds(5));
}

void BM_FirstVisit(benchmark::State& state, int entries, bool oldPath) {
  if (!growListTo(entries)) return state.SkipWithError("the list could not be seeded");
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    std::shared_ptr<ListViewController> screen;
    state.SetIterationTime(firstVisit(screen, oldPath));
    state.PauseTiming();
    waitUntilRead(*screen);
    if (screen->items().size() != static_cast<std::size_t>(entries)) state.SkipWithError("the list did not show");
    state.ResumeTiming();
  }
}

enum class AddPath { StoreAlone, Screen, OldScreen };

// Adds one recipe and takes it off again, untimed, each iteration; the screen, read whole, lies
// away from the window (a detail screen over it).
void BM_Add(benchmark::State& state, int entries, AddPath path) {
  if (!growListTo(entries)) return state.SkipWithError("the list could not be seeded");
  std::shared_ptr<ListViewController> screen;
  (void)firstVisit(screen, false);
  waitUntilRead(*screen);
  window()->setRootViewController(std::make_shared<kit::ViewController>());
  waitForFrame();
  const CookItem added = recipe(entries + 1000000);
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!CookbookDBTools::addCookItemToListDB(added)) state.SkipWithError("the store's add failed");
    if (path != AddPath::StoreAlone) {
      kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kListChangeFromDetail, added);
      if (path == AddPath::OldScreen) screen->restoreAllList();
    }
    state.SetIterationTime(secondsSince(start));
    state.PauseTiming();
    if (path != AddPath::StoreAlone && screen->items().size() != static_cast<std::size_t>(entries) + 1)
      state.SkipWithError("the screen did not show the add");
    (void)CookbookDBTools::deleteCookItemFromListDB(added);
    kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kListChangeFromDetail, added);
    state.ResumeTiming();
  }
}

// The longest turn of the main loop, `first` run in the first turn, until `done` holds and the
// window has drawn a frame since the turn that made it hold (offscreen: one turn more).
double longestTurnUntil(const std::function<bool()>& done, const std::function<void()>& first = {}) {
  double longest = 0;
  auto turn = [&](const std::function<void()>& work) {
    const auto start = Clock::now();
    if (work) work();
    kit::processEventsOnce(std::chrono::milliseconds(1));
    longest = std::max(longest, secondsSince(start));
  };
  unsigned paintsBefore = kit::ui::screenPaintCount();
  turn(first);
  const auto readLimit = Clock::now() + std::chrono::seconds(600);
  while (!done() && Clock::now() < readLimit) {
    paintsBefore = kit::ui::screenPaintCount();
    turn({});
  }
  const auto frameLimit = Clock::now() + std::chrono::seconds(60);
  if (kit::ui::platformIsOffscreen()) turn({});
  while (!kit::ui::platformIsOffscreen() && kit::ui::screenPaintCount() == paintsBefore && Clock::now() < frameLimit)
    turn({});
  return longest;
}

// From the first visit's first frame until the rest of the list, read on a worker, shows.
void BM_RestArrives(benchmark::State& state, int entries, bool everyRowMeasured) {
  if (!growListTo(entries)) return state.SkipWithError("the list could not be seeded");
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    std::shared_ptr<ListViewController> screen;
    (void)firstVisit(screen, false, everyRowMeasured);
    state.SetIterationTime(longestTurnUntil([&] { return !screen->loading(); }));
    if (screen->tableView().numberOfSections() != entries) state.SkipWithError("the list did not show");
  }
}

// The list read whole under a detail screen, a recipe added meanwhile, and the user back on the
// list: from the tap that goes back until the list's next frame. The add is taken off again, untimed,
// with the list on show.
void BM_ReturnAfterAdd(benchmark::State& state, int entries, bool everyRowMeasured) {
  if (!growListTo(entries)) return state.SkipWithError("the list could not be seeded");
  auto screen = makeScreen(everyRowMeasured);
  auto nav = std::make_shared<kit::NavigationController>(screen);
  window()->setRootViewController(nav);
  waitForFrame();
  waitUntilRead(*screen);
  waitForFrame();
  const CookItem added = recipe(entries + 1000000);
  auto& center = kit::NotificationCenter::defaultCenter();
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    nav->pushViewController(std::make_shared<kit::ViewController>(), false);
    waitForFrame();
    if (!CookbookDBTools::addCookItemToListDB(added)) state.SkipWithError("the store's add failed");
    center.post(CookbookDetailViewController::kListChangeFromDetail, added);
    if (screen->tableView().numberOfSections() != entries) state.SkipWithError("the list was not away");
    state.ResumeTiming();
    state.SetIterationTime(longestTurnUntil([] { return true; }, [&] { nav->popViewController(false); }));
    state.PauseTiming();
    if (screen->tableView().numberOfSections() != entries + 1) state.SkipWithError("the list did not show the add");
    (void)CookbookDBTools::deleteCookItemFromListDB(added);
    center.post(CookbookDetailViewController::kListChangeFromDetail, added);
    waitForFrame();
    state.ResumeTiming();
  }
  window()->setRootViewController(nullptr);
}

// The longest-turn runs at the largest size, each beside the old path.
struct LongestTurn {
  std::string name, label;
  void (*run)(benchmark::State&, int, bool);
  int iterations;
};
const LongestTurn kLongestTurns[] = {
    {"BM_RestArrivesLongestTurn", "longest turn as the rest arrives", BM_RestArrives, 3},
    {"BM_ReturnAfterAddLongestTurn", "longest turn on a return after an add", BM_ReturnAfterAdd, 5},
};

// The list's file and records, copied aside and put back, so that each side clears the same list.
const fs::path& savedList() {
  static const fs::path saved = kit::Paths::tmp() / "bench-saved-list";
  return saved;
}

void copyList(const fs::path& from, const fs::path& to) {
  fs::remove_all(to / "list");
  fs::create_directories(to);
  fs::copy(from / "list", to / "list", fs::copy_options::recursive);
  fs::copy_file(from / "cookbook.db", to / "cookbook.db", fs::copy_options::overwrite_existing);
}

// The longest turn of the loop while the screen's clear runs (or, for the old path, the clear done
// on the main thread: one turn as long as the clear).
void BM_Clear(benchmark::State& state, int entries, bool onMainThread) {
  if (!growListTo(entries)) return state.SkipWithError("the list could not be seeded");
  if (!fs::exists(savedList())) copyList(kit::Paths::documents(), savedList());
  copyList(savedList(), kit::Paths::documents());
  std::shared_ptr<ListViewController> screen;
  (void)firstVisit(screen, false);
  waitUntilRead(*screen);
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    double longest = 0;
    auto turnStart = Clock::now();
    if (onMainThread) {
      if (!CookbookDBTools::deleteAllCookItemFromListDB()) state.SkipWithError("the clear failed");
      longest = secondsSince(turnStart);
    } else {
      kit::AlertView::queueAnswer(1);
      screen->deleteAll();
      const auto limit = Clock::now() + std::chrono::seconds(600);
      do {
        kit::processEventsOnce(std::chrono::milliseconds(5));
        longest = std::max(longest, secondsSince(turnStart));
        turnStart = Clock::now();
      } while ((screen->clearing() || !kit::AlertView::visibleAlerts().empty()) && Clock::now() < limit);
    }
    state.SetIterationTime(longest);
    state.PauseTiming();
    if (!CookbookDBTools::restoreAllCookbookID().empty()) state.SkipWithError("the list was not cleared");
    copyList(savedList(), kit::Paths::documents());
    screen->restoreAllList();
    state.ResumeTiming();
  }
}

// Marks the user's clear has made: the clear holds the list's lock once the first is made.
std::atomic<int> gClearMarks{0};
void countClearMarks(rowsAndRecords::RemovalStep step) {
  if (step == rowsAndRecords::RemovalStep::EntryMarked) gClearMarks.fetch_add(1);
}

// 加入清单 pressed on a detail screen once the user's clear of the whole list (on its worker, as the
// list screen runs it) holds the list's lock: the longest turn of the main loop from the press until
// the clear and the add are both done and the window has drawn a frame since, beside the press made
// as before, the store's add on the main thread, which waits there for the clear's lock.
void BM_AddDuringClear(benchmark::State& state, int entries, bool onMainThread) {
  if (!growListTo(entries)) return state.SkipWithError("the list could not be seeded");
  if (!fs::exists(savedList())) copyList(kit::Paths::documents(), savedList());
  copyList(savedList(), kit::Paths::documents());
  const CookItem added = recipe(entries + 2000000);
  rowsAndRecords::observeRemovalSteps(countClearMarks);
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto detail = std::make_shared<CookbookDetailViewController>();
    detail->setupViewWithCookItem(added);
    window()->setRootViewController(std::make_shared<kit::NavigationController>(detail));
    waitForFrame();
    gClearMarks = 0;
    auto clearing = std::make_shared<std::atomic<bool>>(true);
    kit::runDetached([clearing] {
      (void)CookbookDBTools::deleteAllCookItemFromListDB();
      *clearing = false;
    });
    const auto limit = Clock::now() + std::chrono::seconds(600);
    while (gClearMarks == 0 && Clock::now() < limit) std::this_thread::yield();
    state.ResumeTiming();
    const double longest = longestTurnUntil([&] { return !*clearing && detail->addButton().isEnabled(); },
                                            [&] {
                                              if (onMainThread)
                                                (void)CookbookDBTools::makeListed(added, true);
                                              else
                                                detail->dockButtonPressed(detail->addButton());
                                            });
    state.SetIterationTime(longest);
    state.PauseTiming();
    if (CookbookDBTools::restoreAllCookbookID() != std::vector<std::string>{added.cbId})
      state.SkipWithError("the add was not kept after the clear");
    window()->setRootViewController(nullptr);
    waitForFrame();
    copyList(savedList(), kit::Paths::documents());
    state.ResumeTiming();
  }
  rowsAndRecords::observeRemovalSteps(nullptr);
}

// How many times each old path runs (--old-path-iterations=N, 5 unless told): at 50,000 entries one
// takes a minute or more.
int gOldPathIterations = 5;

// --entries=1000,10000,50000 (and --old-path-iterations=N, --tablet), taken out of the arguments before the
// benchmark library reads them.
std::vector<int> takeSizes(int& argc, char** argv) {
  std::vector<int> sizes;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tablet") == 0) {
      gTablet = true;
      continue;
    }
    if (std::strncmp(argv[i], "--old-path-iterations=", 22) == 0) {
      gOldPathIterations = std::max(1, std::atoi(argv[i] + 22));
      continue;
    }
    if (std::strncmp(argv[i], "--entries=", 10) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    for (const char* p = argv[i] + 10; *p;) {
      sizes.push_back(std::max(1, std::atoi(p)));
      p = std::strchr(p, ',');
      if (!p) break;
      ++p;
    }
  }
  argc = kept;
  if (sizes.empty()) sizes.push_back(1000);
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bench::ScratchHome home;
  const std::vector<int> sizes = takeSizes(argc, argv);
  kit::Application app(argc, argv);
  if (gTablet) app.setOptions({.idiom = kit::Idiom::Tablet});
  kit::ui::showDesktopWindow();
  kit::View::setAnimationsInstant(true);
  kit::Settings::setOverride("network.kind", "wifi");
  auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
    b->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  for (int n : sizes) {
    const std::string size = "/" + std::to_string(n);
    timed(benchmark::RegisterBenchmark(("BM_FirstVisit" + size).c_str(), BM_FirstVisit, n, false), 5);
    timed(benchmark::RegisterBenchmark(("BM_FirstVisitOldPath" + size).c_str(), BM_FirstVisit, n, true),
          gOldPathIterations);
    timed(benchmark::RegisterBenchmark(("BM_AddAfterVisit" + size).c_str(), BM_Add, n, AddPath::Screen), 20);
    timed(benchmark::RegisterBenchmark(("BM_StoreAdd" + size).c_str(), BM_Add, n, AddPath::StoreAlone), 20);
    timed(benchmark::RegisterBenchmark(("BM_AddOldPath" + size).c_str(), BM_Add, n, AddPath::OldScreen),
          gOldPathIterations);
  }
  const std::string largest = "/" + std::to_string(sizes.back());
  for (const LongestTurn& turn : kLongestTurns)
    for (bool everyRow : {false, true})
      timed(benchmark::RegisterBenchmark((turn.name + (everyRow ? "OldPath" : "") + largest).c_str(), turn.run,
                                         sizes.back(), everyRow),
            turn.iterations);
  timed(benchmark::RegisterBenchmark(("BM_ClearLongestTurn" + largest).c_str(), BM_Clear, sizes.back(), false), 1);
  timed(benchmark::RegisterBenchmark(("BM_ClearOnMainThread" + largest).c_str(), BM_Clear, sizes.back(), true), 1);
  timed(benchmark::RegisterBenchmark(("BM_AddDuringClearLongestTurn" + largest).c_str(), BM_AddDuringClear,
                                     sizes.back(), false),
        3);
  timed(benchmark::RegisterBenchmark(("BM_AddDuringClearOnMainThread" + largest).c_str(), BM_AddDuringClear,
                                     sizes.back(), true),
        3);
  // The names the table gives the runs.
  const auto run = [](const std::string& name, int iterations) {
    return name + "/iterations:" + std::to_string(iterations) + "/manual_time";
  };
  const int status = bench::runComparing(argc, argv, [&](const bench::RatioReporter& reporter) {
    for (int n : sizes) {
      const std::string size = "/" + std::to_string(n);
      reporter.printRatio(run("BM_FirstVisit" + size, 5), "first visit" + size,
                          run("BM_FirstVisitOldPath" + size, gOldPathIterations), "the old path", 0,
                          ": the first frame's aim is under 100 ms");
      reporter.printRatio(run("BM_AddAfterVisit" + size, 20), "add after a visit" + size, run("BM_StoreAdd" + size, 20),
                          "the store's add", 2, "");
      reporter.printRatio(run("BM_AddOldPath" + size, gOldPathIterations), "old add after a visit" + size,
                          run("BM_StoreAdd" + size, 20), "the store's add", 0, "");
    }
    for (const LongestTurn& turn : kLongestTurns)
      reporter.printRatio(run(turn.name + largest, turn.iterations), turn.label + largest,
                          run(turn.name + "OldPath" + largest, turn.iterations), "the old path", 0,
                          ": the longest turn's aim is under 100 ms");
    reporter.printRatio(run("BM_ClearLongestTurn" + largest, 1), "longest turn while clearing" + largest,
                        run("BM_ClearOnMainThread" + largest, 1), "the clear on the main thread", 0,
                        ": the longest turn's aim is under 100 ms");
    reporter.printRatio(run("BM_AddDuringClearLongestTurn" + largest, 3),
                        "longest turn, 加入清单 during a clear" + largest,
                        run("BM_AddDuringClearOnMainThread" + largest, 3), "the add made on the main thread", 0,
                        ": the longest turn's aim is under 100 ms");
  });
  std::fflush(stdout);
  window()->setRootViewController(nullptr);
  return status;
}
