// The stores' start-up passes run beside the user: each is stopped at the point where it has read
// what it decides on and not yet written (passSteps), and the user changes the entry it is deciding
// on there, from another thread, as the main thread would. Whatever lands there, nothing the user
// added is lost, nothing the user removed comes back, and nothing is listed twice, at that launch
// and the next.

#include "store/ClearMark.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"
#include "store/LaterStartUpPasses.h"
#include "store/PassSteps.h"
#include "store/StoreWriteLock.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "support/SampleRecipe.h"
#include "support/Spin.h"
#include "support/TempHome.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A namespace of its own: the store tests are built as one unit.
namespace storetest::passes {
namespace {

namespace fs = std::filesystem;

// The entry each pass decides on, and another one beside it.
constexpr const char* kEntry = "x";
constexpr const char* kOther = "a";

CookItem recipe(const std::string& id, const std::string& name) {
  CookItem item = testsupport::sampleRecipe(id);
  item.cbName = name;
  return item;
}

struct Store {
  const char* name;
  const char* folder;
  fs::path (*file)();
  laterStartUpPasses::Pass (*openAtLaunch)();
  bool (*add)(const CookItem&);
  bool (*remove)(const std::string& id);
  bool (*clear)();
  const char* deleteRow;  // SQL that loses one entry's row, its id bound
  const char* countRows;  // SQL that counts one entry's rows, its id bound
};

const Store kStores[] = {
    {"favourites", CookItemArchive::kFavoriteFolder, CookDataBase::dataFilePath, favourites::openAtLaunch,
     favourites::add, favourites::remove, favourites::removeAll, "DELETE FROM cook_collect WHERE cbId = ?",
     "SELECT count(*) FROM cook_collect WHERE cbId = ?"},
    {"shopping list", CookItemArchive::kListFolder, [] { return kit::Paths::documents() / "cookbook.db"; },
     CookbookDBTools::openListAtLaunch, CookbookDBTools::addCookItemToListDB,
     [](const std::string& id) { return CookbookDBTools::deleteCookItemFromListDB(recipe(id, "")); },
     CookbookDBTools::deleteAllCookItemFromListDB, "DELETE FROM cook WHERE cookid = ?",
     "SELECT count(*) FROM cook WHERE cookid = ?"},
};

int rowsOf(const Store& store, const std::string& id) {
  SQLite::Database db(store.file().string(), SQLite::OPEN_READONLY);
  SQLite::Statement count(db, store.countRows);
  count.bind(1, id);
  return count.executeStep() ? count.getColumn(0).getInt() : -1;
}

void loseRow(const Store& store, const std::string& id) {
  SQLite::Database db(store.file().string(), SQLite::OPEN_READWRITE);
  SQLite::Statement lose(db, store.deleteRow);
  lose.bind(1, id);
  ASSERT_EQ(lose.exec(), 1) << id;
}

fs::path recordsFolder(const Store& store) { return kit::Paths::documents() / store.folder; }

// Opens the store (as a launch does, its pass run at once) with both entries in it.
void addBoth(const Store& store) {
  if (auto pass = store.openAtLaunch()) pass.run();
  for (const char* id : {kOther, kEntry}) ASSERT_TRUE(store.add(recipe(id, id)));
}

// A home that leaves the pass something to decide on about the entry.
struct PassCase {
  const char* name;
  passSteps::Step step;
  std::function<void(const Store&)> prepare;
};

const PassCase kPasses[] = {
    {"finishing a clear cut short", passSteps::Step::ClearRead,
     [](const Store& store) {
       addBoth(store);
       ASSERT_TRUE(clearMark::write(store.folder, {kOther, kEntry}));
     }},
    {"finishing a removal cut short once marked", passSteps::Step::RemovalMarksRead,
     [](const Store& store) {
       addBoth(store);
       ASSERT_TRUE(CookItemArchive::markForRemoval(store.folder, kEntry).value_or(false));
     }},
    {"finishing a removal made while the record was away", passSteps::Step::RemovalsAwayRead,
     [](const Store& store) {
       addBoth(store);
       const fs::path away = kit::Paths::documents() / "away";
       ASSERT_TRUE(kit::files::move(recordsFolder(store), away));
       ASSERT_TRUE(store.add(recipe("b", "b")));  // makes the folder anew
       ASSERT_TRUE(store.remove(kEntry));
       for (const char* id : {kOther, kEntry}) {
         ASSERT_TRUE(kit::files::move(away / id, recordsFolder(store) / id));
       }
     }},
    {"taking back a record without its row", passSteps::Step::RecordsWithoutRowRead,
     [](const Store& store) {
       addBoth(store);
       ASSERT_NO_FATAL_FAILURE(loseRow(store, kEntry));
     }},
    {"making the table again", passSteps::Step::RebuildBatchRead,
     [](const Store& store) {
       addBoth(store);
       ASSERT_TRUE(kit::files::remove(store.file()));
     }},
};

// What the user does at the pass's step, and what must hold of the entry afterwards.
struct UserCase {
  const char* name;
  std::function<bool(const Store&)> act;
  bool entryStays;
};

const UserCase kUserActions[] = {
    {"adds it again", [](const Store& store) { return store.add(recipe(kEntry, "x again")); }, true},
    {"adds it again and removes it",
     [](const Store& store) { return store.add(recipe(kEntry, "x again")) && store.remove(kEntry); }, false},
    {"adds it again and clears",
     [](const Store& store) { return store.add(recipe(kEntry, "x again")) && store.clear(); }, false},
};

// The step to act at, and the action, for the observer on the pass's thread.
struct Seam {
  passSteps::Step step;
  const Store* store = nullptr;
  const UserCase* user = nullptr;
  std::atomic<bool> reached{false};
  std::atomic<bool> acted{false};
  std::atomic<bool> actedWell{false};
  std::thread userThread;
};
Seam* gSeam = nullptr;

// At the chosen step, the first time: the user's change starts on a thread of its own, and the pass
// goes on once that change has ended or waits for the store's lock.
void actAtSeam(passSteps::Step step, const char* folder) {
  Seam& seam = *gSeam;
  if (step != seam.step || std::string_view(folder) != seam.store->folder || seam.reached.exchange(true)) return;
  seam.userThread = std::thread([&seam] {
    seam.actedWell = seam.user->act(*seam.store);
    seam.acted = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!seam.acted && store::writersWaiting(folder) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
}

class PassesBesideTheUser : public testsupport::KitTest {
 protected:
  void TearDown() override {
    passSteps::observe(nullptr);
    testsupport::KitTest::TearDown();
  }
};

// Checks the entry as the user left it: listed once with the record the add wrote, or gone whole.
void expectEntryAsLeft(const Store& store, bool stays, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(rowsOf(store, kEntry), stays ? 1 : 0) << "rows of the entry";
  const auto record = CookItemArchive::readRecord(store.folder, kEntry);
  if (stays) {
    EXPECT_TRUE(record && record->cbName == "x again") << (record ? record->cbName : record.error().describe());
  } else {
    EXPECT_FALSE(record) << "a record of an entry the user removed";
  }
  const auto marks = CookItemArchive::removalMarks(store.folder);
  EXPECT_TRUE(marks && marks->empty()) << "removals left unfinished";
}

TEST_F(PassesBesideTheUser, aChangeMadeWhileAPassDecidesIsNeitherLostNorUndone) {
  for (const Store& store : kStores) {
    for (const PassCase& pass : kPasses) {
      for (const UserCase& user : kUserActions) {
        SCOPED_TRACE(std::string(store.name) + ", " + pass.name + ", the user " + user.name);
        ASSERT_NO_FATAL_FAILURE(pass.prepare(store));
        Seam seam;
        seam.step = pass.step;
        seam.store = &store;
        seam.user = &user;
        gSeam = &seam;
        passSteps::observe(actAtSeam);
        auto later = store.openAtLaunch();
        ASSERT_TRUE(later);
        std::thread worker([&] { later.run(); });
        worker.join();
        passSteps::observe(nullptr);
        ASSERT_TRUE(seam.reached) << "the pass never reached its step";
        seam.userThread.join();
        EXPECT_TRUE(seam.actedWell) << "the user's change was refused";

        expectEntryAsLeft(store, user.entryStays, "after the pass");
        if (auto next = store.openAtLaunch()) next.run();
        expectEntryAsLeft(store, user.entryStays, "after the next launch");

        for (const char* left : {"away", store.folder}) (void)kit::files::remove(kit::Paths::documents() / left);
        for (const char* mark : {".clearing", ".removed"}) {
          (void)kit::files::remove(kit::Paths::documents() / (std::string(store.folder) + mark));
        }
        ASSERT_TRUE(kit::files::remove(store.file()));
      }
    }
  }
}

// The pass's lock held at a step until the test lets it go, for changes of the user's to queue
// behind.
struct PassHold {
  const char* folder = nullptr;
  passSteps::Step step{};
  std::atomic<bool> reached{false};
  std::atomic<bool> released{false};
};
PassHold* gHold = nullptr;

void holdAtStep(passSteps::Step step, const char* folder) {
  PassHold& hold = *gHold;
  if (step != hold.step || std::string_view(folder) != hold.folder || hold.reached.exchange(true)) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!hold.released && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

// An add and a clear pressed while a start-up pass holds the store, in either order: both wait in
// the store's queue and are made in the order pressed. The add made before the clear does not
// survive it, nor does the record the pass took back meanwhile; the add made after it stays.
TEST_F(PassesBesideTheUser, anAddAndAClearQueuedBehindAPassAreMadeInTheOrderPressed) {
  struct Order {
    const char* name;
    bool addFirst;
  };
  for (const Store& store : kStores) {
    for (const Order order : {Order{"the add first", true}, Order{"the clear first", false}}) {
      SCOPED_TRACE(std::string(store.name) + ", " + order.name);
      ASSERT_NO_FATAL_FAILURE(addBoth(store));
      ASSERT_NO_FATAL_FAILURE(loseRow(store, kOther));  // left for the pass to take back
      PassHold hold;
      hold.folder = store.folder;
      hold.step = passSteps::Step::RecordsWithoutRowRead;
      gHold = &hold;
      passSteps::observe(holdAtStep);
      auto later = store.openAtLaunch();
      ASSERT_TRUE(later);
      std::thread worker([&] { later.run(); });
      ASSERT_TRUE(testsupport::spinUntil([&] { return hold.reached.load(); }));

      kit::LifeGuard owner;
      std::vector<std::string> told;
      const auto add = [&] {
        EXPECT_FALSE(store::changeWhenFree(
            store.folder, owner, [&] { return store.add(recipe("n", "n")); },
            [&](bool made) { told.push_back(made ? "add" : "add refused"); }))
            << "made at once while the pass held the store";
      };
      const auto clear = [&] {
        store::changeInTurn(
            store.folder, owner, [&] { return store.clear(); },
            [&](bool made) { told.push_back(made ? "clear" : "clear refused"); });
      };
      order.addFirst ? (add(), clear()) : (clear(), add());
      EXPECT_TRUE(store::settling(store.folder));
      hold.released = true;
      worker.join();
      passSteps::observe(nullptr);
      ASSERT_TRUE(testsupport::spinUntil([&] { return told.size() == 2 && !store::settling(store.folder); }));
      EXPECT_EQ(told,
                (order.addFirst ? std::vector<std::string>{"add", "clear"} : std::vector<std::string>{"clear", "add"}));

      EXPECT_EQ(rowsOf(store, "n"), order.addFirst ? 0 : 1) << "the entry added";
      EXPECT_EQ(CookItemArchive::readRecord(store.folder, "n").has_value(), !order.addFirst);
      for (const char* cleared : {kOther, kEntry}) {
        EXPECT_EQ(rowsOf(store, cleared), 0) << cleared;
        EXPECT_FALSE(CookItemArchive::readRecord(store.folder, cleared)) << cleared;
      }
      (void)kit::files::remove(kit::Paths::documents() / store.folder);
      ASSERT_TRUE(kit::files::remove(store.file()));
    }
  }
}

}  // namespace
}  // namespace storetest::passes
