// Start-up: defaults, databases, the guide or the tabs, push registration, the launch pause,
// activation and backgrounding, incoming URLs.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "AppFixture.h"
#include "app/AppInfo.h"
#include "app/LaunchDefaults.h"
#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/NotificationCenter.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/Timer.h"
#include <cmath>
#include "kit/UserDefaults.h"
#include "net/VanuUtils.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Simulate.h"
#include "share/ShareInfoDao.h"
#include "share/UserDatabase.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/DiskCache.h"
#include "store/Favourites.h"
#include "store/KeywordDataBase.h"
#include "store/ShopRecordDao.h"
#include "support/ChildProcess.h"
#include "support/FilePermissions.h"
#include "support/InstalledTestClock.h"
#include "support/LogCapture.h"
#include "support/SampleRecipe.h"
#include "support/Spin.h"
#include "support/StoreWithoutTable.h"
#include "ui/GuideViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

using kit::UserDefaults;

bool hasTable(const std::filesystem::path& file, const std::string& table) {
  SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
  SQLite::Statement q(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
  q.bind(1, table);
  return q.executeStep() && q.getColumn(0).getInt() == 1;
}

class LaunchTest : public AppTest {};

TEST_F(LaunchTest, FirstLaunchWritesDefaultsOpensDatabasesAndShowsTheGuide) {
  testsupport::LogCapture log;
  kit::Settings::setOverride("push.device_token", "1F2E3D4C5B6A7988");  // a device with a push service
  launch();
  const UserDefaults& defaults = UserDefaults::standard();
  for (const auto& d : app::launchDefaults()) EXPECT_EQ(defaults.value(d.key), d.value) << d.key;
  EXPECT_EQ(defaults.stringForKey("vanu_psw"), "");

  const auto documents = kit::Paths::documents();
  ASSERT_TRUE(std::filesystem::exists(share::friendDatabasePath()));
  EXPECT_TRUE(hasTable(share::friendDatabasePath(), "friend_tbl"));
  EXPECT_TRUE(hasTable(documents / "sqlite" / "shared.sqlite", "share_info"));
  // The user's data is the user's alone.
  for (const auto& file : {documents / "sqlite" / "shared.sqlite", share::friendDatabasePath(),
                           CookDataBase::dataFilePath(), defaults.file()}) {
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << file;
  }
  EXPECT_EQ(std::filesystem::status(documents / "sqlite").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(ShareInfoDao::userDb()) << "the user database is open for the share-account stores";
  EXPECT_TRUE(std::filesystem::exists(CookDataBase::dataFilePath()));
  EXPECT_TRUE(std::filesystem::exists(KeywordDataBase::dataFilePath()));

  auto* guide = rootAs<GuideViewController>(*delegate);
  ASSERT_NE(guide, nullptr);
  ASSERT_EQ(guide->imageArray().size(), 2u);
  EXPECT_EQ(kit::imageName(guide->imageArray()[0]), "guide1.jpg");
  EXPECT_EQ(kit::imageName(guide->imageArray()[1]), "guide2.jpg");
  EXPECT_TRUE(application().isStatusBarHidden());
  EXPECT_TRUE(delegate->window()->isKeyWindow());
  EXPECT_EQ(application().state(), kit::ApplicationState::Active);

  // Push registration with every type; the device token goes up with our version.
  using namespace kit::RemoteNotificationType;
  EXPECT_EQ(application().registeredNotificationTypes(), Badge | Sound | Alert);
  const auto uploads = standin().requests().withPathEnding("ApplePush/version_save.php");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].service, "recipe-wwan");
  EXPECT_EQ(uploads[0].param("cid"), "cook_iphone");
  EXPECT_EQ(uploads[0].param("token"), "1F2E3D4C5B6A7988");
  // The log tells tokens apart without holding one whole.
  EXPECT_TRUE(log.contains("deviceToken is: 1F2E...7988"));
  EXPECT_FALSE(log.contains("1F2E3D4C5B6A7988"));
  EXPECT_EQ(uploads[0].param("version"), app::bundleVersion());
}

TEST_F(LaunchTest, SecondLaunchKeepsEveryChangedDefaultAndGoesStraightToTheTabs) {
  launch();
  UserDefaults& defaults = UserDefaults::standard();
  const std::vector<app::DefaultSetting> changed = {
      {"vanu_uid", "1024"},          {"vanu_psw", ""},
      {"vanu_name", "小厨"},         {"vanu_type", "vanu"},
      {"version_not_remind", "2.1"}, {"apns-version", app::bundleVersion()},
      {"download-image-wwan", true}, {"apns-open", false},
      {"showGuideView", false},
  };
  for (const auto& c : changed) defaults.set(c.key, c.value);
  // A password digest an older version kept in the defaults.
  defaults.set("vanu_password", kit::Value(std::string("5f4dcc3b5aa765d61d8327deb882cf99")));
  ASSERT_TRUE(defaults.synchronize());
  standin().requests().clear();

  relaunch();
  for (const auto& c : changed) EXPECT_EQ(UserDefaults::standard().value(c.key), c.value) << c.key;
  // The digest logs in like the password: the launch moved it to the keychain.
  EXPECT_EQ(UserDefaults::standard().stringForKey("vanu_password"), "");
  EXPECT_EQ(VanuUtils::passwordDigest(), "5f4dcc3b5aa765d61d8327deb882cf99");
  auto* tabs = rootAs<PTTabBarController>(*delegate);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(tabs->viewControllers().size(), 4u);
  EXPECT_FALSE(application().isStatusBarHidden());
  // "apns-open" off: no registration, so no token upload.
  EXPECT_TRUE(standin().requests().withPathEnding("version_save.php").empty());
}

TEST_F(LaunchTest, ASeedFriendDatabaseAlreadyInDocumentsIsKept) {
  const auto target = share::friendDatabasePath();
  {
    SQLite::Database mine(target.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    mine.exec("CREATE TABLE friend_tbl (x); CREATE TABLE mine (x)");
  }
  launch();
  EXPECT_TRUE(hasTable(target, "mine"));
}

// A copy that is not a sound database (an empty file, text, a copy cut short) is replaced from the
// package, and the log says so.
TEST_F(LaunchTest, ADamagedFriendDatabaseIsReplacedFromTheSeed) {
  const auto seed = kit::files::readAll(kit::Paths::resource("weibo_friends.sqlite3"));
  ASSERT_TRUE(seed);
  ASSERT_GT(seed->size(), 2048u);
  for (const std::string& damaged : {std::string(), std::string("mine"), seed->substr(0, seed->size() / 2)}) {
    SCOPED_TRACE(damaged.size());
    ASSERT_TRUE(kit::files::writeAtomically(share::friendDatabasePath(), damaged));
    testsupport::LogCapture log;
    share::seedFriendDatabase();
    EXPECT_TRUE(log.contains("weibo_friends.sqlite3 is damaged"));
    EXPECT_EQ(kit::files::readAll(share::friendDatabasePath()).value_or(""), *seed);
  }
}

// What no screen of the launch needs waits for the first frame (offscreen: the loop's next turn),
// so the launch itself neither checks the friend database nor opens the statistics' files; both
// happen once the loop turns.
TEST_F(LaunchTest, TheFriendDatabaseAndTheStatisticsWaitForTheFirstFrame) {
  launch(/*waitForStartupWork=*/false);
  EXPECT_FALSE(std::filesystem::exists(share::friendDatabasePath())) << "checked during the launch";
  EXPECT_FALSE(UserDefaults::standard().hasValue("app-used-times")) << "statistics registered during the launch";
  ASSERT_TRUE(testsupport::spinUntil([] { return std::filesystem::exists(share::friendDatabasePath()); }));
  EXPECT_EQ(UserDefaults::standard().integerForKey("app-used-times"), 1);
  settle(*delegate);
}

// A store the user may not read, and which no screen tells of, is left as it is, and the launch
// says that it cannot be read, naming the file and how to mend it.
TEST_F(LaunchTest, AnUnreadableStoreIsLeftAloneAndTold) {
  ShopRecordDao::openAtStartUp();
  const auto history = kit::Paths::documents() / "foodSearchRecord.sqlite";
  testsupport::ModeFor unreadable(history, std::filesystem::perms::none);
  testsupport::PermissionsApply asAUser;
  kit::AlertView::clearShownLog();
  launch();
  std::vector<std::string> told;
  for (const auto& shown : kit::AlertView::shownLog()) told.push_back(shown.message);
  // Named by its file, with the fix the user can make.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("搜索历史无法读取") && told[0].find(history.string()) != std::string::npos &&
              told[0].find("chmod 600") != std::string::npos)
      << told[0];
  EXPECT_FALSE(kit::files::exists(history.string() + ".damaged"));
}

// Damaged favourites, shopping-list, keyword and search-history files are set aside and made afresh
// at launch, and the user is told once, in one alert; the next launch has nothing to tell.
TEST_F(LaunchTest, DamagedStoresAreMadeAfreshAndTheUserIsToldOnce) {
  const auto documents = kit::Paths::documents();
  for (const auto& file : {CookDataBase::dataFilePath(), documents / "cookbook.db", KeywordDataBase::dataFilePath(),
                           documents / "foodSearchRecord.sqlite"})
    ASSERT_TRUE(kit::files::writeAtomically(file, std::string(4096, 'x')));
  kit::AlertView::clearShownLog();
  launch();
  std::vector<std::string> told;
  for (const auto& shown : kit::AlertView::shownLog()) told.push_back(shown.message);
  EXPECT_EQ(told,
            std::vector<std::string>{
                "收藏、购物清单、搜索记录、搜索历史无法读取，已重新建立。损坏的原文件已另存为 cook_collect.db.damaged、"
                "cookbook.db.damaged、cook_keyword.db.damaged、foodSearchRecord.sqlite.damaged（与原文件在同一文件夹）"
                "；放回完好的备份后重新启动即可恢复。"});
  EXPECT_TRUE(kit::files::exists(CookDataBase::dataFilePath().string() + ".damaged"));
  EXPECT_TRUE(CookDataBase::query_collect_all().has_value()) << "the favourites work again";
  EXPECT_TRUE(CookbookDBTools::listedCookbookIDs().has_value()) << "the shopping list works again";
  EXPECT_EQ(KeywordDataBase::all_yuyin_keyword().value_or(std::vector<std::string>{}).size(),
            KeywordDataBase::seedKeywords().size());

  kit::AlertView::clearShownLog();
  relaunch();
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
}

// Favourites and shopping-list entries whose store has no table at a launch (its file removed,
// emptied, or holding other tables only) come back from their records, and stay at the launch
// after; nothing was lost, so nothing is told.
TEST_F(LaunchTest, EntriesOfAStoreWithoutItsTableComeBackFromTheirRecords) {
  const auto favouriteIds = [] {
    std::set<std::string> ids;
    for (const FavouriteRow& row : CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{}))
      ids.insert(row.cbId);
    return ids;
  };
  const auto listIds = [] {
    const auto ids = CookbookDBTools::restoreAllCookbookID();
    return std::set<std::string>(ids.begin(), ids.end());
  };
  const std::set<std::string> added{"1", "2", "3"};
  launch();
  for (const std::string& id : added) {
    ASSERT_TRUE(favourites::add(testsupport::sampleRecipe(id)));
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(testsupport::sampleRecipe(id)));
  }
  for (const auto how : testsupport::kEveryNoTable) {
    SCOPED_TRACE(testsupport::describe(how));
    endDelegate();
    testsupport::dropTable(CookDataBase::dataFilePath(), how);
    testsupport::dropTable(kit::Paths::documents() / "cookbook.db", how);
    kit::AlertView::clearShownLog();
    relaunch();
    EXPECT_EQ(favouriteIds(), added);
    EXPECT_EQ(listIds(), added);
    EXPECT_TRUE(kit::AlertView::shownLog().empty());
    relaunch();
    EXPECT_EQ(favouriteIds(), added);
    EXPECT_EQ(listIds(), added);
  }
}

// A run may write too little to the disk cache to prune it: once the first frame is up (not during
// the launch), what earlier runs left is brought within the bound, the entries past the age bound
// first, then the oldest.
TEST_F(LaunchTest, TheDiskCacheIsBroughtWithinItsBoundAfterTheFirstFrame) {
  kit::Settings::setOverride("cache.max_bytes", "20000");
  DiskCache earlierRun(kit::Paths::caches() / "DiskCache");
  const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  for (int i = 0; i < 30; ++i) {
    const std::string key = "entry" + std::to_string(i);
    ASSERT_TRUE(earlierRun.setData(key, std::string(1000, 'z'), DiskCache::kRecipeListLifetime));
    std::filesystem::last_write_time(earlierRun.folder() / key, written + std::chrono::seconds(i));
  }
  std::filesystem::last_write_time(earlierRun.folder() / "entry29", written - std::chrono::hours(24 * 40));
  ASSERT_GT(earlierRun.sizeInBytes(), 20000u);
  // The launch's own entries, if any, may come before or after the prune: only the earlier run's
  // are counted.
  const auto earlierBytes = [&] {
    std::uint64_t bytes = 0;
    for (int i = 0; i < 30; ++i)
      bytes += kit::files::size(earlierRun.folder() / ("entry" + std::to_string(i))).value_or(0);
    return bytes;
  };
  launch(/*waitForStartupWork=*/false);
  EXPECT_GT(earlierBytes(), 20000u) << "pruned during the launch";
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(earlierBytes()) <= 20000; })) << earlierBytes();
  EXPECT_FALSE(earlierRun.hasCacheForKey("entry29")) << "40 days old";
  EXPECT_FALSE(earlierRun.hasCacheForKey("entry0")) << "the oldest";
  EXPECT_TRUE(earlierRun.hasCacheForKey("entry28")) << "the newest";
  settle(*delegate);
}

// A download an earlier run left in tmp/ is removed once the launch is under way: a partial one
// whose process is gone, and a whole one (named by a number) written before this run began. This
// run's stay, and nothing else in tmp/ is touched.
TEST_F(LaunchTest, DownloadsAnEarlierRunLeftUnfinishedAreRemoved) {
  testsupport::ChildProcess ended({"/bin/true"});
  ASSERT_EQ(ended.waitForExit(), 0);
  const std::string gone = "2071.part-" + std::to_string(ended.pid()) + "-93";
  const std::string running = "2072.part-" + std::to_string(::getpid()) + "-94";
  const std::string notADownload = "share_job.tmp-" + std::to_string(ended.pid()) + "-0";
  const std::string thisRunsWhole = "2073", earlierRunsWhole = "2074", earlierRunsShared = "share-2075";
  for (const std::string& name : {gone, running, notADownload, thisRunsWhole, earlierRunsWhole, earlierRunsShared})
    ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::tmp() / name, std::string(4096, 'p')));
  const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const std::string& name : {earlierRunsWhole, earlierRunsShared})
    std::filesystem::last_write_time(kit::Paths::tmp() / name, anHourAgo);
  launch();
  const auto left = kit::files::list(kit::Paths::tmp()).value_or(std::vector<std::string>{});
  const std::set<std::string> names(left.begin(), left.end());
  for (const std::string& kept : {running, notADownload, thisRunsWhole, earlierRunsShared})
    EXPECT_TRUE(names.contains(kept)) << kept;
  for (const std::string& removed : {gone, earlierRunsWhole}) EXPECT_FALSE(names.contains(removed)) << removed;
  settle(*delegate);
}

// The pause runs on the kit's clock: the test moves it from a timer, which only fires because the
// loop keeps turning during the pause.
TEST_F(LaunchTest, TheLaunchPictureStaysUpWithoutFreezingTheEventLoop) {
  testsupport::InstalledTestClock clock;
  kit::Settings::setOverride("app.launch_hold_ms", "1500");
  int turns = 0;
  bool mainWindowShownDuringThePause = false;
  std::size_t mostWindowsDuringThePause = 0;
  kit::Timer ticker;
  ticker.start(std::chrono::milliseconds(5), true, [&] {
    ++turns;
    // Only the launch picture is on screen during the pause.
    mainWindowShownDuringThePause |= delegate && delegate->window() && !delegate->window()->isHidden();
    mostWindowsDuringThePause = std::max(mostWindowsDuringThePause, kit::Window::windows().size());
    if (turns == 3) clock.advance(std::chrono::milliseconds(1499));
    if (turns == 6) clock.advance(std::chrono::milliseconds(1));
  });
  launch(false);
  ticker.stop();
  EXPECT_GE(turns, 6) << "the pause ended before its full time had passed on the clock";
  settle(*delegate);
  EXPECT_FALSE(mainWindowShownDuringThePause);
  EXPECT_EQ(mostWindowsDuringThePause, 1u);
  ASSERT_EQ(kit::Window::windows().size(), 1u);
  EXPECT_EQ(kit::Window::windows()[0], delegate->window());
}

TEST_F(LaunchTest, EnteringTheForegroundPostsUpdateWhenEnterForeground) {
  launch();
  int posted = 0;
  kit::LifeGuard observer;
  kit::NotificationCenter::defaultCenter().addObserver(observer, "UpdateWhenEnterForeground",
                                                       [&](const kit::Notification&) { ++posted; });
  const double before = kit::secondsSince1970();
  application().enterBackground();
  EXPECT_GE(delegate->mainViewLastTime(), std::floor(before));
  EXPECT_EQ(posted, 0);
  application().enterForeground();
  EXPECT_EQ(posted, 1);
  // Each activation checks the partner tokens again.
  EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(delegate->tokenChecksFinished()) == 2; }));
}

TEST_F(LaunchTest, IncomingUrls) {
  launch();
  EXPECT_TRUE(application().handleIncomingUrl("tencent100424468://qzapp/mqzone/0?#", "com.tencent.mqq"));
  EXPECT_FALSE(application().handleIncomingUrl("tencent100424468://qzapp/mqzone/0?#x", "com.tencent.mqq"));
  EXPECT_FALSE(application().handleIncomingUrl("wx3e9d07b1c54a28f6://oauth?code=1", "com.tencent.xin"));
}

TEST_F(LaunchTest, TheTabletGetsItsGuidePicturesAndLandscape) {
  application().setOptions({kit::Idiom::Tablet});
  launch();
  auto* guide = rootAs<GuideViewController>(*delegate);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(kit::imageName(guide->imageArray()[0]), "guide1_ipad.jpg");
  EXPECT_EQ(application().supportedOrientations(*delegate->window()), kit::OrientationMask::Landscape);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// From a fresh start through the guide to the home screen, which shows the stand-in's recipes.
TEST_F(LaunchTest, FromTheGuideToTheHomeScreenWithTheStandinsRecipes) {
  launch();
  auto* guide = rootAs<GuideViewController>(*delegate);
  ASSERT_NE(guide, nullptr);
  guide->scrollView().setContentOffset({320, 0});
  ASSERT_TRUE(kit::simulate::tap(*guide->endButton()));
  auto* tabs = rootAs<PTTabBarController>(*delegate);
  ASSERT_NE(tabs, nullptr);
  MainViewController* home = delegate->homeScreen();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(home->numberShown()) > 0; }));
  const auto& sample = standin().service().data();
  ASSERT_FALSE(home->cookItems().empty());
  EXPECT_EQ(home->cookItems().size(), 10u);
  const auto recommended =
      std::find_if(sample.recipes.begin(), sample.recipes.end(), [](const auto& r) { return r.recommended; });
  ASSERT_NE(recommended, sample.recipes.end());
  EXPECT_EQ(home->cookItems().front().cbId, recommended->id);
  EXPECT_EQ(home->cookItems().front().cbName, recommended->name);
  EXPECT_TRUE(home->isVisible());
  EXPECT_FALSE(tabs->newTabBarView().isHidden());
}

}  // namespace
}  // namespace apptest
