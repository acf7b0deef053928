// SIGTERM (a log-out, `kill`, a service manager) ends the real app, a process of its own, as a closed
// window does: the end work runs (long work stopped where the next launch goes on, the user's
// changes that wait in memory stored), and the process ends promptly, with status 0, not killed.
// A launch meanwhile waits for the ending copy's home and shows its own window.

#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "AppCopyTest.h"
#include "StoresLongWork.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/UrlHandover.h"
#include "kit/UserDefaults.h"
#include "model/CookItem.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/Favourites.h"
#include "support/ChildProcess.h"
#include "support/SampleRecipe.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using testsupport::holds;
using namespace apptest::longWork;
namespace fs = std::filesystem;

// How long an ended copy may keep its process. What shows an end that did not wait for the long
// work is the work itself, left for the next launch (each row sees that), whatever the machine's
// speed; the time is a guard beside it. A sound end takes well under a second on a quiet machine,
// the end work and the sanitized process's own teardown (its leak check included); beside a whole
// test run it has taken ten, while the work on these lists takes minutes there.
constexpr auto kEndBound = 30s;

// A favourite of the user's, which no list's work may touch.
constexpr const char* kKeptFavourite = "kept-favourite";

class EndingSignalTest : public apptest::AppCopyTest {
 protected:
  void SetUp() override {
    apptest::AppCopyTest::SetUp();
    kit::UserDefaults::standard().set("showGuideView", false);
    ASSERT_TRUE(kit::UserDefaults::standard().synchronize());
  }

  // A copy of the app on this home, its standard error kept in Documents/<log>.
  static std::unique_ptr<testsupport::ChildProcess> startCopy(const std::string& log) {
    const fs::path path = kit::Paths::documents() / log;
    return std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec '" + lumora() + "' 2>'" + path.string() + "'"});
  }

  static std::string logOf(const std::string& log) {
    return kit::files::readAll(kit::Paths::documents() / log).value_or("");
  }

  // Sends SIGTERM and expects the copy to end within the bound, as a closed window ends it: with
  // status 0 (128 + 15 is a copy the signal killed on the spot). A stopped copy is let go on after
  // the signal, and takes it then.
  static void expectEndsPromptlyOnSigterm(testsupport::ChildProcess& copy, bool stopped = false) {
    ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
    if (stopped) {
      ASSERT_EQ(::kill(copy.pid(), SIGCONT), 0);
    }
    const auto sent = std::chrono::steady_clock::now();
    const std::optional<int> status = copy.waitForExit(2 * kEndBound);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    ASSERT_TRUE(status) << "the copy still ran " << took.count() << " ms after SIGTERM";
    EXPECT_EQ(*status, 0) << "the copy did not end as a closed window ends it";
    EXPECT_LT(took, kEndBound) << "the copy ended " << took.count() << " ms after SIGTERM";
  }

  // How many launches the home's settings count (the launch's statistics, written once home shows).
  static long launchesCounted() {
    static const std::regex kCount("\"app-used-times\"\\s*:\\s*(\\d+)");
    std::smatch found;
    const std::string settings = defaultsFile();
    return std::regex_search(settings, found, kCount) ? std::stol(found[1].str()) : 0;
  }

  static void keepAFavourite() {
    favourites::openAtStartUp();
    ASSERT_TRUE(favourites::add(testsupport::sampleRecipe(kKeptFavourite)));
  }

  static testing::AssertionResult favouriteKept() {
    bool listed = false;
    for (const FavouriteRow& row : CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{}))
      listed = listed || row.cbId == kKeptFavourite;
    const bool whole = CookItemArchive::readRecord(CookItemArchive::kFavoriteFolder, kKeptFavourite).has_value();
    return holds(listed && whole) << "the favourite listed " << listed << ", its record whole " << whole;
  }
};

class SigtermDuringLongWorkTest : public EndingSignalTest, public testing::WithParamInterface<const LongWork*> {};

// Each start-up pass over a big list, ended by SIGTERM: the pass stops where the next launch goes on,
// the process ends within the bound, and the next launch ends the work with nothing lost.
TEST_P(SigtermDuringLongWorkTest, EndsItWhereTheNextLaunchGoesOn) {
  const LongWork& work = *GetParam();
  clearTheList();
  work.seed();
  keepAFavourite();
  auto copy = startCopy("ending-copy.log");
  ASSERT_TRUE(copy->started());
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return !copy->running() ? holds(false) << "the copy ended" : work.underWay(); }, 120s));
  expectEndsPromptlyOnSigterm(*copy);
  EXPECT_FALSE(work.ended()) << "the work had ended before the signal: the row proves nothing";
  const std::string said = logOf("ending-copy.log");
  EXPECT_EQ(said.find("before the event loop exists"), std::string::npos) << said;

  auto next = startCopy("next-copy.log");
  ASSERT_TRUE(next->started());
  EXPECT_TRUE(testsupport::spinUntil([&] { return work.ended(); }, 120s));
  ASSERT_TRUE(waitForRunningCopy(*next));
  EXPECT_TRUE(favouriteKept());
  expectEndsPromptlyOnSigterm(*next);
}

// The launch's start-up passes (the user's clear is a row of its own below).
INSTANTIATE_TEST_SUITE_P(LaunchPasses, SigtermDuringLongWorkTest,
                         testing::Values(&kLongWork[1], &kLongWork[2], &kLongWork[3]),
                         [](const testing::TestParamInfo<const LongWork*>& row) {
                           std::string name;
                           for (const char* c = row.param->name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// The user's clear of a big list with an add behind it in the store's queue (the add waits, "稍后保存"),
// and SIGTERM as they stand: the clear stops at its mark, the add waiting in memory is stored, the
// process ends within the bound, and the next launch finishes the clear with the add kept.
TEST_F(EndingSignalTest, SigtermStoresAChangeQueuedBehindTheUsersClear) {
  constexpr const char* kAdded = "added-behind-the-clear";
  clearTheList();
  kLongWork[0].seed();
  const std::string helper = testsupport::buildProgram("tests/app/lumora-queued-change-app").string();
  const fs::path log = kit::Paths::documents() / "queued-copy.log";
  testsupport::ChildProcess copy({"/bin/sh", "-c", "exec '" + helper + "' " + kAdded + " 2>'" + log.string() + "'"});
  ASSERT_TRUE(copy.started());
  ASSERT_TRUE(copy.waitForStop(120s)) << "the copy never held its changes: " << kit::files::readAll(log).value_or("");

  expectEndsPromptlyOnSigterm(copy, /*stopped=*/true);
  EXPECT_TRUE(bigList::clearMarked()) << "no clear left for the next launch: the row proves nothing";

  auto next = startCopy("next-copy.log");
  ASSERT_TRUE(next->started());
  EXPECT_TRUE(testsupport::spinUntil(
      [&] {
        const auto rows = bigList::rowsInFile();
        const auto files = bigList::filesInFolder();
        const bool added = fs::exists(bigList::folder() / kAdded);
        return holds(rows == 1 && files.records == 1 && files.marks == 0 && !bigList::clearMarked() && added)
               << "rows " << rows.value_or(-1) << ", records " << files.records << ", marks " << files.marks
               << ", the clear's mark " << bigList::clearMarked() << ", the add's record " << added;
      },
      120s));
  ASSERT_TRUE(waitForRunningCopy(*next));
  expectEndsPromptlyOnSigterm(*next);
}

// A launch while a copy ended by SIGTERM is still ending (stopped there, so that the launch meets it
// whatever the machine's speed): the launch is not handed to the copy that goes, makes no second copy
// beside it, and once it has gone becomes the app and shows home.
TEST_F(EndingSignalTest, ALaunchDuringAnEndingCopyWaitsForItAndShowsItsWindow) {
  clearTheList();
  kLongWork[1].seed();  // a launch finishing a big clear: long work under way as the copy ends
  auto ending = startCopy("ending-copy.log");
  ASSERT_TRUE(ending->started());
  ASSERT_TRUE(testsupport::spinUntil(
      [&] {
        if (!ending->running()) return holds(false) << "the copy ended";
        if (const auto under = kLongWork[1].underWay(); !under) return under;
        return holds(launchWritten()) << "no launch counted";
      },
      120s));
  const long launches = launchesCounted();

  ASSERT_EQ(::kill(ending->pid(), SIGTERM), 0);
  // Its ending has begun once it takes no more hand-overs; it is held there.
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return holds(!ending->running() || !kit::UrlHandover::send("", 2s)) << "hand-overs taken"; }));
  ASSERT_TRUE(ending->running()) << "SIGTERM ended the copy on the spot, as a kill";
  ASSERT_EQ(::kill(ending->pid(), SIGSTOP), 0);
  struct Resume {
    int pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{ending->pid()};
  ASSERT_TRUE(ending->waitForStop()) << "the copy ended before a launch could meet it: the row proves nothing";

  auto launch = startCopy("launch.log");
  ASSERT_TRUE(launch->started());
  EXPECT_TRUE(testsupport::neverWithin(
      [&] {
        return holds(!launch->running() || launchesCounted() != launches)
               << "the launch ended, or counted a launch beside the ending copy";
      },
      3s));
  ASSERT_EQ(::kill(ending->pid(), SIGCONT), 0);
  const std::optional<int> status = ending->waitForExit(2 * kEndBound);
  ASSERT_TRUE(status) << "the ending copy still runs";
  EXPECT_EQ(*status, 0) << "the copy did not end as a closed window ends it";

  EXPECT_TRUE(testsupport::spinUntil(
      [&] {
        if (!launch->running()) return holds(false) << "the launch ended: " << logOf("launch.log");
        return holds(launchesCounted() == launches + 1) << "launches counted " << launchesCounted();
      },
      120s));
  EXPECT_TRUE(waitForRunningCopy(*launch)) << logOf("launch.log");
  EXPECT_TRUE(testsupport::spinUntil([&] { return kLongWork[1].ended(); }, 120s));
  expectEndsPromptlyOnSigterm(*launch);
}

}  // namespace
