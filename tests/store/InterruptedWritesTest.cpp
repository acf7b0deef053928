// What a kill in the middle of a write leaves in the favourites and the shopping list, and what
// the next start makes of it: an add is completed, a removal finished, never undone.

#include "store/ClearMark.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "support/ChildProcess.h"
#include "support/SampleRecipe.h"
#include "support/TempHome.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>
#include <vector>

namespace {

class InterruptedWrites : public testsupport::KitTest {};

std::filesystem::path folderOf(const char* folder) { return kit::Paths::documents() / folder; }

std::set<std::string> filesIn(const char* folder) {
  auto names = kit::files::list(folderOf(folder));
  return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
}

std::set<std::string> favouriteRows() {
  std::set<std::string> ids;
  for (const FavouriteRow& row : CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{}))
    ids.insert(row.cbId);
  return ids;
}

std::set<std::string> listRows() {
  const auto ids = CookbookDBTools::restoreAllCookbookID();
  return {ids.begin(), ids.end()};
}

// The pid of a process that has ended and been reaped.
int goneProcess() {
  testsupport::ChildProcess child({"/bin/true"});
  EXPECT_EQ(child.waitForExit(), 0);
  return child.pid();
}

void openStoresAsAtLaunch() {
  favourites::openAtStartUp();
  CookbookDBTools::create_list_db();
}

// What kills and errors leave: a record without its row (an add cut short) is taken back in, a row
// without its record stays (only the user removes an entry), and the temporary files of writers
// that are gone are removed (never those of a live one).
TEST_F(InterruptedWrites, aStartTakesBackRecordsWithoutRowsKeepsRowsAndRemovesDeadWritersFiles) {
  openStoresAsAtLaunch();
  ASSERT_TRUE(favourites::add(testsupport::sampleRecipe("1")));
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(testsupport::sampleRecipe("1")));
  ASSERT_TRUE(CookDataBase::insert_collect(testsupport::sampleRecipe("2")));  // a row without its record
  const std::string dead = "1.tmp-" + std::to_string(goneProcess()) + "-0";
  const std::string live = "1.tmp-" + std::to_string(::getpid()) + "-7";
  for (const char* folder : {CookItemArchive::kFavoriteFolder, CookItemArchive::kListFolder}) {
    ASSERT_TRUE(CookItemArchive::encodeCookItemToPath(testsupport::sampleRecipe("3"), folderOf(folder) / "3"));
    ASSERT_TRUE(kit::files::writeAtomically(folderOf(folder) / dead, "cut short"));
    ASSERT_TRUE(kit::files::writeAtomically(folderOf(folder) / live, "still being written"));
  }
  openStoresAsAtLaunch();
  EXPECT_EQ(favouriteRows(), (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(listRows(), (std::set<std::string>{"1", "3"}));
  for (const char* folder : {CookItemArchive::kFavoriteFolder, CookItemArchive::kListFolder}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"1", "3", live}));
    EXPECT_EQ(CookItemArchive::readRecord(folder, "3").value_or(CookItem{}), testsupport::sampleRecipe("3"));
  }
}

// A removal the user asked for, stopped by a kill after its mark (the record renamed, the row still
// there) or after its row went, is finished by the next start, not undone; a mark left behind by a
// removal that a later add of the same recipe overtook takes nothing with it.
TEST_F(InterruptedWrites, aRemovalCutShortIsFinishedAtTheNextStart) {
  struct Store {
    const char* folder;
    bool (*add)(const CookItem&);
    bool (*removeRow)(const std::string&);
    std::set<std::string> (*rows)();
  };
  const Store stores[] = {
      {CookItemArchive::kFavoriteFolder, favourites::add, CookDataBase::delete_collect, favouriteRows},
      {CookItemArchive::kListFolder, CookbookDBTools::addCookItemToListDB,
       [](const std::string& id) {
         SQLite::Database db(CookbookDBTools::dbPath().string(), SQLite::OPEN_READWRITE);
         SQLite::Statement remove(db, "DELETE FROM cook WHERE cookid = ?");
         remove.bind(1, id);
         return remove.exec() == 1;
       },
       listRows},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.folder);
    openStoresAsAtLaunch();
    for (const char* id : {"1", "2", "3", "4"}) ASSERT_TRUE(store.add(testsupport::sampleRecipe(id)));
    // A removal renames the record to its mark first, then removes the row, then the marked file.
    const auto mark = [&](const std::string& id) {
      return kit::files::move(folderOf(store.folder) / id, folderOf(store.folder) / (id + ".removing")).has_value();
    };
    ASSERT_TRUE(mark("1"));  // killed after the mark
    ASSERT_TRUE(mark("2"));  // killed after the row went
    ASSERT_TRUE(store.removeRow("2"));
    ASSERT_TRUE(mark("3"));  // overtaken by an add
    ASSERT_TRUE(store.add(testsupport::sampleRecipe("3")));
    ASSERT_EQ(filesIn(store.folder), (std::set<std::string>{"1.removing", "2.removing", "3", "3.removing", "4"}));

    openStoresAsAtLaunch();
    EXPECT_EQ(store.rows(), (std::set<std::string>{"3", "4"}));
    EXPECT_EQ(filesIn(store.folder), (std::set<std::string>{"3", "4"}));
    openStoresAsAtLaunch();
    EXPECT_EQ(store.rows(), (std::set<std::string>{"3", "4"}));
  }
}

// A clear of 60 entries killed in a real process at a step it stopped itself at: once it has marked
// its first entry, half of them and all of them (every row still there), and once it has removed
// half the marked records (every row gone). The next start finishes it for every entry, never for
// some only. So it does when the kill came between the clear's own mark and the entries' marks.
TEST_F(InterruptedWrites, aClearKilledInTheMiddleIsFinishedForEveryEntry) {
  struct Store {
    const char* folder;
    const char* mode;
    bool (*add)(const CookItem&);
    std::set<std::string> (*rows)();
  };
  const Store stores[] = {
      {CookItemArchive::kFavoriteFolder, "clear-favourites", favourites::add, favouriteRows},
      {CookItemArchive::kListFolder, "clear-list", CookbookDBTools::addCookItemToListDB, listRows},
  };
  const struct {
    const char* stage;
    std::size_t entries;
  } killPoints[] = {{"marked", 1}, {"marked", 30}, {"marked", 60}, {"removed", 30}};
  const auto addSixty = [](const Store& store) {
    openStoresAsAtLaunch();
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(store.add(testsupport::sampleRecipe(std::to_string(i))));
  };
  const auto marks = [](const Store& store) {
    const std::set<std::string> files = filesIn(store.folder);
    return static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(), [](const std::string& name) { return name.ends_with(".removing"); }));
  };
  for (const Store& store : stores) {
    for (const auto& point : killPoints) {
      SCOPED_TRACE(std::string(store.folder) + ", killed once " + point.stage + " " + std::to_string(point.entries));
      addSixty(store);
      ASSERT_TRUE(testsupport::killWhereItStops("tests/store/lumora-store-writer",
                                                {store.mode, point.stage, std::to_string(point.entries)}))
          << "the writer ended, or ran on, short of its point";
      // Killed at its step: while marking, every row is still there; once removing, none is.
      const bool marking = std::string_view(point.stage) == "marked";
      ASSERT_EQ(store.rows().size(), marking ? 60u : 0u);
      ASSERT_EQ(marks(store), marking ? point.entries : 60 - point.entries);
      ASSERT_EQ(filesIn(store.folder).size(), marking ? 60u : 60 - point.entries);

      openStoresAsAtLaunch();
      EXPECT_TRUE(store.rows().empty()) << store.rows().size() << " entries came back";
      EXPECT_TRUE(filesIn(store.folder).empty()) << filesIn(store.folder).size() << " files left";
    }
    SCOPED_TRACE(std::string(store.folder) + ", killed after the clear's mark and two entries' marks");
    addSixty(store);
    std::vector<std::string> ids;
    for (int i = 0; i < 60; ++i) ids.push_back(std::to_string(i));
    ASSERT_TRUE(clearMark::write(store.folder, ids));
    for (const char* id : {"0", "1"}) ASSERT_TRUE(CookItemArchive::markForRemoval(store.folder, id).value_or(false));
    openStoresAsAtLaunch();
    EXPECT_TRUE(store.rows().empty()) << store.rows().size() << " entries came back";
    EXPECT_TRUE(filesIn(store.folder).empty()) << filesIn(store.folder).size() << " files left";
    openStoresAsAtLaunch();
    EXPECT_TRUE(store.rows().empty());
  }
}

// A clear's mark applies once, to the entries it named when it was made: one the clear could not
// remove (left as if its removal failed) takes at a later start none of the recipes the user added
// again since, and a temporary file its write left when killed goes at the next start.
TEST_F(InterruptedWrites, aClearsMarkTakesNoEntryAddedAfterIt) {
  const struct {
    const char* folder;
    bool (*add)(const CookItem&);
    bool (*clear)();
    std::set<std::string> (*rows)();
  } stores[] = {
      {CookItemArchive::kFavoriteFolder, favourites::add, favourites::removeAll, favouriteRows},
      {CookItemArchive::kListFolder, CookbookDBTools::addCookItemToListDB, CookbookDBTools::deleteAllCookItemFromListDB,
       listRows},
  };
  for (const auto& store : stores) {
    SCOPED_TRACE(store.folder);
    openStoresAsAtLaunch();
    for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(store.add(testsupport::sampleRecipe(id)));
    ASSERT_TRUE(store.clear());
    ASSERT_TRUE(clearMark::write(store.folder, {"1", "2", "3"}));  // its removal failed
    const std::string cutShort = std::string(store.folder) + ".clearing.tmp-" + std::to_string(goneProcess()) + "-4";
    ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / cutShort, "1"));
    for (const char* id : {"1", "3"}) ASSERT_TRUE(store.add(testsupport::sampleRecipe(id)));

    openStoresAsAtLaunch();
    EXPECT_EQ(store.rows(), (std::set<std::string>{"1", "3"}));
    EXPECT_EQ(filesIn(store.folder), (std::set<std::string>{"1", "3"}));
    EXPECT_FALSE(kit::files::exists(kit::Paths::documents() / cutShort));
    ASSERT_TRUE(store.clear());
  }
}

// A real writer that adds and removes without end, killed at a step it stopped itself at, inside an
// add (a record written, its row not yet) or a removal (an entry marked, or its marked record gone
// once its row went), early in its work and later, in the favourites and in the list: the next
// start completes the add and finishes the removal, every listed recipe opens its record, no record
// is left without its row, and no temporary file outlives its writer. Each kill in a home of its
// own, so that every add it stops in is of a recipe new to the store.
TEST_F(InterruptedWrites, aWriterKilledInTheMiddleLeavesEachRecipeWholeOrGone) {
  enum class Cut { Add, Marked, Removed };
  // The writer adds the favourite then the list entry of recipes 0, 1, 2...; after each third it
  // removes the one before (the favourite, then the list entry): recipe 1 after 2, 4 after 5.
  const struct {
    const char* stage;
    int steps;
    const char* folder;
    std::set<std::string> (*rows)();
    const char* id;
    Cut cut;
  } killPoints[] = {
      {"added", 3, CookItemArchive::kFavoriteFolder, favouriteRows, "1", Cut::Add},
      {"added", 12, CookItemArchive::kListFolder, listRows, "5", Cut::Add},
      {"marked", 1, CookItemArchive::kFavoriteFolder, favouriteRows, "1", Cut::Marked},
      {"removed", 1, CookItemArchive::kFavoriteFolder, favouriteRows, "1", Cut::Removed},
      {"marked", 2, CookItemArchive::kListFolder, listRows, "1", Cut::Marked},
      {"removed", 2, CookItemArchive::kListFolder, listRows, "1", Cut::Removed},
      {"marked", 3, CookItemArchive::kFavoriteFolder, favouriteRows, "4", Cut::Marked},
      {"removed", 4, CookItemArchive::kListFolder, listRows, "4", Cut::Removed},
  };
  for (const auto& point : killPoints) {
    SCOPED_TRACE(std::string("killed once ") + point.stage + " " + std::to_string(point.steps) + " in " + point.folder);
    testsupport::TempHome home;
    ASSERT_TRUE(testsupport::killWhereItStops("tests/store/lumora-store-writer",
                                              {"churn", point.stage, std::to_string(point.steps)}))
        << "the writer ended, or ran on, short of its point";
    // Killed at its step: the add's record without its row; the removal's mark with its row; or
    // neither once the marked record went.
    const std::string id = point.id;
    EXPECT_EQ(filesIn(point.folder).contains(id), point.cut == Cut::Add);
    EXPECT_EQ(filesIn(point.folder).contains(id + ".removing"), point.cut == Cut::Marked);
    EXPECT_EQ(point.rows().contains(id), point.cut == Cut::Marked);

    openStoresAsAtLaunch();
    EXPECT_EQ(point.rows().contains(id), point.cut == Cut::Add) << "the add is completed, the removal finished";
    EXPECT_EQ(favouriteRows(), filesIn(CookItemArchive::kFavoriteFolder));
    EXPECT_EQ(listRows(), filesIn(CookItemArchive::kListFolder));
    for (const std::string& favourite : favouriteRows()) {
      EXPECT_TRUE(CookItemArchive::restoreCookItemFromFavoriteWithCookID(favourite)) << favourite;
    }
  }
}

}  // namespace
