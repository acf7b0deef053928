// The kill table: the user's sweeping changes, a clear of 60 entries (the shopping list's "清空",
// the favourites' "清空所有") and a run of setting changes, each made by a program of its own that
// stops itself at a chosen point of its work and is killed (SIGKILL) there. The next launch of the real app's delegate
// loses nothing and undoes nothing: a clear that had reached any entry (marked it, while every row
// is still there, or removed its marked record once the rows had gone) is finished for every entry,
// an entry still listed is whole, the store not cleared is untouched, and the last setting written
// holds with every other one.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/ClearMark.h"
#include "store/Favourites.h"
#include "store/LaterStartUpPasses.h"
#include "support/ChildProcess.h"
#include "screens/ListViewController.h"
#include "support/SampleRecipe.h"
#include "support/Spin.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

constexpr int kEntries = 60;

Ids everyId() {
  Ids ids;
  for (int i = 1; i <= kEntries; ++i) ids.insert(std::to_string(i));
  return ids;
}

Ids favouriteRows() {
  Ids ids;
  for (const FavouriteRow& row : CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{}))
    ids.insert(row.cbId);
  return ids;
}

Ids listRows() {
  const auto ids = CookbookDBTools::listedCookbookIDs().value_or(std::vector<std::string>{});
  return Ids(ids.begin(), ids.end());
}

// One store a clear empties: its records folder and its rows.
struct Store {
  const char* name;
  const char* writerArgument;
  const char* folder;
  Ids (*rows)();
};
const Store kList{"List", "clear-list", CookItemArchive::kListFolder, listRows};
const Store kFavourites{"Favourites", "clear-favourites", CookItemArchive::kFavoriteFolder, favouriteRows};

// Entries the clear has reached so far: records renamed to their removal mark or gone.
int reached(const Store& store) {
  int plain = 0;
  for (const std::string& name :
       kit::files::list(kit::Paths::documents() / store.folder).value_or(std::vector<std::string>{}))
    plain += everyId().contains(name);
  return kEntries - plain;
}

// Marked records the clear has removed so far, once every row has gone.
int marksRemoved(const Store& store) {
  const auto names = kit::files::list(kit::Paths::documents() / store.folder);
  return names ? kEntries - static_cast<int>(names->size()) : 0;
}

// Where a clear is killed: while it marks the entries (every row still there), or while it removes
// the marked records (every row gone).
enum class Stage { Marking, RemovingMarks };

struct KillPoint {
  const Store* store;
  Stage stage;
  int entries;  // killed once the clear has done this many entries of the stage
};

std::string killPointText(const KillPoint& point) {
  return std::string(point.store->name) + (point.stage == Stage::Marking ? "_AfterMarking" : "_AfterRemovingMarks") +
         std::to_string(point.entries);
}

void PrintTo(const KillPoint& point, std::ostream* out) { *out << killPointText(point); }

std::string pointName(const ::testing::TestParamInfo<KillPoint>& info) { return killPointText(info.param); }

class KilledChangesTest : public AppTest {
 protected:
  // 60 favourites and 60 list entries, and the settings a user chose.
  void seed() {
    relaunch();
    for (const std::string& id : everyId()) {
      ASSERT_TRUE(favourites::add(testsupport::sampleRecipe(id)));
      ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(testsupport::sampleRecipe(id)));
    }
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    defaults.set("showGuideView", false);
    defaults.set("download-image-wwan", true);
    defaults.set("apns-open", false);
    defaults.set("imageQuality", "0");
    ASSERT_TRUE(defaults.synchronize());
    endDelegate();
  }

  static void expectWhole(const Store& store, const Ids& ids) {
    for (const std::string& id : ids)
      EXPECT_TRUE(CookItemArchive::readRecord(store.folder, id)) << store.name << " entry " << id << " whole";
  }
};

class KilledClearTest : public KilledChangesTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledClearTest, IsFinishedOrLeavesEveryEntryWholeAndIsNeverUndone) {
  const Store& cleared = *GetParam().store;
  const Store& other = &cleared == &kList ? kFavourites : kList;
  ASSERT_NO_FATAL_FAILURE(seed());
  const KillPoint& point = GetParam();
  ASSERT_TRUE(testsupport::killWhereItStops(
      "tests/app/lumora-change-writer",
      {cleared.writerArgument, point.stage == Stage::Marking ? "marked" : "removed", std::to_string(point.entries)}))
      << "the writer ended, or ran on, short of its point";
  // Killed in the stage named: while marking every row is still there; while removing the marks
  // every row has gone and the rest of the marks are left.
  if (point.stage == Stage::Marking) {
    ASSERT_EQ(cleared.rows(), everyId());
    ASSERT_EQ(reached(cleared), point.entries);
  } else {
    ASSERT_EQ(cleared.rows(), Ids{});
    ASSERT_EQ(marksRemoved(cleared), point.entries);
  }
  const Ids rowsAtKill = cleared.rows();
  const int reachedAtKill = reached(cleared);

  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE("launch " + std::to_string(launch) + " after the kill");
    relaunch();
    const Ids listed = cleared.rows();
    for (const std::string& id : listed) EXPECT_TRUE(rowsAtKill.contains(id)) << id << " came back";
    EXPECT_EQ(listed, Ids{}) << "a clear that had reached " << reachedAtKill << " entries was undone for "
                             << listed.size();
    EXPECT_EQ(kit::files::list(kit::Paths::documents() / cleared.folder).value_or(std::vector<std::string>{"?"}),
              std::vector<std::string>{})
        << "records or marks left";
    expectWhole(cleared, listed);
    EXPECT_EQ(other.rows(), everyId()) << other.name << " untouched";
    expectWhole(other, everyId());
  }
}

// A clear a kill left in its mark is finished after the launch's first frame, not before it: the
// records it names are still there when the launch returns, the shopping list shows none of them
// meanwhile, and once the clear is done they are gone with their rows, while the entries it did
// not name and the favourites stay whole.
TEST_F(KilledChangesTest, AClearLeftByAKillIsFinishedAfterTheFirstFrame) {
  ASSERT_NO_FATAL_FAILURE(seed());
  std::vector<std::string> named;
  for (int i = 1; i <= 40; ++i) named.push_back(std::to_string(i));
  ASSERT_TRUE(clearMark::write(kList.folder, named));
  home().restart();
  launch(false);
  EXPECT_TRUE(laterStartUpPasses::underWay());
  for (const std::string& id : named)
    EXPECT_TRUE(CookItemArchive::readRecord(kList.folder, id)) << id << " removed before the first frame";

  auto* tabs = rootAs<PTTabBarController>(*delegate);
  ASSERT_NE(tabs, nullptr);
  ASSERT_TRUE(kit::simulate::tap(tabs->tabButton(3)));
  auto* nav = dynamic_cast<kit::NavigationController*>(tabs->viewControllers().at(3).get());
  auto* list = nav ? dynamic_cast<ListViewController*>(nav->viewControllers().front().get()) : nullptr;
  ASSERT_NE(list, nullptr);
  const Ids namedIds(named.begin(), named.end());
  const auto showsNamed = [&] {
    for (const CookItem& item : list->items())
      if (namedIds.contains(item.cbId)) return true;
    return false;
  };
  EXPECT_FALSE(showsNamed());
  ASSERT_TRUE(testsupport::spinUntil([&] {
    EXPECT_FALSE(showsNamed());
    return !laterStartUpPasses::underWay() && !list->loading();
  }));
  Ids left = everyId();
  for (const std::string& id : named) left.erase(id);
  EXPECT_EQ(listRows(), left);
  EXPECT_EQ(list->items().size(), left.size());
  expectWhole(kList, left);
  for (const std::string& id : named)
    EXPECT_FALSE(kit::files::exists(kit::Paths::documents() / kList.folder / id)) << id;
  EXPECT_EQ(favouriteRows(), everyId());
  expectWhole(kFavourites, everyId());
}

INSTANTIATE_TEST_SUITE_P(
    ClearOfSixty, KilledClearTest,
    ::testing::Values(KillPoint{&kList, Stage::Marking, 1}, KillPoint{&kList, Stage::Marking, 20},
                      KillPoint{&kList, Stage::Marking, 40}, KillPoint{&kList, Stage::Marking, 59},
                      KillPoint{&kList, Stage::RemovingMarks, 1}, KillPoint{&kList, Stage::RemovingMarks, 30},
                      KillPoint{&kFavourites, Stage::Marking, 1}, KillPoint{&kFavourites, Stage::Marking, 20},
                      KillPoint{&kFavourites, Stage::Marking, 40}, KillPoint{&kFavourites, Stage::Marking, 59},
                      KillPoint{&kFavourites, Stage::RemovingMarks, 1},
                      KillPoint{&kFavourites, Stage::RemovingMarks, 30}),
    pointName);

// The image quality the settings file holds, read as its text; -1 when none.
long savedImageQuality() {
  const std::string text = kit::files::readAll(kit::UserDefaults::standard().file()).value_or("");
  std::smatch found;
  if (!std::regex_search(text, found, std::regex(R"re("imageQuality"\s*:\s*"(\d+)")re"))) return -1;
  return std::stol(found[1]);
}

class KilledSettingsTest : public KilledChangesTest, public ::testing::WithParamInterface<long> {};

TEST_P(KilledSettingsTest, KeepTheLastWrittenChangeAndEveryOtherSetting) {
  ASSERT_NO_FATAL_FAILURE(seed());
  ASSERT_TRUE(testsupport::killWhereItStops("tests/app/lumora-change-writer", {"settings", std::to_string(GetParam())}))
      << "the writer ended, or ran on, short of its point";
  const long atKill = savedImageQuality();
  ASSERT_EQ(atKill, GetParam()) << "the writer stops once that change is saved";

  relaunch();
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  EXPECT_EQ(defaults.stringForKey("imageQuality"), std::to_string(atKill)) << "the last change written";
  EXPECT_FALSE(defaults.boolForKey("showGuideView"));
  EXPECT_TRUE(defaults.boolForKey("download-image-wwan"));
  EXPECT_TRUE(defaults.hasValue("apns-open"));
  EXPECT_FALSE(defaults.boolForKey("apns-open"));
  EXPECT_EQ(favouriteRows(), everyId());
  EXPECT_EQ(listRows(), everyId());
}

INSTANTIATE_TEST_SUITE_P(ChangesWritten, KilledSettingsTest, ::testing::Values(1L, 5L, 25L),
                         [](const ::testing::TestParamInfo<long>& point) {
                           return "After" + std::to_string(point.param);
                         });

}  // namespace
}  // namespace apptest
