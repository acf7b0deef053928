// The recipe detail screen end to end: opened from the home screen, its pictures over HTTP and the
// disk cache, the download gate on mobile data, and the favourite and shopping-list buttons with
// their stores, archives and notifications; the dock's labels read on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "DetailFixture.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/DiskCache.h"
#include "store/Favourites.h"
#include "store/LaterStartUpPasses.h"
#include "store/RowsAndRecords.h"
#include "screens/ListViewController.h"
#include "ui/MyBarButtonItem.h"
#include "kit/Files.h"
#include "kit/ui/AlertView.h"
#include "support/ColourContrast.h"
#include "support/FilePermissions.h"
#include "support/LogCapture.h"
#include "support/Spin.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace screentest {
namespace {

using uitest::findLabel;

using testsupport::holds;
using testsupport::seen;
using testsupport::spinUntil;
using Detail = CookbookDetailViewController;

std::string pictureName(const kit::Button& b) { return kit::imageName(b.currentImage()); }

class CookbookDetailViewControllerTest : public DetailTest {};

// A tapped recipe on the home screen opens the detail screen, laid out section by section; its
// pictures arrive and go into the disk cache.
TEST_F(CookbookDetailViewControllerTest, OpensFromTheHomeScreenWithEverySection) {
  auto home = std::make_shared<MainViewController>();
  auto tabs = std::make_shared<PTTabBarController>();
  tabs->setViewControllers({std::make_shared<kit::NavigationController>(home), std::make_shared<kit::ViewController>(),
                            std::make_shared<kit::ViewController>(), std::make_shared<kit::ViewController>()});
  window().setRootViewController(tabs);
  ASSERT_TRUE(spinUntil([&] { return seen(home->numberShown()) == 10; }));
  ASSERT_TRUE(kit::simulate::tapAt(*home->subjectViews()[0], {160, 300}));
  kit::NavigationController& stack = *home->navigationController();
  ASSERT_TRUE(spinUntil([&] { return seen(stack.viewControllers().size()) == 2; }));
  auto* detail = dynamic_cast<Detail*>(stack.topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->cookItem().cbId, home->cookItems()[0].cbId);

  ASSERT_TRUE(spinUntil([&] { return picturesShown(*detail); }));
  EXPECT_EQ(kit::simulate::compareWithFile(detail->view().dumpTree(), expectedPath("screens/expected/detail_home.txt")),
            "");
  kit::Screen::snapshot(outputPath("detail.png"));

  DiskCache& cache = DiskCache::sharedCache();
  EXPECT_TRUE(cache.hasCacheForKey(md5(detail->cb().cookbookMiddlePic)));
  for (const auto& step : detail->cb().stepList) EXPECT_TRUE(cache.hasCacheForKey(md5(step.markingImage)));
  tabs.reset();
  window().setRootViewController(nullptr);
}

// Cached pictures are not fetched again: a second screen of the same recipe shows them from the
// disk cache alone.
// Desktop users scroll a recipe with the mouse wheel, a notch at a time.
TEST_F(CookbookDetailViewControllerTest, TheMouseWheelScrollsTheRecipe) {
  Detail& detail = openDetail(recipe(recipeWithSteps(5)));
  ASSERT_TRUE(kit::simulate::wheel(detail.scrollView(), 5));
  EXPECT_EQ(detail.scrollView().contentOffset().y, 200);
  ASSERT_TRUE(kit::simulate::wheel(detail.scrollView(), -2));
  EXPECT_EQ(detail.scrollView().contentOffset().y, 120);
}

TEST_F(CookbookDetailViewControllerTest, PicturesComeFromTheCacheTheSecondTime) {
  const CookItem item = recipe(recipeWithSteps(4));
  PostCounter announced(Detail::kStepImageDownloaded);
  Detail& first = openDetail(item);
  ASSERT_TRUE(spinUntil([&] { return picturesShown(first); }));
  EXPECT_EQ(pictureRequests(), 5u);
  ASSERT_TRUE(spinUntil([&] { return seen(announced.count) == 4; }));
  closeStack();

  Detail& second = openDetail(item);
  ASSERT_TRUE(spinUntil([&] { return picturesShown(second); }));
  EXPECT_EQ(pictureRequests(), 5u);
  EXPECT_EQ(second.queuedDownloads(), 0u);
}

// On mobile data without "download-image-wwan" nothing is downloaded: placeholders show, and a tap
// on the main picture loads it (with the loading mark meanwhile). With the setting on, everything
// loads as on Wi-Fi.
TEST_F(CookbookDetailViewControllerTest, MobileDataWaitsForATapUnlessTheSettingAllows) {
  setNetwork("wwan");
  const CookItem item = recipe(recipeWithSteps(3));
  Detail& detail = openDetail(item);
  // Downloads are queued, and the main picture's scheduled with its loading mark, while the screen is
  // laid out: none of either now means none will go.
  EXPECT_EQ(detail.queuedDownloads(), 0u);
  EXPECT_EQ(pictureRequests(), 0u);
  ASSERT_NE(detail.cookbookImageView(), nullptr);
  EXPECT_EQ(detail.cookbookImageView()->viewWithTag(Detail::kLoadingTag), nullptr);
  EXPECT_EQ(kit::imageName(detail.cookbookImageView()->image()), "detail_big.png");
  for (const auto& step : stepViewsOf(detail)) EXPECT_EQ(kit::imageName(step->imageView().image()), "step_small.png");

  ASSERT_TRUE(kit::simulate::tap(*detail.cookbookImageView()));
  EXPECT_NE(detail.cookbookImageView()->viewWithTag(Detail::kLoadingTag), nullptr);
  ASSERT_TRUE(spinUntil([&] { return kit::imageName(detail.cookbookImageView()->image()).empty(); }));
  EXPECT_EQ(detail.cookbookImageView()->viewWithTag(Detail::kLoadingTag), nullptr);
  EXPECT_EQ(pictureRequests(), 1u);
  for (const auto& step : stepViewsOf(detail)) EXPECT_EQ(kit::imageName(step->imageView().image()), "step_small.png");
  closeStack();

  kit::UserDefaults::standard().set(Detail::kDownloadOnMobileKey, true);
  Detail& allowed = openDetail(recipe(recipeWithSteps(5)));
  ASSERT_TRUE(spinUntil([&] { return picturesShown(allowed); }));
}

// A main picture that fails to download offers a retry; the tap that retries loads it.
TEST_F(CookbookDetailViewControllerTest, AFailedMainPictureOffersARetry) {
  CookItem item = recipe(recipeWithSteps(3));
  item.stepList.clear();
  standin().misbehaviour().add({standins::Fault::CloseEarly, {}, "_m.jpg", 1});
  Detail& detail = openDetail(item);
  ASSERT_TRUE(
      spinUntil([&] { return seen(detail.cookbookImageView()->viewWithTag(Detail::kRetryLabelTag)) != nullptr; }));
  auto* retry = dynamic_cast<kit::Label*>(detail.cookbookImageView()->viewWithTag(Detail::kRetryLabelTag));
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), Detail::kRetryText);
  ASSERT_TRUE(kit::simulate::tap(*detail.cookbookImageView()));
  ASSERT_TRUE(spinUntil([&] { return picturesShown(detail); }));
  EXPECT_EQ(detail.cookbookImageView()->viewWithTag(Detail::kRetryLabelTag), nullptr);
}

// The main thread never waits for a picture: with eight slow step pictures the screen is complete
// before the first of them arrives.
TEST_F(CookbookDetailViewControllerTest, TheScreenShowsBeforeSlowPicturesArrive) {
  const CookItem item = recipe(recipeWithSteps(8));
  // The step pictures are held back until the screen has been checked.
  standin().misbehaviour().add({standins::Fault::Hold, {}, "_step", -1});
  const auto stepPicturesAsked = [&] {
    std::size_t n = 0;
    for (const auto& r : standin().requests().all()) n += r.path.find("_step") != std::string::npos;
    return n;
  };
  Detail& detail = openDetail(item);
  ASSERT_TRUE(spinUntil([&] { return seen(stepPicturesAsked()) > 0; }));
  ASSERT_EQ(stepViewsOf(detail).size(), 8u);
  EXPECT_NE(findLabel(detail.view(), item.stepList[7].makingDetail), nullptr);
  for (const auto& step : stepViewsOf(detail)) EXPECT_EQ(kit::imageName(step->imageView().image()), "step_small.png");
  standin().misbehaviour().clear();
  ASSERT_TRUE(spinUntil([&] { return picturesShown(detail); }));
}

// The favourite button writes and removes the row and the archive together and tells the other
// screens each time.
TEST_F(CookbookDetailViewControllerTest, FavouriteButtonTogglesTheStoreAndTheArchive) {
  const CookItem item = recipe(recipeWithSteps(3));
  PostCounter changes(Detail::kMyCollectChange);
  Detail& detail = openDetail(item);
  EXPECT_EQ(pictureName(detail.favoriteButton()), "favorite.png");

  ASSERT_TRUE(kit::simulate::tap(detail.favoriteButton()));
  EXPECT_TRUE(CookDataBase::has_collect(item.cbId));
  EXPECT_TRUE(CookItemArchive::restoreCookItemFromFavoriteWithCookID(item.cbId).has_value());
  EXPECT_EQ(pictureName(detail.favoriteButton()), "favorite_done.png");
  EXPECT_EQ(changes.count, 1);

  ASSERT_TRUE(kit::simulate::tap(detail.favoriteButton()));
  EXPECT_FALSE(CookDataBase::has_collect(item.cbId));
  EXPECT_FALSE(CookItemArchive::restoreCookItemFromFavoriteWithCookID(item.cbId).has_value());
  EXPECT_EQ(pictureName(detail.favoriteButton()), "favorite.png");
  EXPECT_EQ(changes.count, 2);

  // A favourite the favourites screen adds shows on the button when it says so.
  CookDataBase::insert_collect(item);
  kit::NotificationCenter::defaultCenter().post(Detail::kMyCollectChange);
  EXPECT_EQ(pictureName(detail.favoriteButton()), "favorite_done.png");
}

// The idle dock buttons' labels read on the dock's dark ground as drawn (at least 4.5 : 1), also once
// the favourite button has been tapped on and off again.
TEST_F(CookbookDetailViewControllerTest, TheIdleDockLabelsReadOnTheDock) {
  Detail& detail = openDetail(recipe(recipeWithSteps(3)));
  ASSERT_TRUE(kit::simulate::tap(detail.favoriteButton()));
  ASSERT_TRUE(kit::simulate::tap(detail.favoriteButton()));
  ASSERT_EQ(pictureName(detail.favoriteButton()), "favorite.png");
  kit::simulate::layoutAll();
  const kit::Image shot = window().renderImage();
  const double scale = shot.width() / window().bounds().width();
  const kit::View* buttons[] = {&detail.favoriteButton(), &detail.alarmButton(), &detail.addButton(),
                                shareButtonOf(detail)};
  for (const kit::View* button : buttons) {
    ASSERT_NE(button, nullptr);
    const kit::Rect frame = button->convertRectTo(button->bounds(), nullptr);
    const kit::Rect label{frame.x(), frame.y() + frame.height() * 0.6, frame.width(), frame.height() * 0.4};
    EXPECT_GE(testsupport::contrastWithin(shot, scale, label), 4.5) << "button at x " << frame.x();
  }
}

// The add button puts the recipe on the shopping list and takes it off, posting the recipe each time.
TEST_F(CookbookDetailViewControllerTest, AddButtonTogglesTheShoppingList) {
  const CookItem item = recipe(recipeWithSteps(3));
  PostCounter changes(Detail::kListChangeFromDetail);
  Detail& detail = openDetail(item);
  ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
  EXPECT_TRUE(CookbookDBTools::checkIfInListDB(item));
  EXPECT_TRUE(CookItemArchive::restoreCookItemFromListWithCookID(item.cbId).has_value());
  EXPECT_EQ(pictureName(detail.addButton()), "add_to_list_done.png");
  ASSERT_EQ(changes.count, 1);
  ASSERT_NE(std::any_cast<CookItem>(&changes.lastObject), nullptr);
  EXPECT_EQ(std::any_cast<CookItem>(changes.lastObject).cbId, item.cbId);

  ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
  EXPECT_FALSE(CookbookDBTools::checkIfInListDB(item));
  EXPECT_FALSE(CookItemArchive::restoreCookItemFromListWithCookID(item.cbId).has_value());
  EXPECT_EQ(pictureName(detail.addButton()), "add_to_list.png");
  EXPECT_EQ(changes.count, 2);
}

// Gives a file to another user (readable by all, written by none but its owner) for its lifetime.
class OwnedByAnother {
 public:
  explicit OwnedByAnother(std::filesystem::path path) : path_(std::move(path)) {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) ADD_FAILURE() << "no file at " << path_;
    uid_ = info.st_uid;
    gid_ = info.st_gid;
    mode_ = info.st_mode & 07777;
    if (::chown(path_.c_str(), kNobody, kNobody) != 0 || ::chmod(path_.c_str(), 0644) != 0)
      ADD_FAILURE() << "could not give " << path_ << " away";
  }
  ~OwnedByAnother() {
    (void)::chown(path_.c_str(), uid_, gid_);
    (void)::chmod(path_.c_str(), mode_);
  }
  OwnedByAnother(const OwnedByAnother&) = delete;
  OwnedByAnother& operator=(const OwnedByAnother&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  std::filesystem::path path_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  mode_t mode_ = 0600;
};

// A change the store cannot take (its record folder is a file; its database read-only, for adding
// or for removing) leaves the button, the rows and the records as they were, tells the other
// screens nothing, and says in one alert that it was not saved.
TEST_F(CookbookDetailViewControllerTest, AChangeTheStoreCannotTakeIsToldAndChangesNothing) {
  enum class Fault { FolderIsAFile, ReadOnlyDatabase };
  struct Case {
    Fault fault;
    bool stored;  // the recipe is a favourite and on the list before the taps
  };
  for (const Case c :
       {Case{Fault::FolderIsAFile, false}, Case{Fault::ReadOnlyDatabase, false}, Case{Fault::ReadOnlyDatabase, true}}) {
    SCOPED_TRACE(std::string(c.fault == Fault::FolderIsAFile ? "folder is a file" : "read-only database") +
                 (c.stored ? ", removing" : ", adding"));
    const CookItem item = recipe(recipeWithSteps(3));
    const auto documents = kit::Paths::documents();
    std::filesystem::remove_all(documents);
    CookDataBase::create_cook_db();
    CookbookDBTools::create_list_db();
    if (c.stored) {
      ASSERT_TRUE(favourites::add(item));
      ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item));
    }
    if (c.fault == Fault::FolderIsAFile) {
      for (const char* folder : {CookItemArchive::kFavoriteFolder, CookItemArchive::kListFolder}) {
        std::filesystem::remove_all(documents / folder);
        std::ofstream(documents / folder) << "not a folder";
      }
    }
    // Another user's file that this one may read but not write: a read-only file of the user's own
    // would be the user's to open again for writing.
    std::optional<OwnedByAnother> favouritesOwner, listOwner;
    if (c.fault == Fault::ReadOnlyDatabase) {
      favouritesOwner.emplace(CookDataBase::dataFilePath());
      listOwner.emplace(documents / "cookbook.db");
    }
    testsupport::PermissionsApply asAUser;
    PostCounter favouriteChanges(Detail::kMyCollectChange);
    PostCounter listChanges(Detail::kListChangeFromDetail);
    Detail& detail = openDetail(item);
    const std::string favouriteShown = c.stored ? "favorite_done.png" : "favorite.png";
    const std::string listShown = c.stored ? "add_to_list_done.png" : "add_to_list.png";
    ASSERT_EQ(pictureName(detail.favoriteButton()), favouriteShown);
    kit::AlertView::clearShownLog();

    // Each alert is answered with its "确定", as the user does before the next tap.
    const auto alertAnswered = [] { return kit::AlertView::visibleAlerts().empty(); };
    kit::AlertView::queueAnswer(0);
    ASSERT_TRUE(kit::simulate::tap(detail.favoriteButton()));
    ASSERT_TRUE(spinUntil(alertAnswered));
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    EXPECT_EQ(kit::AlertView::shownLog().back().message,
              c.stored ? Detail::kUnfavouriteFailed : Detail::kFavouriteFailed);
    kit::AlertView::queueAnswer(0);
    ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
    ASSERT_TRUE(spinUntil(alertAnswered));
    ASSERT_EQ(kit::AlertView::shownLog().size(), 2u);
    EXPECT_EQ(kit::AlertView::shownLog().back().message, c.stored ? Detail::kUnlistFailed : Detail::kListFailed);

    EXPECT_EQ(CookDataBase::has_collect(item.cbId), c.stored);
    EXPECT_EQ(CookbookDBTools::checkIfInListDB(item), c.stored);
    for (const char* folder : {CookItemArchive::kFavoriteFolder, CookItemArchive::kListFolder}) {
      EXPECT_EQ(kit::files::exists(kit::Paths::documents() / folder / item.cbId), c.stored) << folder;
    }
    EXPECT_EQ(pictureName(detail.favoriteButton()), favouriteShown);
    EXPECT_EQ(pictureName(detail.addButton()), listShown);
    EXPECT_EQ(favouriteChanges.count, 0);
    EXPECT_EQ(listChanges.count, 0);
    closeStack();
  }
}

// A store that cannot tell whether the recipe is in it (its file unreadable; its start-up pass
// under way, as while its table is made again and the rows say nothing yet) offers neither press on
// its button: the button is dimmed and a tap changes nothing and tells nothing. It acts again, and
// shows what the store holds, once the store reads (at the next opening) or its pass is done (on
// the screen as it stands).
TEST_F(CookbookDetailViewControllerTest, AButtonWhoseStoreCannotTellOffersNoPress) {
  const char* folders[] = {CookItemArchive::kFavoriteFolder, CookItemArchive::kListFolder};
  const struct {
    const char* name;
    std::function<std::shared_ptr<void>()> cannotTell;  // held while the stores cannot tell
    bool sameScreenAfter;
  } causes[] = {
      {"its file unreadable",
       [] {
         struct Unreadable {
           testsupport::ModeFor favouritesMode{CookDataBase::dataFilePath(), std::filesystem::perms::none};
           testsupport::ModeFor listMode{kit::Paths::documents() / "cookbook.db", std::filesystem::perms::none};
           testsupport::PermissionsApply asAUser;
         };
         return std::make_shared<Unreadable>();
       },
       false},
      {"its start-up pass under way",
       [&folders] {
         for (const char* folder : folders) laterStartUpPasses::begin({folder, true, [] {}});
         return std::shared_ptr<void>(nullptr, [&folders](void*) {
           for (const char* folder : folders) laterStartUpPasses::finish(folder);
         });
       },
       true},
  };
  const CookItem item = recipe(recipeWithSteps(3));
  CookDataBase::create_cook_db();
  CookbookDBTools::create_list_db();
  ASSERT_TRUE(favourites::add(item));
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item));
  for (const auto& cause : causes) {
    SCOPED_TRACE(cause.name);
    Detail* shown = nullptr;
    {
      const auto held = cause.cannotTell();
      Detail& detail = openDetail(item);
      kit::AlertView::clearShownLog();
      for (kit::Button* button : {&detail.favoriteButton(), &detail.addButton()}) {
        EXPECT_FALSE(button->isEnabled());
        (void)kit::simulate::tap(*button);
      }
      EXPECT_EQ(kit::AlertView::shownLog().size(), 0u) << "a tap acts at once: any alert is shown by now";
      if (cause.sameScreenAfter) {
        shown = &detail;
      } else {
        closeStack();
      }
    }
    Detail& detail = shown ? *shown : openDetail(item);
    EXPECT_TRUE(detail.favoriteButton().isEnabled());
    EXPECT_TRUE(detail.addButton().isEnabled());
    EXPECT_EQ(pictureName(detail.favoriteButton()), "favorite_done.png");
    EXPECT_EQ(pictureName(detail.addButton()), "add_to_list_done.png");
    EXPECT_TRUE(CookDataBase::has_collect(item.cbId));
    EXPECT_TRUE(CookbookDBTools::checkIfInListDB(item));
    closeStack();
  }
}

// The user's clear of the list, stopped on its worker once it has marked its first entry: it holds
// the list's lock there until the test lets it go (or, should the test never, the wait bound passed).
struct ClearStop {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool released = false;
  bool timedOut = false;
};
ClearStop* gClearStop = nullptr;

// Where the clear stops: once it has marked its first entry (every row still there), or once it has
// removed its first marked record (every row gone).
rowsAndRecords::RemovalStep gClearStopsAt = rowsAndRecords::RemovalStep::EntryMarked;

void stopAtFirstMark(rowsAndRecords::RemovalStep step) {
  if (step != gClearStopsAt) return;
  std::unique_lock held(gClearStop->mutex);
  if (gClearStop->reached) return;
  gClearStop->reached = true;
  gClearStop->changed.notify_all();
  gClearStop->timedOut = !gClearStop->changed.wait_for(held, kit::kWaitBound, [] { return gClearStop->released; });
}

// A shopping list of `entries` recipes, each a record file and a row as the store keeps them,
// written in one go (the store's add flushes each record to disk, which would take minutes here).
// Every file holds the first entry's record: a clear moves and removes records unread.
void fillList(int entries) {
  CookbookDBTools::create_list_db();
  const auto folder = kit::Paths::documents() / CookItemArchive::kListFolder;
  std::filesystem::create_directories(folder);
  SQLite::Database db(CookbookDBTools::dbPath().string(), SQLite::OPEN_READWRITE);
  SQLite::Transaction rows(db);
  SQLite::Statement insert(db, "INSERT INTO cook (cookid, cookname) VALUES (?, ?)");
  std::string record;
  for (int n = 0; n < entries; ++n) {
    CookItem entry;
    entry.cbId = "big" + std::to_string(n);
    entry.cbName = "第" + std::to_string(n) + "道菜";
    if (record.empty()) record = kit::archiveToBytes(CookItemArchive::encodeCookItem(entry), CookItemArchive::kRootKey);
    std::ofstream(folder / entry.cbId, std::ios::binary) << record;
    insert.bind(1, entry.cbId);
    insert.bind(2, entry.cbName);
    insert.exec();
    insert.reset();
  }
  rows.commit();
}

// 加入清单 pressed while the user's clear of a list of 20,000 holds the list's lock: the press is
// handled, the button dimmed with its word, and the window paints again, all while the clear still
// holds the lock. Once the clear lets go the add is made after it: the recipe alone is on the list,
// its button done and pressable again.
TEST_F(CookbookDetailViewControllerTest, APressDuringALongClearWaitsForItWithoutHoldingTheWindow) {
  constexpr int kEntries = 20000;
  fillList(kEntries);
  ASSERT_EQ(CookbookDBTools::listedCookbookIDs().value_or(std::vector<std::string>{}).size(), std::size_t{kEntries});
  const CookItem item = recipe(recipeWithSteps(3));
  PostCounter changes(Detail::kListChangeFromDetail);
  Detail& detail = openDetail(item);
  ASSERT_EQ(pictureName(detail.addButton()), "add_to_list.png");

  ClearStop stop;
  gClearStop = &stop;
  rowsAndRecords::observeRemovalSteps(stopAtFirstMark);
  std::atomic<bool> cleared{false};
  std::thread clear([&] { cleared = CookbookDBTools::deleteAllCookItemFromListDB(); });
  const auto clearHolds = [&] {
    std::lock_guard held(stop.mutex);
    return holds(stop.reached && !stop.released && !stop.timedOut)
           << "reached " << stop.reached << ", released " << stop.released << ", timed out " << stop.timedOut;
  };
  EXPECT_TRUE(spinUntil(clearHolds));

  const unsigned paintsBefore = kit::ui::screenPaintCount();
  EXPECT_TRUE(kit::simulate::tap(detail.addButton()));
  EXPECT_TRUE(clearHolds()) << "the press waited for the clear";
  EXPECT_FALSE(detail.addButton().isEnabled());
  EXPECT_NE(uitest::findLabel(detail.view(), Detail::kChangeWaitingText), nullptr);
  if (!kit::ui::platformIsOffscreen()) {
    EXPECT_TRUE(spinUntil([&] { return seen(kit::ui::screenPaintCount()) > paintsBefore; }));
    EXPECT_TRUE(clearHolds()) << "the window painted only once the clear let go";
  }
  EXPECT_EQ(changes.count, 0) << "told of an add not yet made";

  {
    std::lock_guard held(stop.mutex);
    stop.released = true;
  }
  stop.changed.notify_all();
  clear.join();
  rowsAndRecords::observeRemovalSteps(nullptr);
  gClearStop = nullptr;
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(spinUntil([&] { return detail.addButton().isEnabled(); }));
  EXPECT_EQ(uitest::findLabel(detail.view(), Detail::kChangeWaitingText), nullptr);
  EXPECT_EQ(pictureName(detail.addButton()), "add_to_list_done.png");
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(CookbookDBTools::listedCookbookIDs(), std::optional(std::vector<std::string>{item.cbId}));
  EXPECT_TRUE(CookItemArchive::restoreCookItemFromListWithCookID(item.cbId).has_value());
}

// 已加入 on a card opened before the user's 清空 of a big list, pressed once the clear has taken
// every row and goes on removing the records: the press never puts the recipe back. The dock cannot
// tell while the clear is under way (dimmed, no press), then shows 加入清单, and the recipe is gone
// from the store and from the 购物单 screen alike.
TEST_F(CookbookDetailViewControllerTest, ADockOpenedBeforeAClearNeverPutsItsRecipeBack) {
  constexpr int kEntries = 20000;
  fillList(kEntries);
  const CookItem item = recipe(recipeWithSteps(3));
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item));
  Detail& detail = openDetail(item);
  ASSERT_EQ(pictureName(detail.addButton()), "add_to_list_done.png");

  auto list = std::make_shared<ListViewController>();
  nav().pushViewController(list, false);
  // The list reads thousands of records first, which a loaded machine may take long over.
  ASSERT_TRUE(spinUntil([&] { return seen(list->items().size()) == std::size_t{kEntries + 1}; }, 2 * kit::kWaitBound));
  ClearStop stop;
  gClearStop = &stop;
  gClearStopsAt = rowsAndRecords::RemovalStep::MarkedRecordRemoved;
  rowsAndRecords::observeRemovalSteps(stopAtFirstMark);
  kit::AlertView::queueAnswer(1);  // "确定"
  auto* clearItem = dynamic_cast<MyBarButtonItem*>(list->navigationItem().rightBarButtonItem());
  ASSERT_NE(clearItem, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*clearItem->button()));
  EXPECT_TRUE(spinUntil([&] {
    std::lock_guard held(stop.mutex);
    return holds(stop.reached || stop.timedOut) << "reached " << stop.reached;
  }));
  nav().popViewController(false);
  kit::processEvents();

  (void)kit::simulate::tap(detail.addButton());  // pressed as it shows, dimmed or not
  {
    std::lock_guard held(stop.mutex);
    stop.released = true;
  }
  stop.changed.notify_all();
  EXPECT_TRUE(spinUntil(
      [&] {
        return holds(!list->clearing() && detail.addButton().isEnabled())
               << "clearing " << list->clearing() << ", the dock's button enabled " << detail.addButton().isEnabled()
               << ", waiting word " << (uitest::findLabel(detail.view(), Detail::kChangeWaitingText) != nullptr);
      },
      2 * kit::kWaitBound));  // the rest of a clear of thousands, which a loaded machine may take long over
  rowsAndRecords::observeRemovalSteps(nullptr);
  gClearStop = nullptr;
  gClearStopsAt = rowsAndRecords::RemovalStep::EntryMarked;
  EXPECT_FALSE(stop.timedOut);
  EXPECT_EQ(uitest::findLabel(detail.view(), Detail::kChangeWaitingText), nullptr);
  EXPECT_EQ(pictureName(detail.addButton()), "add_to_list.png");
  EXPECT_EQ(CookbookDBTools::listedCookbookIDs(), std::optional(std::vector<std::string>{}));
  EXPECT_FALSE(CookItemArchive::restoreCookItemFromListWithCookID(item.cbId).has_value());
  EXPECT_TRUE(list->items().empty());
}

// Pictures downloaded for the screen are gone from tmp/ once read, and so is one that arrives as the
// screen closes, before the screen has heard of it.
TEST_F(CookbookDetailViewControllerTest, DownloadedPicturesDoNotStayInTmp) {
  const auto tmpFiles = [] { return kit::files::list(kit::Paths::tmp()).value_or(std::vector<std::string>{}); };
  PostCounter announced(Detail::kStepImageDownloaded);
  Detail& detail = openDetail(recipe(recipeWithSteps(5)));
  ASSERT_TRUE(spinUntil([&] {
    const bool shown = picturesShown(detail);
    return holds(shown && announced.count == 5) << "pictures shown " << shown << ", announced " << announced.count;
  }));
  EXPECT_TRUE(spinUntil([&] { return tmpFiles().empty(); })) << tmpFiles().size() << " files left";
  closeStack();

  openDetail(recipe(recipeWithSteps(4)));
  // Without running the event loop: the first picture is in place and the screen not yet told.
  const auto arrived = [&] {
    for (const std::string& name : tmpFiles())
      if (name.find(".part") == std::string::npos) return true;
    return false;
  };
  for (int i = 0; i < 3000 && !arrived(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(arrived());
  closeStack();
  EXPECT_TRUE(spinUntil([&] { return tmpFiles().empty(); })) << tmpFiles().size() << " files left";
}

// The screen announces its step pictures from its picture workers, and two workers may post at the
// same moment (one still decoding when the next download ends): each announcement counts once,
// however the posts interleave. An observer added before the counter holds each round's posts until
// every worker's has reached it, so that the counts of a round are made at the same moment.
TEST_F(CookbookDetailViewControllerTest, PicturesAnnouncedByWorkersAtOnceAreAllCounted) {
  constexpr int kWorkers = 4;
  constexpr int kRounds = 5000;
  kit::LifeGuard gate;
  std::atomic<int> arrived{0};
  kit::NotificationCenter::defaultCenter().addObserver(
      gate, Detail::kStepImageDownloaded, [&](const kit::Notification&) {
        const int roundEnd = (arrived.fetch_add(1) / kWorkers + 1) * kWorkers;
        while (arrived.load() < roundEnd) std::this_thread::yield();
      });
  PostCounter announced(Detail::kStepImageDownloaded);
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([] {
        for (int i = 0; i < kRounds; ++i) kit::NotificationCenter::defaultCenter().post(Detail::kStepImageDownloaded);
      });
  }
  EXPECT_TRUE(spinUntil([&] { return seen(announced.count) == kWorkers * kRounds; }));
}

// A step picture larger than a picture can be (announced with its length, sent in chunks, or a gzip
// bomb) is cut off at the setting's bound and fails as any failed picture: tmp/ never holds more
// than the bound, the partial file goes at once, and the step keeps its placeholder.
TEST_F(CookbookDetailViewControllerTest, AStepPictureLargerThanAPictureCanBeIsCutOffAndFails) {
  constexpr std::uint64_t kBound = 256 * 1024;
  kit::Settings::setOverride("recipe.max_picture_bytes", std::to_string(kBound));
  const auto bytesInTmp = [] {
    std::uint64_t bytes = 0;
    for (const std::string& name : kit::files::list(kit::Paths::tmp()).value_or(std::vector<std::string>{}))
      bytes += kit::files::size(kit::Paths::tmp() / name).value_or(0);
    return bytes;
  };
  const CookItem item = recipe(recipeWithSteps(3));
  for (auto fault : {standins::Fault::Huge, standins::Fault::HugeChunked, standins::Fault::GzipBomb}) {
    SCOPED_TRACE(static_cast<int>(fault));
    testsupport::LogCapture log;
    const auto failedSteps = [&] { return log.count("requestFailed:"); };
    standin().misbehaviour().add({.fault = fault, .match = "_step", .times = -1, .partBytes = 64 << 20});
    Detail& detail = openDetail(item);
    std::uint64_t most = 0;
    ASSERT_TRUE(spinUntil([&] {
      most = std::max(most, bytesInTmp());
      return failedSteps() == 3;
    })) << log.text();
    EXPECT_LE(most, kBound);
    EXPECT_TRUE(spinUntil([&] { return bytesInTmp() == 0 && kit::files::list(kit::Paths::tmp())->empty(); }));
    for (const auto& step : stepViewsOf(detail)) EXPECT_EQ(kit::imageName(step->imageView().image()), "step_small.png");
    standin().misbehaviour().clear();
    closeStack();
  }
}

// A deletion on the shopping-list screen that includes this recipe (alone, or in a clearing of the
// whole list) resets the add button; one of another recipe does not.
TEST_F(CookbookDetailViewControllerTest, ShoppingListDeletionsResetTheAddButton) {
  const CookItem item = recipe(recipeWithSteps(3));
  CookItem other = item;
  other.cbId = "another";
  Detail& detail = openDetail(item);
  auto& center = kit::NotificationCenter::defaultCenter();
  struct Case {
    std::any object;
    std::map<std::string, std::any> info;
    bool resets;
  };
  const Case cases[] = {
      {other, {}, false},
      {item, {}, true},
      {std::make_shared<CookItem>(item), {}, true},
      {{}, {{"items", std::vector<CookItem>{other, item}}}, true},
      {{}, {{"items", std::vector<CookItem>{other}}}, false},
  };
  for (const Case& c : cases) {
    // A press means what the button shows: 已加入 takes the recipe out first.
    if (pictureName(detail.addButton()) == "add_to_list_done.png") {
      ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
    }
    ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
    ASSERT_EQ(pictureName(detail.addButton()), "add_to_list_done.png");
    center.post(Detail::kListChangeFromList, c.object, c.info);
    EXPECT_EQ(pictureName(detail.addButton()), c.resets ? "add_to_list.png" : "add_to_list_done.png");
  }
}

// Two screens of one recipe on a stack: the favourite tapped on the top one shows on the one under
// it when the user comes back, so that its button says what its next tap does (the tap follows the
// store: it removes the favourite).
TEST_F(CookbookDetailViewControllerTest, AnotherScreenOfTheRecipeFollowsItsFavouriteButton) {
  const CookItem item = recipe(recipeWithSteps(3));
  Detail& under = openDetail(item);
  auto top = kit::ScreenFactory::make(Detail::kNibName);
  auto& over = dynamic_cast<Detail&>(*top);
  over.setupViewWithCookItem(item);
  nav().pushViewController(top, false);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(over.favoriteButton()));
  ASSERT_TRUE(CookDataBase::has_collect(item.cbId));
  nav().popViewController(false);
  kit::simulate::layoutAll();
  EXPECT_EQ(pictureName(under.favoriteButton()), "favorite_done.png");
  ASSERT_TRUE(kit::simulate::tap(under.favoriteButton()));
  EXPECT_FALSE(CookDataBase::has_collect(item.cbId));
  EXPECT_EQ(pictureName(under.favoriteButton()), "favorite.png");
}

// What lies over the app on the window goes, the topmost two at most (a share screen and its
// cover), also when a share screen says it has sent; the app's own screen never goes.
TEST_F(CookbookDetailViewControllerTest, TapCoverTakesWhatLiesOverTheAppButNeverTheApp) {
  Detail& detail = openDetail(recipe(recipeWithSteps(3)));
  const auto laidOver = [&](int count) {
    std::vector<std::shared_ptr<kit::View>> views;
    for (int i = 0; i < count; ++i) {
      views.push_back(std::make_shared<kit::View>(window().bounds()));
      window().addSubview(views.back());
    }
    return views;
  };
  const struct {
    int over;
    bool bySend;
    int left;  // views laid over the app that stay
  } cases[] = {{2, false, 0}, {2, true, 0}, {3, true, 1}, {1, false, 0}, {0, false, 0}};
  for (const auto& c : cases) {
    const auto views = laidOver(c.over);
    if (c.bySend)
      detail.sendViewDidSend(true);
    else
      detail.tapCover();
    int left = 0;
    for (const auto& v : views) left += v->superview() != nullptr;
    EXPECT_EQ(left, c.left) << c.over << " " << c.bySend;
    EXPECT_EQ(nav().view().superview(), &window()) << c.over << " " << c.bySend;
    EXPECT_NE(detail.view().window(), nullptr);
    for (const auto& v : views) v->removeFromSuperview();
  }
}

}  // namespace
}  // namespace screentest
