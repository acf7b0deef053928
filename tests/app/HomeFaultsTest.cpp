// Every file and folder the app keeps under its home, crossed with the faults a home meets. In each
// cell the launches with the fault do what a user can do with every store (add a new entry and one
// already there, tick and untick, remove one, change each setting, share once to every bound
// network at its stand-in, search, write the cache), then one more launch comes before the fault
// is noticed, the fault is undone and two launches follow. After it every favourite and list entry
// is there with its record and its ticks, every setting holds what the user last saved, every
// account shown bound posts to its stand-in, what a store said it took is there too, no link was
// replaced, and what could not be used was told, naming that file. A second pass per cell clears
// the list and the favourites under the fault: a clear is never undone and takes nothing it did not
// show. The stores' marks, which are there only while a clear or a removal is under way, are first
// made so by the stores themselves (a clear cut short, a removal while its record was away), and
// the fault meets them then. The real app's delegate on a real home, the real stores and files;
// faults that need an ordinary user drop root's permission override for their launch.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ShareSettingsSteps.h"
#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Simulate.h"
#include "net/Reporting.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/qq-connect/statistics/MTA.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "recipe/Community.h"
#include "share/AccountsJudgedAgain.h"
#include "share/SendBlogInfo.h"
#include "share/ShareInfoDao.h"
#include "share/UnreadableAccounts.h"
#include "share/VanuQuickLogin.h"
#include "share/VanuSignIn.h"
#include "share/atfriends/FriendCacheStore.h"
#include "share/send/PartnerAccountBinding.h"
#include "share/send/SendBlogOperation.h"
#include "share/send/SendBlogOperationQueue.h"
#include "share/send/ShareAccountChanges.h"
#include "share/send/ShareExpiry.h"
#include "share/screens/SendViewController.h"
#include "share/ShareAccountSave.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "tablet/screens/MoreViewController_iPad.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/ClearMark.h"
#include "store/CookbookDBTools.h"
#include "store/DiskCache.h"
#include "store/Favourites.h"
#include "store/KeywordDataBase.h"
#include "store/ShopRecordDao.h"
#include "store/SqliteFile.h"
#include "support/DamagedFile.h"
#include "support/FilePermissions.h"
#include "support/PartnerAccountSetUp.h"
#include "support/QQConnectStandin.h"
#include "support/SampleRecipe.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"
#include "support/TencentStandin.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;
using Ticks = std::map<std::string, std::vector<std::string>>;  // list entry -> its ticked lines

// What a kept thing is to the user, which says what must be told when it cannot be used.
enum class Kind {
  Saved,     // what the user saved or set: its loss or a failure to read it is told
  Record,    // one favourite's record: read when its row is chosen, and told then, not at launch
  Cache,     // made again when it cannot be used: told (logged) only when it is there and refused
  Outbox,    // waits to be sent and is removed once sent: as a cache, and a link to it goes with it
  Exchange,  // made again at each launch for the partner apps: nothing to tell
  Mark,      // a store's mark of the user's removals under way: told whenever it is there and does
             // not read (empty included: a mark names at least one entry), and then set aside, kept
             // whole beside it, its store taking adds again; removed, a link with it, once its work
             // is done
};

// When a kept thing is there: always, or only while a store's work is under way.
enum class Moment {
  Always,
  ClearCutShort,     // a clear ("清空", "清空所有") killed once it had marked its first entry
  RemovalWhileAway,  // a removal of an entry whose record was in its folder away, the folder back
};

// Where each kept thing lies under the home. Plain paths, not kit::Paths, which would make a
// folder that a fault has taken away. The partner clients' own account stores and the community
// log-in have no files of their own: they live in the settings and the keychain, whose rows cover
// them (the check reads each of them through a post to its network).
struct Kept {
  const char* name;
  fs::path relative;  // from the home
  bool folder;
  Kind kind;
  std::vector<std::string> toldBy;  // what a log line that tells of it holds
  std::vector<std::string> named;   // what an alert that tells of it names it by
  Moment moment = Moment::Always;
};

const Kept kKept[] = {
    {"FavouritesDatabase", "Documents/cook_collect.db", false, Kind::Saved, {"cook_collect.db"}, {"收藏"}},
    {"ListDatabase", "Documents/cookbook.db", false, Kind::Saved, {"cookbook.db"}, {"清单"}},
    {"FavouriteRecords", "Documents/favorite", true, Kind::Saved, {"favorite"}, {"收藏"}},
    {"ListRecords", "Documents/list", true, Kind::Saved, {"list"}, {"清单"}},
    {"OneFavouriteRecord", "Documents/favorite/2", false, Kind::Record, {"favorite/2"}, {"收藏"}},
    {"ListClearing", "Documents/list.clearing", false, Kind::Mark, {"list.clearing"}, {"清单"}, Moment::ClearCutShort},
    {"ListRemovals", "Documents/list.removed", false, Kind::Mark, {"list.removed"}, {"清单"}, Moment::RemovalWhileAway},
    {"FavouritesClearing",
     "Documents/favorite.clearing",
     false,
     Kind::Mark,
     {"favorite.clearing"},
     {"收藏"},
     Moment::ClearCutShort},
    {"FavouritesRemovals",
     "Documents/favorite.removed",
     false,
     Kind::Mark,
     {"favorite.removed"},
     {"收藏"},
     Moment::RemovalWhileAway},
    {"Defaults",
     "Library/Preferences/lumora-defaults.json",
     false,
     Kind::Saved,
     {"lumora-defaults.json"},
     {"lumora-defaults.json"}},
    {"Keychain", "Library/Preferences/keychain.json", false, Kind::Saved, {"keychain"}, {"keychain.json"}},
    {"ShareInfo", "Documents/sqlite/shared.sqlite", false, Kind::Saved, {"shared.sqlite"}, {"分享账号"}},
    {"SearchHistory", "Documents/foodSearchRecord.sqlite", false, Kind::Saved, {"foodSearchRecord.sqlite"}, {"搜索"}},
    {"Keywords", "Documents/cook_keyword.db", false, Kind::Cache, {"cook_keyword.db"}, {}},
    {"FriendCache", "Documents/weibo_friends.sqlite3", false, Kind::Cache, {"weibo_friends.sqlite3"}, {}},
    {"DiskCache", "Library/Caches/DiskCache", true, Kind::Cache, {"DiskCache"}, {}},
    {"QQConnectPolicy", "Documents/TCSdkConfig.plist", false, Kind::Cache, {"TCSdkConfig.plist"}, {}},
    {"CrashReport", "Documents/reporting/crash-report", false, Kind::Outbox, {"crash report", "crash-report"}, {}},
    {"StatisticsQueue", "Documents/reporting/reporting-0", false, Kind::Outbox, {"reporting-0"}, {}},
    {"QQConnectStatistics", "Documents/tencent_analysis.db", false, Kind::Outbox, {"tencent_analysis.db"}, {}},
    {"Board", "Shared/wechat_register.board", false, Kind::Exchange, {}, {}},
};

// TableEmptied is the accounts' database alone (AccountFilesFaultsTest): its file sound, its rows gone.
// The modes are the account files' (AccountActionsUnderFaultsTest): the file the user's, of a mode
// no one else may write through (as a copy from a backup or another disk leaves it), met by an
// ordinary user.
// FolderNotTheUsers is the account files' (AccountActionsUnderFaultsTest): the folder that holds the
// file given to another user, still open to the user's reading, the file still the user's.
enum class Fault {
  Missing,
  ZeroBytes,
  Garbage,
  DanglingLink,
  HealthyLink,
  NoAccess,
  OtherOwner,
  OtherOwnerReadable,  // another user's, open to all for reading (0644), as a copy made under sudo leaves it
  FolderGone,
  TableEmptied,
  FolderNotTheUsers,
  Mode0644,
  Mode0640,
  Mode0400,
  Mode0700,
};

// The mode of a mode fault, or nothing.
std::optional<fs::perms> modeOf(Fault fault) {
  switch (fault) {
    case Fault::Mode0644:
      return fs::perms(0644);
    case Fault::Mode0640:
      return fs::perms(0640);
    case Fault::Mode0400:
      return fs::perms(0400);
    case Fault::Mode0700:
      return fs::perms(0700);
    default:
      return std::nullopt;
  }
}

const char* nameOf(Fault fault) {
  switch (fault) {
    case Fault::Missing:
      return "Missing";
    case Fault::ZeroBytes:
      return "ZeroBytes";
    case Fault::Garbage:
      return "Garbage";
    case Fault::DanglingLink:
      return "DanglingLink";
    case Fault::HealthyLink:
      return "HealthyLink";
    case Fault::NoAccess:
      return "NoAccess";
    case Fault::OtherOwner:
      return "OtherOwner";
    case Fault::OtherOwnerReadable:
      return "OtherOwnerReadable";
    case Fault::FolderGone:
      return "FolderGone";
    case Fault::TableEmptied:
      return "TableEmptied";
    case Fault::FolderNotTheUsers:
      return "FolderNotTheUsers";
    case Fault::Mode0644:
      return "Mode0644";
    case Fault::Mode0640:
      return "Mode0640";
    case Fault::Mode0400:
      return "Mode0400";
    case Fault::Mode0700:
      return "Mode0700";
  }
  return "";
}

constexpr Fault kFaults[] = {Fault::Missing,     Fault::ZeroBytes, Fault::Garbage,    Fault::DanglingLink,
                             Fault::HealthyLink, Fault::NoAccess,  Fault::OtherOwner, Fault::FolderGone};

// Whether the launch with the fault must say that the thing could not be used: what the user saved
// whenever it is there and cannot be read or is out of reach; a cache or an outbox only when it is
// there and refused (otherwise it is made or fetched again, or nothing waits in it). A folder gone
// as a whole leaves no trace the launch could tell from a first start: what would tell of it (the
// rows of missing records, the accounts of missing tokens) is told where it is used.
bool mustBeTold(const Kept& kept, Fault fault) {
  switch (kept.kind) {
    case Kind::Saved:
      return fault == Fault::Garbage || fault == Fault::DanglingLink || fault == Fault::NoAccess ||
             fault == Fault::OtherOwner;
    case Kind::Cache:
    case Kind::Outbox:
      return fault == Fault::NoAccess || fault == Fault::OtherOwner;
    case Kind::Mark:
      return fault != Fault::Missing && fault != Fault::HealthyLink && fault != Fault::FolderGone;
    case Kind::Record:
    case Kind::Exchange:
      return false;
  }
  return false;
}

// Whether the fault leaves a mark there that does not read: the store sets it aside.
bool damagesAMark(const Kept& kept, Fault fault) {
  return kept.kind == Kind::Mark && (fault == Fault::ZeroBytes || fault == Fault::Garbage);
}

// Whether undoing the fault put the user's own copy over `relative`, which the launch with the
// fault had made anew: what was written to it then is gone by the user's hand (a backup put back).
bool undoPutsBackOver(const Kept& kept, Fault fault, const fs::path& relative) {
  if (fault == Fault::FolderGone) {
    const fs::path folder = kept.relative.parent_path();
    return std::mismatch(folder.begin(), folder.end(), relative.begin(), relative.end()).first == folder.end();
  }
  return relative == kept.relative && (fault == Fault::Missing || fault == Fault::ZeroBytes || fault == Fault::Garbage);
}

// Whether the fault is of a file that holds the accounts' log-ins or their records.
bool holdsAccounts(const Kept& kept) {
  const fs::path name = kept.relative.filename();
  return name == "keychain.json" || name == "lumora-defaults.json" || name == "shared.sqlite";
}

// Nobody's: the user of the faults "owned by another user".
constexpr uid_t kOtherUser = 65534;

const Ids kSeeded{"1", "2", "3"};
const std::string kAdded = "4";
constexpr const char* kMeat = "五花肉:500g";
constexpr const char* kSugar = "冰糖:30g";
constexpr const char* kSeededSearch = "红烧肉";
constexpr const char* kAddedSearch = "鱼香肉丝";
constexpr const char* kCrashMarker = "seeded-crash-stack";
constexpr const char* kEventMarker = "seeded-event";

// A recipe as the service gives it (nothing ticked), or as the list keeps it with `ticks`.
CookItem recipe(const std::string& id, std::vector<std::string> ticks = {}) {
  CookItem item = testsupport::sampleRecipe(id);
  item.doneList = std::move(ticks);
  return item;
}

// Every setting a screen lets the user change, with what the seed chose and what the launches with
// the fault change it to.
struct Setting {
  const char* key;
  kit::Value seeded;
  kit::Value changed;
};
const Setting kSettings[] = {
    {"download-image-wwan", kit::Value(true), kit::Value(false)},                  // 更多: 2G/3G 下载图片
    {"apns-open", kit::Value(true), kit::Value(false)},                            // 更多: 推送
    {"imageQuality", kit::Value(std::string("1")), kit::Value(std::string("2"))},  // 设置: 图片质量
    {"sound_enable", kit::Value(true), kit::Value(false)},                         // 摇一摇: 声音
    {"version_not_remind", kit::Value(std::string("9.9")), kit::Value(std::string("10.0"))},  // 不再提醒
};

// The networks a share goes to: the key of the send job and the account every screen reads.
struct Network {
  const char* key;
  const char* provider;  // its row in share_info
};
const Network kNetworks[] = {{"sina", "sina"}, {"tencent", "qq"}, {"qzone", "qzone"}, {"vanu", "vanu"}};

bool shownBound(const Network& network) { return ShareInfoDao().autoLoadShareInfo(network.provider).on; }

// Every line logged at a warning or above while it lives.
class WarningCapture {
 public:
  WarningCapture() {
    kit::setLogSink([this](kit::LogLevel level, std::string_view line) {
      if (level < kit::LogLevel::Warning) return;
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~WarningCapture() { kit::setLogSink({}); }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A folder or file put back where it was: what the launches made there meanwhile stays, unless the
// user's own copy has the same name (a backup put back wins).
void putBack(const fs::path& from, const fs::path& to) {
  if (!fs::exists(fs::symlink_status(to))) {
    fs::create_directories(to.parent_path());
    fs::rename(from, to);
    return;
  }
  if (fs::is_directory(fs::symlink_status(from)) && fs::is_directory(to)) {
    for (const auto& entry : fs::directory_iterator(from)) putBack(entry.path(), to / entry.path().filename());
    fs::remove_all(from);
    return;
  }
  fs::remove_all(to);
  fs::rename(from, to);
}

// Owner and mode of a file or folder and everything in it, to be given back.
struct Ownership {
  fs::path path;
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

std::vector<Ownership> giveToAnotherUser(const fs::path& root, mode_t fileMode = 0600) {
  std::vector<fs::path> all{root};
  if (fs::is_directory(fs::symlink_status(root)))
    for (const auto& entry : fs::recursive_directory_iterator(root)) all.push_back(entry.path());
  std::vector<Ownership> before;
  for (const fs::path& path : all) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    before.push_back({path, info.st_uid, info.st_gid, info.st_mode & 07777});
    // Another user's private file, as a backup restored by root leaves it.
    (void)::lchown(path.c_str(), kOtherUser, kOtherUser);
    (void)::chmod(path.c_str(), S_ISDIR(info.st_mode) ? (fileMode | 0111) : fileMode);
  }
  return before;
}

void giveBack(const std::vector<Ownership>& before) {
  for (const Ownership& o : before) {
    (void)::lchown(o.path.c_str(), o.uid, o.gid);
    (void)::chmod(o.path.c_str(), o.mode);
  }
}

struct ActionSet;

struct Cell {
  const Kept* kept;
  Fault fault;
  const ActionSet* actions = nullptr;  // what the user does under the fault (AccountActionsUnderFaultsTest)
};

const char* nameOf(const ActionSet& actions);

void PrintTo(const Cell& cell, std::ostream* out) {
  *out << cell.kept->name << " " << nameOf(cell.fault);
  if (cell.actions) *out << " " << nameOf(*cell.actions);
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
  return std::string(info.param.kept->name) + "_" + nameOf(info.param.fault) +
         (info.param.actions ? std::string("_") + nameOf(*info.param.actions) : "");
}

std::vector<Cell> everyCell() {
  std::vector<Cell> cells;
  for (const Kept& kept : kKept)
    for (Fault fault : kFaults) cells.push_back({&kept, fault});
  return cells;
}

Ids favouriteIds() {
  Ids ids;
  for (const FavouriteRow& row : CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{}))
    ids.insert(row.cbId);
  return ids;
}

Ids listIds() {
  const auto ids = CookbookDBTools::listedCookbookIDs().value_or(std::vector<std::string>{});
  return Ids(ids.begin(), ids.end());
}

std::vector<std::string> searches() {
  ShopRecordDao history;
  std::vector<std::string> keywords;
  if (!history.createDatabase()) return keywords;
  for (const SearchRecord& record : history.selectSearchRecord()) keywords.push_back(record.shopName);
  return keywords;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The ticks of the list entry as its record keeps them, or nullopt when the record does not read.
std::optional<std::vector<std::string>> ticksOf(const std::string& id) {
  const auto record = CookItemArchive::readRecord(CookItemArchive::kListFolder, id);
  if (!record) return std::nullopt;
  return sorted(record->doneList);
}

class HomeFaultsTest : public AppTest, public ::testing::WithParamInterface<Cell> {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path at(const fs::path& relative) { return home().path() / relative; }
  fs::path away(const char* what) { return home().path() / "away" / what; }

  void seed();
  // seed(), then the home at the moment the kept thing is there.
  void seedFor(const Kept& kept);
  void cutAClearShort(const std::string& folder);
  void removeWhileItsRecordIsAway(const std::string& folder);
  // What a mark away while the launches ran lets no launch know (see its definition).
  void allowForAMarkAway(const Kept& kept, Fault fault);
  // `ids` less those that may be there or not, each of which must be whole when it is there.
  Ids lessEitherWay(Ids ids, const char* folder);
  void bindEveryNetwork();
  void applyFault(const Kept& kept, Fault fault);
  void expectFaultHolds(const Kept& kept, Fault fault);
  void undoFault(const Kept& kept, Fault fault);
  // relaunch(), with the QQ Connect client's policy and statistics read from their files again.
  void relaunchAsANewProcess();
  void launchAndLook();
  void look();
  // Alerts shown since the last call, each told at most once.
  std::vector<std::string> alertsToldOnce();
  void actOnEveryStore();
  void tick(const std::string& id, const std::string& line);
  // A share of one post to every network shown bound; the networks whose post reached their
  // stand-in. A network the result calls posted must have been reached.
  std::set<std::string> shareToEveryBoundNetwork();
  // The same to the networks the share screen picks: those shown bound whose sharing is on.
  std::set<std::string> shareToEveryPickedNetwork();
  std::set<std::string> shareTo(const std::function<bool(const Network&)>& chosen);
  std::size_t postsTo(const std::string& network);
  void expectNothingLost(const Kept& kept, Fault fault);
  void expectEveryAccountPosts();
  void expectTold(const Kept& kept, Fault fault, const std::vector<std::string>& warnings,
                  const std::vector<std::string>& alerts);

  // What the user saved, as the stores said they took it.
  Ids favourites_ = kSeeded;
  Ticks list_;
  Ticks seededTicks_;
  std::map<std::string, kit::Value> settings_;
  bool searchAdded_ = false;
  std::set<std::string> removed_;         // "folder/id" of each removal a store said done
  std::set<std::string> newAddsTaken_;    // records folders whose store took the dock's add of kAdded
  Ids cleared_;                           // what the clear cut short named
  std::map<std::string, Ids> eitherWay_;  // records folder -> the ids that may be there, whole, or not
  std::vector<Ownership> owners_;
  std::optional<bool> linkStayed_;  // a healthy link, as the launches with it left it
  std::optional<testsupport::ModeFor> mode_;

  std::optional<testsupport::SinaStandin> sina_;
  std::optional<testsupport::TencentStandin> tencent_;
  std::optional<testsupport::QQConnectStandin> qq_;
  std::map<std::string, SendBlogQueueResult> shareResults_;
  int shares_ = 0;
  kit::LifeGuard guard_;
};

void HomeFaultsTest::SetUp() {
  AppTest::SetUp();
  sina_.emplace();
  tencent_.emplace();
  testsupport::startQQConnect(qq_);
  qq_->service().setPolicy(R"({"ret": 0, "Common_frequency": 24})");  // kept by the client in its file
  kit::NotificationCenter::defaultCenter().addObserver(guard_, SendBlogOperationQueue::kResultNotification,
                                                       [this](const kit::Notification& note) {
                                                         if (const auto* result = note.objectAs<SendBlogQueueResult>())
                                                           shareResults_[result->uuid] = *result;
                                                       });
}

void HomeFaultsTest::TearDown() {
  endDelegate();
  kit::NotificationCenter::defaultCenter().removeObservers(guard_);
  SendBlogOperationQueue::sharedInstance().reset();
  testsupport::stopQQConnect(qq_);
  tencent_.reset();
  sina_.reset();
  AppTest::TearDown();
}

// Sina Weibo, Tencent Weibo, QQ Zone and the community bound as their log-ins leave them: each
// client's session where that client restores it, the expiry keys and the accounts' records.
void HomeFaultsTest::bindEveryNetwork() {
  // A week ahead: the launch's expiry check unbinds an account within a day of its end.
  const double weekAhead = kit::secondsSince1970() + 7 * 86400;
  ShareInfoDao accounts;
  std::unique_ptr<SinaWeibo> sina = testsupport::sinaClientLoggedIn(*sina_);
  sina->setExpirationDate(kit::Date{weekAhead});
  ASSERT_TRUE(SinaWeiboAuthStore::save(*sina));
  ASSERT_TRUE(accounts.insert(share::accounts::boundSina(
      {.accessToken = sina->accessToken(), .userId = sina->userID(), .expirationDate = weekAhead})));
  const auto grant = testsupport::logInToTencent(*tencent_);
  ASSERT_TRUE(grant);
  ASSERT_TRUE(accounts.insert(share::accounts::boundTencent(
      {.accessToken = grant->accessToken, .openId = grant->openId, .expirationDate = weekAhead})));
  const std::string qzoneUser = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  ASSERT_TRUE(accounts.insert(share::accounts::boundQZone(
      {.accessToken = qq_->service().issueToken(qzoneUser), .openId = qzoneUser, .expirationDate = weekAhead})));
  ASSERT_TRUE(share::signInToVanu(standins::recipe::kSampleVanuId, standins::recipe::kSamplePassword, "厨友", "vanu"));
}

void HomeFaultsTest::seed() {
  relaunchAsANewProcess();
  for (const std::string& id : kSeeded) {
    ASSERT_TRUE(favourites::add(recipe(id)));
    // Nothing, one line and both lines ticked.
    std::vector<std::string> ticks;
    if (id != "1") ticks.push_back(kSugar);
    if (id == "3") ticks.push_back(kMeat);
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe(id, ticks)));
    list_[id] = sorted(ticks);
  }
  seededTicks_ = list_;
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.set("showGuideView", false);
  for (const Setting& setting : kSettings) {
    defaults.set(setting.key, setting.seeded);
    settings_[setting.key] = setting.seeded;
  }
  ASSERT_TRUE(defaults.synchronize());
  ASSERT_NO_FATAL_FAILURE(bindEveryNetwork());
  ShopRecordDao history;
  ASSERT_TRUE(history.createDatabase());
  ASSERT_TRUE(history.addSearchRecord(kSeededSearch, "2026-12-01"));
  ASSERT_EQ(DBOper::import_friends("sina_1001", {{"7", "好友", "", false}}), 0);
  ASSERT_TRUE(DiskCache::sharedCache().setString("seeded-entry", "kept", DiskCache::kRecipeListLifetime));
  // The sessions are taken up at launch; a first share reaches every network and leaves the QQ
  // Connect client's policy and statistics files.
  relaunchAsANewProcess();
  ASSERT_EQ(shareToEveryBoundNetwork().size(), std::size(kNetworks))
      << "a healthy home posts everywhere: " << shareResults_.rbegin()->second.failureMessage();
  for (const char* written : {"Documents/TCSdkConfig.plist", "Documents/tencent_analysis.db"})
    ASSERT_TRUE(testsupport::spinUntil([&] { return fs::exists(at(written)); })) << written;
  endDelegate();
  // Left by the last run: a crash report and a queued event, sent at the next launch.
  ASSERT_TRUE(kit::files::writeAtomically(at("Documents/reporting/crash-report"),
                                          std::string("appkey=x&ver=1\n") + kCrashMarker));
  ASSERT_TRUE(kit::files::writeAtomically(at("Documents/reporting/reporting-0"),
                                          std::string("event_id=77&event_time=1&marker=") + kEventMarker + "\r\n"));
  for (const Kept& kept : kKept) {
    if (kept.moment == Moment::Always) {
      ASSERT_TRUE(fs::exists(at(kept.relative))) << kept.relative;
    }
  }
}

void HomeFaultsTest::seedFor(const Kept& kept) {
  ASSERT_NO_FATAL_FAILURE(seed());
  const std::string folder = kept.relative.stem().string();  // the mark's store
  switch (kept.moment) {
    case Moment::Always:
      return;
    case Moment::ClearCutShort:
      ASSERT_NO_FATAL_FAILURE(cutAClearShort(folder));
      break;
    case Moment::RemovalWhileAway:
      ASSERT_NO_FATAL_FAILURE(removeWhileItsRecordIsAway(folder));
      break;
  }
  ASSERT_TRUE(fs::exists(at(kept.relative))) << kept.relative << " made by its store";
}

// The user's clear of the store, killed once it had marked its first entry, where the kill table
// cuts it: the clear's own first calls (rowsAndRecords::removeAll) up to the kill, its mark naming
// every entry listed and the record of "1" alone marked. A kill of a clear of three entries cannot
// be timed to land there. The user confirmed it: none of those entries is the user's any more.
void HomeFaultsTest::cutAClearShort(const std::string& folder) {
  const bool list = folder == CookItemArchive::kListFolder;
  cleared_ = list ? listIds() : favouriteIds();
  ASSERT_EQ(cleared_, kSeeded);
  ASSERT_TRUE(clearMark::write(folder.c_str(), {cleared_.begin(), cleared_.end()}));
  const auto marked = CookItemArchive::markForRemoval(folder.c_str(), "1");
  ASSERT_TRUE(marked && *marked) << "the record of 1 marked";
  if (list)
    list_.clear();
  else
    favourites_.clear();
}

// The user's removal of "2" while the store's records folder was away (a drive not mounted): an
// add made the folder anew, the removal kept the id of the record it could not reach, and the
// folder is back before the launch that finishes the removal.
void HomeFaultsTest::removeWhileItsRecordIsAway(const std::string& folder) {
  const fs::path records = at(fs::path("Documents") / folder);
  fs::create_directories(home().path() / "away");
  fs::rename(records, away("records"));
  relaunchAsANewProcess();
  if (folder == CookItemArchive::kListFolder) {
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe(kAdded)));
    ASSERT_TRUE(CookbookDBTools::deleteCookItemFromListDB(recipe("2")));
    list_[kAdded] = {};
    list_.erase("2");
  } else {
    ASSERT_TRUE(favourites::add(recipe(kAdded)));
    ASSERT_TRUE(favourites::remove("2"));
    favourites_.insert(kAdded);
    favourites_.erase("2");
  }
  endDelegate();
  putBack(away("records"), records);
}

// A mark away as a whole (missing, or with its folder), or set aside because it does not read,
// leaves the launches no word of its work.
// - A clear's shows its entries again, less the one whose record it had marked (that removal is
//   finished), which the dock may add again; the mark put back then takes that one too, as the
//   user's backup of the mark brings its clear back. Every entry it names must be gone.
// - A removal's, missing, lets its record, back without its row, be taken back in as any such
//   record is: it may be there, whole, or not. With its folder, the user's Documents put back over
//   those the launches made hold the removal again (the dock's add of the entry is gone with them):
//   it must be gone. Set aside, it keeps every record without its row out of the store: that one
//   stays out unless the dock adds it again, and the mark put back finds its removal done or moot.
void HomeFaultsTest::allowForAMarkAway(const Kept& kept, Fault fault) {
  if (fault != Fault::Missing && fault != Fault::FolderGone && !damagesAMark(kept, fault)) return;
  const std::string folder = kept.relative.stem().string();
  const auto takenAgain = [&](const Ids& ids) {
    for (const std::string& id : ids) {
      if (folder == CookItemArchive::kListFolder)
        list_.erase(id);
      else
        favourites_.erase(id);
    }
  };
  if (kept.moment == Moment::ClearCutShort) takenAgain(cleared_);
  if (kept.moment == Moment::RemovalWhileAway && fault == Fault::Missing) eitherWay_[folder] = {"2"};
  if (kept.moment == Moment::RemovalWhileAway && fault == Fault::FolderGone) takenAgain({"2"});
}

Ids HomeFaultsTest::lessEitherWay(Ids ids, const char* folder) {
  for (const std::string& id : eitherWay_[folder])
    if (ids.erase(id) > 0) {
      EXPECT_TRUE(CookItemArchive::readRecord(folder, id)) << folder << "/" << id << " back, and whole";
    }
  return ids;
}

void HomeFaultsTest::applyFault(const Kept& kept, Fault fault) {
  const fs::path path = at(kept.relative);
  fs::create_directories(home().path() / "away");
  switch (fault) {
    case Fault::Missing:
      fs::rename(path, away("kept"));
      break;
    case Fault::ZeroBytes:
    case Fault::Garbage:
      fs::rename(path, away("kept"));
      ASSERT_TRUE(kit::files::writeAtomically(path, fault == Fault::Garbage ? testsupport::garbage(8192) : ""));
      break;
    case Fault::DanglingLink:
      // The target is on a disk that is not mounted this launch.
      fs::rename(path, away("kept"));
      fs::create_symlink(away("target"), path);
      break;
    case Fault::HealthyLink:
      fs::rename(path, away("target"));
      fs::create_symlink(away("target"), path);
      break;
    case Fault::NoAccess:
      mode_.emplace(path, fs::perms::none);
      break;
    case Fault::OtherOwner:
    case Fault::OtherOwnerReadable:
      if (::geteuid() != 0) GTEST_SKIP() << "cannot be applied: only root gives a file to another user";
      owners_ = giveToAnotherUser(path, fault == Fault::OtherOwnerReadable ? 0644 : 0600);
      break;
    case Fault::FolderGone:
      fs::rename(path.parent_path(), away("folder"));
      break;
    case Fault::FolderNotTheUsers: {
      if (::geteuid() != 0) GTEST_SKIP() << "cannot be applied: only root gives a folder to another user";
      // As a backup put back by root leaves it: the folder another user's, open to all for reading.
      const fs::path folder = path.parent_path();
      struct stat info {};
      ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
      owners_ = {{folder, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)}};
      ASSERT_EQ(::lchown(folder.c_str(), kOtherUser, kOtherUser), 0) << folder;
      ASSERT_EQ(::chmod(folder.c_str(), 0755), 0) << folder;
      break;
    }
    case Fault::Mode0644:
    case Fault::Mode0640:
    case Fault::Mode0400:
    case Fault::Mode0700:
      mode_.emplace(path, *modeOf(fault));
      break;
    case Fault::TableEmptied: {
      // As a tool that cleans databases would leave it; the user keeps no copy.
      auto db = store::openDatabase(path, false);
      ASSERT_TRUE(db) << path;
      db->exec("delete from share_info");
      break;
    }
  }
}

// A fault of mode or owner holds only for an ordinary user: called as one, it fails the cell when the
// file can still be opened, so that no cell passes on a home that was never faulty.
void HomeFaultsTest::expectFaultHolds(const Kept& kept, Fault fault) {
  if (fault == Fault::FolderNotTheUsers) {
    // Read as before, and nothing can be made beside it.
    const fs::path beside = at(kept.relative).parent_path() / "fault-probe";
    const int probe = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (probe >= 0) {
      ::close(probe);
      ::unlink(beside.c_str());
    }
    ASSERT_LT(probe, 0) << beside.parent_path() << " still takes a new file: the fault was not applied";
    return;
  }
  if (const auto mode = modeOf(fault)) {
    // The user's own, of that mode, and still readable by the user.
    struct stat info {};
    const fs::path path = at(kept.relative);
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    ASSERT_EQ(info.st_uid, ::geteuid()) << path;
    ASSERT_EQ(fs::perms(info.st_mode & 07777), *mode) << path << " does not have the mode of the fault";
    return;
  }
  if (fault == Fault::OtherOwnerReadable) {
    // Read as before; nothing written to it.
    const fs::path path = at(kept.relative);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    ASSERT_EQ(info.st_uid, kOtherUser) << path << " was not given to another user";
    const int reading = ::open(path.c_str(), O_RDONLY | (kept.folder ? O_DIRECTORY : 0));
    if (reading >= 0) ::close(reading);
    ASSERT_GE(reading, 0) << path << " no longer reads";
    if (!kept.folder) {
      const int writing = ::open(path.c_str(), O_WRONLY);
      if (writing >= 0) ::close(writing);
      ASSERT_LT(writing, 0) << path << " still takes writes: the fault was not applied";
    }
    return;
  }
  if (fault != Fault::NoAccess && fault != Fault::OtherOwner) return;
  const fs::path path = at(kept.relative);
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
  if (fault == Fault::OtherOwner) {
    ASSERT_EQ(info.st_uid, kOtherUser) << path << " was not given to another user";
  }
  const int fd = ::open(path.c_str(), O_RDONLY | (kept.folder ? O_DIRECTORY : 0));
  if (fd >= 0) ::close(fd);
  ASSERT_LT(fd, 0) << path << " still opens: the fault was not applied";
}

void HomeFaultsTest::undoFault(const Kept& kept, Fault fault) {
  const fs::path path = at(kept.relative);
  switch (fault) {
    case Fault::Missing:
    case Fault::ZeroBytes:
    case Fault::Garbage:
      putBack(away("kept"), path);
      break;
    case Fault::DanglingLink:
      putBack(away("kept"), away("target"));  // the disk is back
      break;
    case Fault::HealthyLink:
      // Whether the launches wrote through the link, for expectNothingLost; then the file (or
      // folder) moves back where the link was. A link the user's removal took stays gone.
      linkStayed_ = fs::is_symlink(path) && fs::read_symlink(path) == away("target");
      if (!fs::is_symlink(path)) break;
      fs::remove(path);
      if (fs::exists(fs::symlink_status(away("target")))) fs::rename(away("target"), path);
      break;
    case Fault::NoAccess:
    case Fault::Mode0644:
    case Fault::Mode0640:
    case Fault::Mode0400:
    case Fault::Mode0700:
      mode_.reset();  // the user's chmod back to 0600
      break;
    case Fault::OtherOwner:
    case Fault::OtherOwnerReadable:
    case Fault::FolderNotTheUsers:
      giveBack(owners_);
      break;
    case Fault::FolderGone:
      putBack(away("folder"), path.parent_path());
      break;
    case Fault::TableEmptied:
      break;  // no copy to put back: what the launches made of the rows is all there is
  }
}

void HomeFaultsTest::relaunchAsANewProcess() {
  endDelegate();
  ConfigManager::reset();
  MTA::reset();
  relaunch();
}

// A launch as a process start would make it, and a look at the favourites and the list, whose
// screens check their records when shown.
void HomeFaultsTest::launchAndLook() {
  relaunchAsANewProcess();
  look();
}

void HomeFaultsTest::look() {
  dismissOverlays();
  auto* tabs = rootAs<PTTabBarController>(*delegate);
  if (!tabs) return;  // the guide, on a first start
  for (int tab : {2, 3, 0}) {
    EXPECT_TRUE(kit::simulate::tap(tabs->tabButton(tab))) << "tab " << tab;
    dismissOverlays();
  }
}

std::vector<std::string> HomeFaultsTest::alertsToldOnce() {
  std::set<std::string> told;
  std::vector<std::string> shown;
  for (const auto& alert : kit::AlertView::shownLog()) {
    EXPECT_TRUE(told.insert(alert.message).second) << "told twice in one launch: " << alert.message;
    shown.push_back(alert.title + "|" + alert.message);
  }
  kit::AlertView::clearShownLog();
  return shown;
}

std::size_t HomeFaultsTest::postsTo(const std::string& network) {
  const auto count = [](standins::RequestLog& log, std::initializer_list<const char*> paths) {
    std::size_t n = 0;
    for (const char* path : paths) n += log.withPathEnding(path).size();
    return n;
  };
  if (network == "sina") return count(sina_->requests(), {"statuses/update.json", "statuses/upload.json"});
  if (network == "tencent") return count(tencent_->requests(), {"t/add", "t/add_pic"});
  if (network == "qzone") return count(qq_->requests(), {"share/add_share"});
  return count(standin().requests(), {"weibo_post.php"});
}

std::set<std::string> HomeFaultsTest::shareToEveryBoundNetwork() { return shareTo(shownBound); }

std::set<std::string> HomeFaultsTest::shareToEveryPickedNetwork() {
  return shareTo([](const Network& network) {
    const ShareInfo account = ShareInfoDao().autoLoadShareInfo(network.provider);
    return account.on && account.sharing;
  });
}

std::set<std::string> HomeFaultsTest::shareTo(const std::function<bool(const Network&)>& chosen) {
  auto job = std::make_shared<SendBlogInfo>();
  job->uuid = "home-faults-share-" + std::to_string(++shares_);
  std::map<std::string, std::size_t> before;
  for (const Network& network : kNetworks) {
    if (!chosen(network)) continue;
    job->contents[network.key] = "今天做了红烧肉";
    job->toSendItems[network.key] = false;
    before[network.key] = postsTo(network.key);
  }
  job->sendToSina = job->toSendItems.contains("sina");
  job->sendToTencent = job->toSendItems.contains("tencent");
  job->sendToQQZone = job->toSendItems.contains("qzone");
  job->sendToVanu = job->toSendItems.contains("vanu");
  if (before.empty()) return {};
  SendBlogOperationQueue::sharedInstance().addOperation(std::make_shared<SendBlogOperation>(job->uuid, job));
  EXPECT_TRUE(testsupport::spinUntil([&] { return shareResults_.contains(job->uuid); }, std::chrono::seconds(60)))
      << "the share never ended";
  const SendBlogQueueResult result = shareResults_[job->uuid];
  std::set<std::string> reached;
  for (const auto& [network, count] : before) {
    if (postsTo(network) > count) reached.insert(network);
    if (result.posted.contains(network)) {
      EXPECT_TRUE(reached.contains(network)) << network << " said posted, and nothing reached it";
    }
    // An account is shown bound only while it can post.
    EXPECT_TRUE(reached.contains(network)) << network << " shown bound, and its post failed: " << result.reasons;
  }
  return reached;
}

// A tick as the list screen makes it: the entry as its record reads, one line ticked or unticked,
// saved through the list's own saving path, which refuses what the store cannot tell. Only an
// entry the list shows (its row and its record read) can be ticked.
void HomeFaultsTest::tick(const std::string& id, const std::string& line) {
  const auto listed = CookbookDBTools::listedCookbookIDs();
  if (!listed || std::find(listed->begin(), listed->end(), id) == listed->end()) return;
  auto item = CookItemArchive::readRecord(CookItemArchive::kListFolder, id);
  if (!item) return;
  auto ticked = std::find(item->doneList.begin(), item->doneList.end(), line);
  if (ticked != item->doneList.end())
    item->doneList.erase(ticked);
  else
    item->doneList.push_back(line);
  // A tick on an entry shown while a clear the user confirmed could not be finished does not give
  // it back.
  if (CookbookDBTools::saveTicks(*item) && list_.contains(id)) list_[id] = sorted(item->doneList);
}

// Every change a user can make to every store, through the stores as the screens call them (the
// table is about what the stores do with their files).
void HomeFaultsTest::actOnEveryStore() {
  // A removal of an entry each screen shows, first: before an add makes a records folder anew, a
  // removal meets the fault as it is.
  if (CookDataBase::has_collect("3") && favourites::remove("3")) {
    favourites_.erase("3");
    removed_.insert("favorite/3");
  }
  if (listIds().contains("3") && CookbookDBTools::deleteCookItemFromListDB(recipe("3"))) {
    list_.erase("3");
    removed_.insert("list/3");
  }
  // The recipe screen's dock: a recipe that is no favourite, and one the store cannot tell is one.
  if (favourites::add(recipe(kAdded))) {
    favourites_.insert(kAdded);
    newAddsTaken_.insert(CookItemArchive::kFavoriteFolder);
  }
  // An entry a clear took (or is taking) is the user's again once added again.
  if (!CookDataBase::has_collect("1") && favourites::add(recipe("1"))) favourites_.insert("1");
  // The same dock for the list: an add of an entry the store cannot tell is listed writes nothing
  // over the entry, ticks included.
  if (CookbookDBTools::addCookItemToListDB(recipe(kAdded))) {
    list_[kAdded] = {};
    newAddsTaken_.insert(CookItemArchive::kListFolder);
  }
  for (const std::string id : {"1", "2"})
    if (!CookbookDBTools::checkIfInListDB(recipe(id)) && CookbookDBTools::addCookItemToListDB(recipe(id)) &&
        !list_.contains(id))
      list_[id] = {};
  tick("1", kMeat);   // ticked
  tick("2", kSugar);  // unticked

  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  for (const Setting& setting : kSettings) defaults.setChoice(setting.key, setting.changed);
  if (defaults.synchronize())
    for (const Setting& setting : kSettings) settings_[setting.key] = setting.changed;

  (void)shareToEveryBoundNetwork();
  ShopRecordDao history;
  searchAdded_ = history.createDatabase() && history.addSearchRecord(kAddedSearch, "2026-12-02");
  (void)DiskCache::sharedCache().setString("used-entry", "written");
}

// The ids a store lists, less those of removals that the undo's backup put back: a database put
// back over the one a removal changed brings the removed entry's row back by the user's hand.
Ids listedLessPutBack(Ids listed, const std::set<std::string>& removed, const char* folder, bool putBack) {
  if (!putBack) return listed;
  for (const std::string& what : removed)
    if (what.starts_with(std::string(folder) + "/")) listed.erase(what.substr(std::string(folder).size() + 1));
  return listed;
}

void HomeFaultsTest::expectNothingLost(const Kept& kept, Fault fault) {
  EXPECT_EQ(
      listedLessPutBack(lessEitherWay(favouriteIds(), CookItemArchive::kFavoriteFolder), removed_,
                        CookItemArchive::kFavoriteFolder, undoPutsBackOver(kept, fault, "Documents/cook_collect.db")),
      favourites_)
      << "favourites";
  for (const std::string& id : favourites_)
    EXPECT_TRUE(CookItemArchive::readRecord(CookItemArchive::kFavoriteFolder, id)) << "favourite record " << id;
  Ids listed;
  for (const auto& [id, ticks] : list_) {
    listed.insert(id);
    // A record the undo put back over the one the launches wrote holds the user's backup's ticks.
    const bool putBack = seededTicks_.contains(id) && undoPutsBackOver(kept, fault, fs::path("Documents/list") / id);
    EXPECT_EQ(ticksOf(id), std::optional(putBack ? seededTicks_[id] : ticks))
        << "list entry " << id << ": its record and its ticks";
  }
  EXPECT_EQ(listedLessPutBack(lessEitherWay(listIds(), CookItemArchive::kListFolder), removed_,
                              CookItemArchive::kListFolder, undoPutsBackOver(kept, fault, "Documents/cookbook.db")),
            listed)
      << "shopping list";

  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  EXPECT_FALSE(defaults.boolForKey("showGuideView")) << "the guide was seen";
  const bool settingsPutBack = undoPutsBackOver(kept, fault, "Library/Preferences/lumora-defaults.json");
  for (const Setting& setting : kSettings) {
    const kit::Value& saved = settingsPutBack ? setting.seeded : settings_[setting.key];
    EXPECT_EQ(defaults.value(setting.key), std::optional(saved)) << "the setting " << setting.key;
  }

  const auto keywords = searches();
  const auto has = [&](const char* keyword) {
    return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
  };
  EXPECT_TRUE(has(kSeededSearch)) << "search history";
  if (searchAdded_ && !undoPutsBackOver(kept, fault, "Documents/foodSearchRecord.sqlite")) {
    EXPECT_TRUE(has(kAddedSearch)) << "a search said recorded";
  }
  EXPECT_EQ(KeywordDataBase::all_yuyin_keyword().value_or(std::vector<std::string>{}).size(),
            KeywordDataBase::seedKeywords().size())
      << "the voice search's words";

  // What the last run left for the statistics service went there or is still here.
  const auto sentWith = [&](const char* marker) {
    for (const auto& request : standin().requests().all())
      if (request.body.find(marker) != std::string::npos || request.query.find(marker) != std::string::npos)
        return true;
    return false;
  };
  const auto keptWith = [&](const char* marker) {
    std::error_code ec;
    for (const fs::path& root : {at("Documents/reporting"), away("")}) {
      if (!fs::exists(root, ec)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (kit::files::readAll(entry.path()).value_or("").find(marker) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(sentWith(kCrashMarker) || keptWith(kCrashMarker)) << "the crash report";
  EXPECT_TRUE(sentWith(kEventMarker) || keptWith(kEventMarker)) << "the queued event";

  // An outbox's link goes with what it held once that was sent, a mark's once its work is done. A
  // healthy link was looked at before it was undone.
  if (fault == Fault::HealthyLink && kept.kind != Kind::Outbox && kept.kind != Kind::Mark) {
    EXPECT_EQ(linkStayed_, std::optional(true)) << at(kept.relative) << " is a link to its file no more";
  }
  if (fault == Fault::DanglingLink && kept.kind != Kind::Outbox && kept.kind != Kind::Mark) {
    const fs::path path = at(kept.relative);
    EXPECT_TRUE(fs::is_symlink(path)) << path << " is a link no more";
    if (fs::is_symlink(path)) {
      EXPECT_EQ(fs::read_symlink(path), away("target"));
    }
  }
}

// Each account is bound and posts once the fault is undone: a share then reaches every one of them.
// A fault may cost a binding for as long as it lasts, never once it is undone.
void HomeFaultsTest::expectEveryAccountPosts() {
  std::set<std::string> bound;
  for (const Network& network : kNetworks) {
    if (shownBound(network))
      bound.insert(network.key);
    else
      ADD_FAILURE() << network.key << " no longer bound";
  }
  EXPECT_EQ(shareToEveryBoundNetwork(), bound) << "the networks a post reached, of those shown bound";
}

// "Told" means told of that file: a warning that names it, or an alert that names its store as one
// that cannot be used (its name before a "无法"), not any alert that holds the name.
void HomeFaultsTest::expectTold(const Kept& kept, Fault fault, const std::vector<std::string>& warnings,
                                const std::vector<std::string>& alerts) {
  if (!mustBeTold(kept, fault)) return;
  const auto holdsOneOf = [](const std::vector<std::string>& lines, const std::vector<std::string>& words,
                             const std::string& before) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      const std::size_t end = before.empty() ? std::string::npos : line.rfind(before);
      if (end == std::string::npos && !before.empty()) return false;
      return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        const std::size_t at = line.find(word);
        return at != std::string::npos && (end == std::string::npos || at < end);
      });
    });
  };
  if (holdsOneOf(warnings, kept.toldBy, "") || holdsOneOf(alerts, kept.named, "无法")) return;
  std::string shown;
  for (const std::string& line : warnings) shown += "\n  logged: " + line;
  for (const std::string& line : alerts) shown += "\n  alert: " + line;
  ADD_FAILURE() << "nothing was told of " << kept.relative << shown;
}

// Whether the fault gives the file (or its folder) to another user, whom the user cannot chmod for.
bool anotherUsers(Fault fault) {
  return fault == Fault::OtherOwner || fault == Fault::OtherOwnerReadable || fault == Fault::FolderNotTheUsers;
}

// An alert about a file the owner or the mode keeps from the app names it by its path (which the
// fix's command holds too) with a fix the user can make: another user's file is given back (chown)
// or moved aside, never chmod-ed, which only its owner may do; the user's own is chmod-ed.
testing::AssertionResult toldWithAFix(const std::vector<std::string>& alerts, const fs::path& file, Fault fault) {
  for (const std::string& alert : alerts) {
    if (alert.find(file.string()) == std::string::npos) continue;
    const bool chown = alert.find("chown") != std::string::npos, chmod = alert.find("chmod") != std::string::npos;
    if (anotherUsers(fault) ? chown && !chmod : chmod) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "told of " << file << " without a fix the user can make: " << alert;
  }
  return testing::AssertionFailure() << "no alert names " << file << ": " << testing::PrintToString(alerts);
}

TEST_P(HomeFaultsTest, NothingSavedIsLostAndWhatCannotBeUsedIsTold) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  if (kept.folder && (fault == Fault::ZeroBytes || fault == Fault::Garbage))
    GTEST_SKIP() << "not applicable: a folder has no bytes";
  ASSERT_NO_FATAL_FAILURE(seedFor(kept));

  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  if (IsSkipped()) return;
  std::vector<std::string> warnings, alertsAtFault;
  {
    WarningCapture capture;
    kit::AlertView::clearShownLog();
    // An ordinary user, for whom a file's mode and owner hold.
    std::optional<testsupport::PermissionsApply> asAUser;
    if (fault == Fault::NoAccess || fault == Fault::OtherOwner) asAUser.emplace();
    ASSERT_NO_FATAL_FAILURE(expectFaultHolds(kept, fault));
    launchAndLook();
    actOnEveryStore();
    look();  // what was just changed, and what the screens do with the fault
    alertsAtFault = alertsToldOnce();
    // The next start, before the fault is noticed: a start-up pass meets the changes' new files.
    launchAndLook();
    for (std::string& alert : alertsToldOnce()) alertsAtFault.push_back(std::move(alert));
    endDelegate();
    warnings = capture.lines();
  }
  // A mark that does not read is set aside, kept whole beside it under a name of its own, and the
  // launch's alert names its store; it blocks no later add to that store.
  if (damagesAMark(kept, fault)) {
    fs::path setAside = at(kept.relative);
    setAside += ".damaged";
    EXPECT_EQ(kit::files::readAll(setAside).value_or("<unread>"),
              fault == Fault::Garbage ? testsupport::garbage(8192) : "")
        << "the damaged mark, set aside";
    EXPECT_TRUE(newAddsTaken_.contains(kept.relative.stem().string())) << "an add refused for the damaged mark";
    expectTold(kept, fault, {}, alertsAtFault);
  }
  ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));
  allowForAMarkAway(kept, fault);
  launchAndLook();
  kit::AlertView::clearShownLog();
  launchAndLook();
  std::vector<std::string> lastAlerts;
  for (const auto& alert : kit::AlertView::shownLog()) lastAlerts.push_back(alert.message);
  // A list put back from the user's backup may hold the row of an entry removed since, whose record
  // is gone: its screen rightly says so. Any other home is sound by now.
  if (!(undoPutsBackOver(kept, fault, "Documents/cookbook.db") && removed_.contains("list/3"))) {
    EXPECT_EQ(lastAlerts, std::vector<std::string>{}) << "the last launch, on a sound home, had something to tell";
  }

  expectNothingLost(kept, fault);
  expectEveryAccountPosts();
  expectTold(kept, fault, warnings, alertsAtFault);
  // The alert rows: what the user saved is told by its file with a fix the user can make (the
  // accounts' files on the accounts' screens: AccountFilesFaultsTest).
  if (kept.kind == Kind::Saved && !holdsAccounts(kept) && (fault == Fault::NoAccess || fault == Fault::OtherOwner)) {
    EXPECT_TRUE(toldWithAFix(alertsAtFault, at(kept.relative), fault));
  }
  endDelegate();
}

// A clear of the list and of the favourites under the fault ("清空", "清空所有"): what it said it
// removed stays removed once the fault is undone, and an entry it did not take is there whole, with
// its record and its ticks. A clear that failed may have taken some entries, each one whole.
TEST_P(HomeFaultsTest, AClearIsNeverUndoneAndTakesOnlyWholeEntries) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  if (kept.folder && (fault == Fault::ZeroBytes || fault == Fault::Garbage))
    GTEST_SKIP() << "not applicable: a folder has no bytes";
  ASSERT_NO_FATAL_FAILURE(seedFor(kept));
  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  if (IsSkipped()) return;
  bool listCleared = false, favouritesCleared = false;
  {
    std::optional<testsupport::PermissionsApply> asAUser;
    if (fault == Fault::NoAccess || fault == Fault::OtherOwner) asAUser.emplace();
    ASSERT_NO_FATAL_FAILURE(expectFaultHolds(kept, fault));
    launchAndLook();
    listCleared = CookbookDBTools::deleteAllCookItemFromListDB();
    favouritesCleared = favourites::removeAll();
    look();
    launchAndLook();
    endDelegate();
  }
  ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));
  allowForAMarkAway(kept, fault);
  launchAndLook();
  launchAndLook();

  // A store whose file the undo put back over the one the clear emptied is the user's backup.
  if (!undoPutsBackOver(kept, fault, "Documents/cookbook.db")) {
    const Ids listed = lessEitherWay(listIds(), CookItemArchive::kListFolder);
    if (listCleared) {
      EXPECT_EQ(listed, Ids{}) << "a clear of the list said done";
    }
    for (const std::string& id : listed) {
      EXPECT_TRUE(list_.contains(id)) << id;
      EXPECT_EQ(ticksOf(id), std::optional(list_[id])) << "list entry " << id << " kept whole";
    }
  }
  if (!undoPutsBackOver(kept, fault, "Documents/cook_collect.db")) {
    Ids favourites = lessEitherWay(favouriteIds(), CookItemArchive::kFavoriteFolder);
    // A record the undo put back is taken back in as a favourite: the user's backup.
    std::erase_if(favourites, [&](const std::string& id) {
      return undoPutsBackOver(kept, fault, fs::path("Documents/favorite") / id);
    });
    if (favouritesCleared) {
      EXPECT_EQ(favourites, Ids{}) << "a clear of the favourites said done";
    }
    for (const std::string& id : favourites) {
      EXPECT_TRUE(favourites_.contains(id)) << "favourite " << id << " the user had removed";
      EXPECT_TRUE(CookItemArchive::readRecord(CookItemArchive::kFavoriteFolder, id))
          << "favourite " << id << " kept whole";
    }
  }
  endDelegate();
}

INSTANTIATE_TEST_SUITE_P(EveryKeptFile, HomeFaultsTest, ::testing::ValuesIn(everyCell()), cellName);

// A records folder away while an add makes a new one in its place, then a removal of an entry whose
// record is in the folder away, then the folder back: the removal stays done (or was refused), and
// the add and every other entry are there, whole.
class RecordsFolderAwayTest : public HomeFaultsTest {};

TEST_P(RecordsFolderAwayTest, ARemovalAfterAnAddIsNeverUndone) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  const bool list = kept.relative == "Documents/list";
  ASSERT_NO_FATAL_FAILURE(seed());
  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  launchAndLook();
  if (list) {
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe(kAdded))) << "an add makes the folder anew";
    list_[kAdded] = {};
    if (CookbookDBTools::deleteCookItemFromListDB(recipe("2"))) list_.erase("2");
  } else {
    ASSERT_TRUE(favourites::add(recipe(kAdded))) << "an add makes the folder anew";
    favourites_.insert(kAdded);
    if (favourites::remove("2")) favourites_.erase("2");
  }
  look();
  endDelegate();
  ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));
  launchAndLook();
  launchAndLook();
  expectNothingLost(kept, fault);
  endDelegate();
}

INSTANTIATE_TEST_SUITE_P(BothStores, RecordsFolderAwayTest,
                         ::testing::Values(Cell{&kKept[3], Fault::Missing}, Cell{&kKept[2], Fault::Missing}), cellName);

// The accounts as the user saved them: what the settings keep of each log-in, the keychain's
// entries and the accounts' rows. A fault of one launch changes none of it.
struct AccountsAsSaved {
  std::map<std::string, std::optional<kit::Value>> settings;
  std::optional<kit::Value> keychain;
  std::vector<ShareInfoDao::Row> rows;
  bool operator==(const AccountsAsSaved&) const = default;
};

void PrintTo(const AccountsAsSaved& saved, std::ostream* out) {
  for (const auto& [key, value] : saved.settings) *out << key << "=" << (value ? value->toJson() : "<none>") << " ";
  *out << "keychain=" << (saved.keychain ? saved.keychain->toJson() : "<none>") << " rows=";
  for (const auto& row : saved.rows) *out << row.at("provider") << ":" << row.at("shareOn") << row.at("sharing") << " ";
}

// The accounts' files under each fault for one launch: an account that cannot be read there shows
// unbound in 分享设置, the file at fault is told by its name, and nothing of it is written (no flag,
// no setting, no key); the accounts' rows the database lost come back from what the keychain and
// the settings hold; once the fault is undone every account is bound again with no log-in and posts
// at its stand-in.
class AccountFilesFaultsTest : public HomeFaultsTest {
 protected:
  AccountsAsSaved accountsAsSaved() {
    AccountsAsSaved saved;
    const kit::UserDefaults& defaults = kit::UserDefaults::standard();
    for (const char* key : {"vanu_uid", "vanu_name", "vanu_type", "sina-weibo-oauth-expireTime", "qq-expireTime",
                            SinaWeiboAuthStore::kDefaultsKey, TencentOAuthStore::kExpirationDateKey,
                            TencentOAuthStore::kOpenIdKey, TencentOAuthStore::kLocalAppIdKey})
      saved.settings[key] = defaults.value(key);
    // Read as the user's own file, through a link where it is one.
    if (auto text = kit::files::readAll(at("Library/Preferences/keychain.json")))
      if (auto parsed = kit::Value::fromJson(*text)) saved.keychain = *parsed;
    ShareInfoDao accounts(store::openDatabase(at("Documents/sqlite/shared.sqlite"), false));
    saved.rows = accounts.executeQuery("select provider, shareOn, sharing, uid from share_info order by provider")
                     .value_or(std::vector<ShareInfoDao::Row>{});
    return saved;
  }
  // 分享设置 opened from the home by taps, with the alerts the launch and the screen show: each row's
  // state by network key.
  std::map<std::string, std::string> shareSettingsAsShown() {
    endTheGuideIfShown(*delegate);
    dismissOverlays();
    ShareViewController* screen = openShareSettings(*delegate);
    if (!screen) {
      ADD_FAILURE() << "分享设置 did not open";
      return {};
    }
    kit::processEvents();
    return {{"vanu", shownState(*screen, ShareViewController::kVanuRow)},
            {"sina", shownState(*screen, ShareViewController::kSinaRow)},
            {"tencent", shownState(*screen, ShareViewController::kTencentRow)},
            {"qzone", shownState(*screen, ShareViewController::kQZoneRow)}};
  }
  static bool anyAlertNames(const std::vector<std::string>& alerts, const std::vector<std::string>& names) {
    return std::any_of(alerts.begin(), alerts.end(), [&](const std::string& alert) {
      return std::any_of(names.begin(), names.end(),
                         [&](const std::string& name) { return alert.find(name) != std::string::npos; });
    });
  }
};

TEST_P(AccountFilesFaultsTest, EveryAccountIsBoundAgainOnceItsFileIsBack) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  ASSERT_NO_FATAL_FAILURE(seed());
  const AccountsAsSaved saved = accountsAsSaved();
  ASSERT_EQ(saved.rows.size(), std::size(kNetworks)) << "every network bound";
  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  if (IsSkipped()) return;
  {
    std::optional<testsupport::PermissionsApply> asAUser;
    if (fault == Fault::NoAccess || fault == Fault::OtherOwner) asAUser.emplace();
    ASSERT_NO_FATAL_FAILURE(expectFaultHolds(kept, fault));
    kit::AlertView::clearShownLog();
    std::optional<WarningCapture> capture(std::in_place);
    relaunchAsANewProcess();
    const auto shown = shareSettingsAsShown();
    const std::vector<std::string> alerts = alertsToldOnce();
    // The file's fault is logged once a launch, however many reads meet it.
    std::map<std::string, int> logged;
    for (const std::string& line : capture->lines())
      if (line.find(kept.relative.filename().string()) != std::string::npos) ++logged[line];
    capture.reset();
    for (const auto& [line, times] : logged) {
      EXPECT_EQ(times, 1) << "logged " << times << " times in one launch: " << line;
    }
    bool anyUnbound = false;
    for (const Network& network : kNetworks) {
      EXPECT_EQ(shown.at(network.key), shownBound(network) ? "已绑定" : "未绑定")
          << network.key << ": 分享设置 and the accounts the share screens read";
      anyUnbound = anyUnbound || !shownBound(network);
      // A link of the user's own to the user's own file is the file: read and written through.
      if (fault == Fault::HealthyLink) {
        EXPECT_EQ(shown.at(network.key), "已绑定") << network.key << " through a link to " << kept.relative;
      }
    }
    // Told of that file, not only by an alert: the launch's stores alert for the accounts'
    // database, the accounts' notice for the keychain and the settings.
    if (mustBeTold(kept, fault)) {
      EXPECT_TRUE(anyAlertNames(alerts, kept.named))
          << "nothing told of " << kept.relative << ": " << ::testing::PrintToString(alerts);
    }
    if (fault == Fault::NoAccess || fault == Fault::OtherOwner) {
      EXPECT_TRUE(toldWithAFix(alerts, at(kept.relative), fault));
    }
    if (anyUnbound) {
      EXPECT_TRUE(anyAlertNames(alerts, {kept.relative.filename().string()}))
          << "accounts shown unbound, and " << kept.relative.filename()
          << " not told: " << ::testing::PrintToString(alerts);
    }
    (void)shareToEveryBoundNetwork();  // an account shown bound posts
    endDelegate();
  }
  ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));
  if (fault == Fault::HealthyLink) {
    EXPECT_EQ(linkStayed_, std::optional(true)) << kept.relative << " is a link to its file no more";
  }

  kit::AlertView::clearShownLog();
  relaunchAsANewProcess();
  const auto shown = shareSettingsAsShown();
  for (const Network& network : kNetworks)
    EXPECT_EQ(shown.at(network.key), "已绑定") << network.key << " once " << kept.relative << " is back";
  std::set<std::string> everyNetwork;
  for (const Network& network : kNetworks) everyNetwork.insert(network.key);
  EXPECT_EQ(shareToEveryBoundNetwork(), everyNetwork) << "the networks a post reached once the fault was undone";
  endDelegate();
  // Nothing was written on the word of the launch that could not read them.
  EXPECT_EQ(accountsAsSaved(), saved) << "the accounts' settings, keys and rows";
}

const Kept& keptNamed(std::string_view name) {
  return *std::find_if(std::begin(kKept), std::end(kKept), [&](const Kept& kept) { return kept.name == name; });
}

std::vector<Cell> accountFileCells() {
  std::vector<Cell> cells;
  for (const Kept& kept : kKept)
    if (holdsAccounts(kept))
      for (Fault fault : kFaults) cells.push_back({&kept, fault});
  cells.push_back({&keptNamed("ShareInfo"), Fault::TableEmptied});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(AccountFiles, AccountFilesFaultsTest, ::testing::ValuesIn(accountFileCells()), cellName);

// A community log-in made while an account file cannot be read (the accounts' database, the settings,
// the keychain) could not store its account: it is refused before anything is sent (the stand-in
// sees no log-in), the user is told which file, and the log-in saved before stays as it was (its id,
// its password, its row), so that the community is bound again once the file reads, with no log-in.
// A community log-in of the saved user: nothing when it logged in, or why it failed.
std::optional<VanuQuickLogin::Failure> logInTheSavedUser() {
  VanuQuickLogin login;
  std::optional<VanuQuickLogin::Failure> failed;
  bool succeeded = false;
  login.onSuccess = [&](const std::string&) { succeeded = true; };
  login.onFailure = [&](VanuQuickLogin::Failure why) { failed = why; };
  login.login(standins::recipe::kSampleVanuId, standins::recipe::kSamplePassword);
  EXPECT_TRUE(testsupport::spinUntil([&] { return succeeded || failed; })) << "the log-in never ended";
  return failed;
}

class LogInWhileAccountsUnreadableTest : public AccountFilesFaultsTest {};

TEST_P(LogInWhileAccountsUnreadableTest, KeepsTheLogInItCouldNotReplace) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  ASSERT_NO_FATAL_FAILURE(seed());
  const AccountsAsSaved saved = accountsAsSaved();
  ASSERT_EQ(saved.settings.at("vanu_uid"), std::optional(kit::Value(std::string(standins::recipe::kSampleVanuId))));
  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  {
    std::optional<testsupport::PermissionsApply> asAUser;
    if (fault == Fault::NoAccess) asAUser.emplace();
    ASSERT_NO_FATAL_FAILURE(expectFaultHolds(kept, fault));
    relaunchAsANewProcess();
    EXPECT_EQ(shareSettingsAsShown().at("vanu"), "未绑定");
    dismissOverlays();
    const std::size_t logInsBefore = standin().requests().withPathEnding("login_md5.php").size();
    kit::AlertView::clearShownLog();
    EXPECT_EQ(logInTheSavedUser(), std::optional(VanuQuickLogin::Failure::NotKept));
    EXPECT_EQ(standin().requests().withPathEnding("login_md5.php").size(), logInsBefore)
        << "a log-in that could not be kept was sent";
    const auto told = alertsTitled(share::kLogInNotKeptTitle);
    ASSERT_EQ(told.size(), 1u) << "the refusal told once";
    EXPECT_NE(told[0].message.find(kept.relative.filename().string()), std::string::npos) << told[0].message;
    if (kept.relative.filename() != "lumora-defaults.json") {
      EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), standins::recipe::kSampleVanuId)
          << "the saved log-in erased";
    }
    endDelegate();
  }
  ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));
  relaunchAsANewProcess();
  EXPECT_EQ(shareSettingsAsShown().at("vanu"), "已绑定") << "once " << kept.relative << " reads again";
  EXPECT_EQ(shareToEveryBoundNetwork().count("vanu"), 1u) << "the community posts";
  endDelegate();
  EXPECT_EQ(accountsAsSaved(), saved) << "the accounts' settings, keys and rows";
}

INSTANTIATE_TEST_SUITE_P(AccountFiles, LogInWhileAccountsUnreadableTest,
                         ::testing::Values(Cell{&keptNamed("ShareInfo"), Fault::NoAccess},
                                           Cell{&keptNamed("ShareInfo"), Fault::DanglingLink},
                                           Cell{&keptNamed("Defaults"), Fault::NoAccess},
                                           Cell{&keptNamed("Defaults"), Fault::DanglingLink},
                                           Cell{&keptNamed("Keychain"), Fault::NoAccess},
                                           Cell{&keptNamed("Keychain"), Fault::DanglingLink}),
                         cellName);

// The settings or the keychain mended while the app runs (the mode put back, the link's target back)
// after a community log-in was refused for it: the user's retry, as the refusal asked, reads the file
// again and logs in with no relaunch, and the log-in is kept.
class MendedBeforeTheRetryTest : public AccountFilesFaultsTest {};

TEST_P(MendedBeforeTheRetryTest, TheRetryLogsInWithoutARelaunch) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  ASSERT_NO_FATAL_FAILURE(seed());
  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  if (IsSkipped()) return;
  {
    std::optional<testsupport::PermissionsApply> asAUser;
    if (fault == Fault::NoAccess || anotherUsers(fault)) asAUser.emplace();
    ASSERT_NO_FATAL_FAILURE(expectFaultHolds(kept, fault));
    relaunchAsANewProcess();
    dismissOverlays();
    kit::AlertView::clearShownLog();
    EXPECT_EQ(logInTheSavedUser(), std::optional(VanuQuickLogin::Failure::NotKept));
    const auto refused = alertsTitled(share::kLogInNotKeptTitle);
    ASSERT_EQ(refused.size(), 1u) << "the refusal told once";
    if (fault == Fault::NoAccess || anotherUsers(fault)) {
      EXPECT_TRUE(toldWithAFix({refused[0].message}, at(kept.relative), fault));
    }
    dismissOverlays();
    ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));  // mended by the user, the app running
    const std::size_t logInsBefore = standin().requests().withPathEnding("login_md5.php").size();
    EXPECT_EQ(logInTheSavedUser(), std::nullopt) << "the retry after " << kept.relative << " was mended";
    EXPECT_EQ(standin().requests().withPathEnding("login_md5.php").size(), logInsBefore + 1);
    // Every account as stored, the database's too: read again, not only written once.
    const auto shown = shareSettingsAsShown();
    for (const Network& network : kNetworks)
      EXPECT_EQ(shown.at(network.key), "已绑定") << network.key << " once " << kept.relative << " was read again";
    endDelegate();
  }
  relaunchAsANewProcess();
  EXPECT_EQ(shareSettingsAsShown().at("vanu"), "已绑定") << "the log-in kept";
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), standins::recipe::kSampleVanuId);
  EXPECT_EQ(shareToEveryBoundNetwork().count("vanu"), 1u) << "the community posts";
  endDelegate();
}

INSTANTIATE_TEST_SUITE_P(AccountFiles, MendedBeforeTheRetryTest,
                         ::testing::Values(Cell{&keptNamed("Defaults"), Fault::NoAccess},
                                           Cell{&keptNamed("Defaults"), Fault::DanglingLink},
                                           Cell{&keptNamed("Keychain"), Fault::NoAccess},
                                           Cell{&keptNamed("ShareInfo"), Fault::NoAccess},
                                           Cell{&keptNamed("ShareInfo"), Fault::OtherOwner},
                                           Cell{&keptNamed("ShareInfo"), Fault::OtherOwnerReadable}),
                         cellName);

// What the user does to one network under a fault, each as its screen does it.
enum class Act {
  UnbindOnPhone,   // 分享设置: the row tapped, 确定 (the community's row logs it out)
  UnbindOnTablet,  // the tablet's 更多 panel: the row tapped, 确定
  SwitchOff,       // the share screen: the network's √ tapped off (its store write, as the screen makes it)
  CommunityLogIn,  // the composer's community log-in with the saved user's name and password
  LogInCancelled,  // a partner log-in started (PartnerAccounts::logIn) and its page closed
  ExpiryTold,      // a post's reply said the token expired (ShareReplies' unbinding)
};

const char* nameOf(Act act) {
  switch (act) {
    case Act::UnbindOnPhone:
      return "UnbindOnPhone";
    case Act::UnbindOnTablet:
      return "UnbindOnTablet";
    case Act::SwitchOff:
      return "SwitchOff";
    case Act::CommunityLogIn:
      return "CommunityLogIn";
    case Act::LogInCancelled:
      return "LogInCancelled";
    case Act::ExpiryTold:
      return "ExpiryTold";
  }
  return "";
}

struct Step {
  Act act;
  const char* network;  // Network::key
};

// Steps of one launch, each on a network of its own, so that what one does is not undone by another
// and each network's last choice is known apart.
struct ActionSet {
  const char* name;
  std::vector<Step> steps;
};

const char* nameOf(const ActionSet& actions) { return actions.name; }

const ActionSet kActionSets[] = {
    {"Phone",
     {{Act::UnbindOnPhone, "sina"},
      {Act::UnbindOnPhone, "tencent"},
      {Act::UnbindOnPhone, "qzone"},
      {Act::UnbindOnPhone, "vanu"}}},
    {"Tablet",
     {{Act::UnbindOnTablet, "sina"},
      {Act::UnbindOnTablet, "tencent"},
      {Act::UnbindOnTablet, "qzone"},
      {Act::CommunityLogIn, "vanu"}}},
    {"ShareScreen", {{Act::SwitchOff, "tencent"}, {Act::LogInCancelled, "sina"}, {Act::ExpiryTold, "qzone"}}},
};

const Network& networkNamed(std::string_view key) {
  return *std::find_if(std::begin(kNetworks), std::end(kNetworks),
                       [&](const Network& network) { return network.key == key; });
}

int shareSettingsRow(std::string_view key) {
  if (key == "vanu") return ShareViewController::kVanuRow;
  if (key == "sina") return ShareViewController::kSinaRow;
  if (key == "tencent") return ShareViewController::kTencentRow;
  return ShareViewController::kQZoneRow;
}

// Whether the question before an unbinding is up (on either idiom).
bool questionShown() {
  for (const auto* alert : kit::AlertView::visibleAlerts())
    if (alert->title() == ShareViewController::kUnbindQuestion ||
        alert->title() == MoreViewController_iPad::kUnbindQuestion)
      return true;
  return false;
}

// A Sina log-in whose page the user closes: the app's own binding forgets the client's session when
// asked to, and its page is closed unanswered.
class ClosedSinaPage : public PartnerAccountBinding {
 public:
  explicit ClosedSinaPage(std::shared_ptr<PartnerAccountBinding> real) : real_(std::move(real)) {}
  void logIn(kit::ViewController&, std::function<void(const PartnerSession&)>, PartnerLogInFailed failed,
             std::function<void()>) override {
    if (failed) failed({.cancelled = true});
  }
  bool logOut() override { return real_ ? real_->logOut() : true; }

 private:
  std::shared_ptr<PartnerAccountBinding> real_;
};

// The accounts' files under each fault, crossed with what the user does to the accounts under it
// (unbind each network on the phone and on the tablet, switch one off on the share screen, log out
// of the community or log in to it, start a partner log-in and close its page, an expiry told),
// then the fault undone and the accounts' database lost as well: every account is what the user
// last chose, as the app took it (a change the app refused was told, and left the account as it
// was), and a share to the networks the share screen picks reaches only those the user chose,
// counted at the stand-ins. An action the screen does not offer under the fault (the account shown
// unbound, so its row logs in) is not made.
class AccountActionsUnderFaultsTest : public AccountFilesFaultsTest {
 protected:
  // The user's last choice of a network, as the app took it.
  struct Choice {
    bool bound = true;
    bool sharing = true;
  };

  void act(const Step& step);
  // The row's state on 分享设置 after the unbinding the user confirmed there, or on the tablet's panel.
  std::string unbindOnPhone(const Network& network);
  std::string unbindOnTablet(const Network& network);

  // The refusals told since `before` name what is at fault (the file, or the folder given to
  // another user, which holds the keychain's file too), with a fix the user can make: a retry only
  // after it, since before it the retry would meet the same file.
  void expectRefusalNamesItsFile(std::size_t before) {
    const auto refusals = alertsTitled(share::kAccountNotSavedTitle);
    const Cell& cell = GetParam();
    const fs::path atFault =
        cell.fault == Fault::FolderNotTheUsers ? at(cell.kept->relative).parent_path() : at(cell.kept->relative);
    for (std::size_t i = before; i < refusals.size(); ++i) {
      const std::string& told = refusals[i].message;
      EXPECT_NE(told.find(atFault.string()), std::string::npos)
          << "a refusal names another file than " << atFault << ": " << told;
      const std::size_t retry = told.find("重试"), fix = std::min(told.find("chmod"), told.find("chown"));
      EXPECT_TRUE(retry == std::string::npos || fix < retry)
          << "a retry offered before a fix, which meets the same file: " << told;
      if (anotherUsers(cell.fault) || cell.fault == Fault::NoAccess) {
        EXPECT_TRUE(toldWithAFix({told}, atFault, cell.fault));
      }
    }
  }

  // 分享设置 shows every account as the user last chose (`as` says which reading this is), `alsoCheck`
  // judges each further, and one share reaches exactly the networks picked.
  void expectAccountsAsChosen(const std::string& as,
                              const std::function<void(const Network&, const Choice&)>& alsoCheck = {}) {
    const auto shown = shareSettingsAsShown();
    std::set<std::string> picked;
    for (const Network& network : kNetworks) {
      const Choice& choice = chosen_.at(network.key);
      EXPECT_EQ(shown.at(network.key), choice.bound ? "已绑定" : "未绑定") << network.key << " " << as;
      if (alsoCheck) alsoCheck(network, choice);
      if (choice.bound && choice.sharing) picked.insert(network.key);
    }
    EXPECT_EQ(shareToEveryPickedNetwork(), picked) << "the networks one share reached";
  }

  std::map<std::string, Choice> chosen_;
  bool refusalTold_ = false;
};

std::string AccountActionsUnderFaultsTest::unbindOnPhone(const Network& network) {
  dismissOverlays();
  ShareViewController* screen = openShareSettings(*delegate);
  if (!screen) {
    ADD_FAILURE() << "分享设置 did not open";
    return "";
  }
  dismissOverlays();  // the notice the first accounts screen of a launch may give, read
  const int row = shareSettingsRow(network.key);
  if (shownState(*screen, row) != "已绑定") return "";  // the row logs in: no unbinding offered
  kit::AlertView::queueAnswer(1);                       // 确定
  kit::TableViewCell* cell = screen->tableView().cellForRow({0, row});
  EXPECT_TRUE(cell && kit::simulate::tap(*cell)) << network.key;
  // The question is answered, the accounts' database judged again if it refused before, and a
  // refusal's alert may follow it.
  EXPECT_TRUE(testsupport::spinUntil([] { return !questionShown() && !share::accountsBeingJudged(); }))
      << "the question stayed";
  kit::processEvents();
  kit::simulate::layoutAll();
  return shownState(*screen, row);
}

std::string AccountActionsUnderFaultsTest::unbindOnTablet(const Network& network) {
  dismissOverlays();
  auto window = std::make_shared<kit::Window>();
  window->makeKeyAndVisible();
  auto panel = std::make_shared<MoreViewController_iPad>();
  auto nav = std::make_shared<kit::NavigationController>(panel);
  window->setRootViewController(nav);
  kit::simulate::layoutAll();
  const int row = shareSettingsRow(network.key);
  const auto state = [&] {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = panel->tableView().cellForRow({0, row});
    auto* label = cell ? dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3)) : nullptr;
    return label ? label->text() : std::string("<no row>");
  };
  std::string after;
  if (state() == "已绑定") {
    kit::AlertView::queueAnswer(1);  // 确定
    kit::TableViewCell* cell = panel->tableView().cellForRow({0, row});
    EXPECT_TRUE(cell && kit::simulate::tap(*cell)) << network.key;
    EXPECT_TRUE(testsupport::spinUntil([] { return !questionShown() && !share::accountsBeingJudged(); }))
        << "the question stayed";
    kit::processEvents();
    after = state();
  }
  window->setRootViewController(nullptr);
  return after;
}

void AccountActionsUnderFaultsTest::act(const Step& step) {
  dismissOverlays();  // what the step before told, read
  const Network& network = networkNamed(step.network);
  Choice& choice = chosen_[network.key];
  const std::size_t refusalsBefore = alertsTitled(share::kAccountNotSavedTitle).size();
  // An unbinding the screen showed done is the user's choice; one refused leaves the account bound
  // and is told.
  const auto unbound = [&](const std::string& after) {
    if (after.empty()) return;  // not offered
    if (after == "未绑定") {
      choice.bound = false;
      return;
    }
    EXPECT_EQ(after, "已绑定") << network.key;
    EXPECT_GT(alertsTitled(share::kAccountNotSavedTitle).size(), refusalsBefore)
        << "the unbinding of " << network.key << " was refused and not told";
    expectRefusalNamesItsFile(refusalsBefore);
  };
  switch (step.act) {
    case Act::UnbindOnPhone:
      return unbound(unbindOnPhone(network));
    case Act::UnbindOnTablet:
      return unbound(unbindOnTablet(network));
    case Act::SwitchOff: {
      // The share screen's √ shows only on an account shown bound; its tap stores the record with
      // sharing off (SendViewController::toggleSharing).
      ShareInfo record = ShareInfoDao().autoLoadShareInfo(network.provider);
      if (!record.on) return;
      record.sharing = false;
      if (share::saveAccount(record)) {
        choice.sharing = false;
      } else {
        EXPECT_GT(alertsTitled(share::kAccountNotSavedTitle).size(), refusalsBefore) << "a refused switch-off untold";
        expectRefusalNamesItsFile(refusalsBefore);
      }
      return;
    }
    case Act::CommunityLogIn: {
      // The same user logs in again: bound, or refused and the saved log-in kept; bound either way.
      VanuQuickLogin login;
      bool ended = false;
      login.onSuccess = [&](const std::string&) { ended = true; };
      login.onFailure = [&](VanuQuickLogin::Failure) { ended = true; };
      login.login(standins::recipe::kSampleVanuId, standins::recipe::kSamplePassword);
      EXPECT_TRUE(testsupport::spinUntil([&] { return ended; })) << "the community log-in never ended";
      return;
    }
    case Act::LogInCancelled: {
      ShareViewController* screen = openShareSettings(*delegate);
      if (!screen) {
        ADD_FAILURE() << "分享设置 did not open";
        return;
      }
      auto real = PartnerAccounts::binding(PartnerAccount::Sina);
      PartnerAccounts::setBinding(PartnerAccount::Sina, std::make_shared<ClosedSinaPage>(real));
      PartnerAccounts::logIn(PartnerAccount::Sina, *screen, {});
      PartnerAccounts::setBinding(PartnerAccount::Sina, real);
      kit::processEvents();
      return;
    }
    case Act::ExpiryTold: {
      // Only a post tells an expiry, and only an account shown bound posts.
      if (!shownBound(network)) return;
      share::expiry::unbindQZone();
      // Ended, or (the store refused it) left whole, to be told again at the next share.
      const auto marked = accountsMarkedBound();
      if (std::find(marked.begin(), marked.end(), network.provider) == marked.end()) choice.bound = false;
      return;
    }
  }
}

TEST_P(AccountActionsUnderFaultsTest, WhatTheUserLastChoseStandsWhenTheDatabaseIsLostToo) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  ASSERT_NO_FATAL_FAILURE(seed());
  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  if (IsSkipped()) return;
  for (const Network& network : kNetworks) chosen_[network.key] = {};
  {
    std::optional<testsupport::PermissionsApply> asAUser;
    if (fault == Fault::NoAccess || anotherUsers(fault) || modeOf(fault)) asAUser.emplace();
    ASSERT_NO_FATAL_FAILURE(expectFaultHolds(kept, fault));
    kit::AlertView::clearShownLog();
    relaunchAsANewProcess();
    ASSERT_NO_FATAL_FAILURE(endTheGuideIfShown(*delegate));
    if (modeOf(fault)) {
      // A file only the user could have written is the user's, whatever its mode: it costs no
      // log-in, refuses no action, and (the keychain, the accounts' database) is narrowed to 0600.
      const auto shown = shareSettingsAsShown();
      for (const Network& network : kNetworks)
        EXPECT_EQ(shown.at(network.key), "已绑定") << network.key << " under " << kept.relative << " of that mode";
      if (kept.relative.filename() != "lumora-defaults.json") {
        struct stat info {};
        ASSERT_EQ(::stat(at(kept.relative).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << kept.relative << " narrowed";
      }
    }
    const std::size_t refusedBefore = alertsTitled(share::kAccountNotSavedTitle).size();
    for (const Step& step : GetParam().actions->steps) {
      SCOPED_TRACE(std::string(nameOf(step.act)) + " " + step.network);
      act(step);
    }
    if (modeOf(fault)) {
      EXPECT_EQ(alertsTitled(share::kAccountNotSavedTitle).size(), refusedBefore)
          << "an action refused under a mode only the user could have written";
    }
    endDelegate();
  }
  ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));
  // The accounts' database lost as well, as a full disk's repair or a careless clean-up leaves it.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    fs::remove(at("Documents/sqlite/shared.sqlite" + std::string(suffix)));

  kit::AlertView::clearShownLog();
  relaunchAsANewProcess();
  expectAccountsAsChosen("as the user last chose", [](const Network& network, const Choice& choice) {
    const ShareInfo account = ShareInfoDao().autoLoadShareInfo(network.provider);
    EXPECT_EQ(account.on && account.sharing, choice.bound && choice.sharing)
        << network.key << " picked on the share screen";
  });
  endDelegate();
}

std::vector<Cell> accountActionCells() {
  std::vector<Cell> cells;
  for (const Kept& kept : kKept) {
    if (!holdsAccounts(kept)) continue;
    for (Fault fault : {Fault::Missing, Fault::ZeroBytes, Fault::Garbage, Fault::NoAccess, Fault::FolderNotTheUsers,
                        Fault::OtherOwnerReadable, Fault::DanglingLink, Fault::Mode0644, Fault::Mode0640,
                        Fault::Mode0400, Fault::Mode0700})
      for (const ActionSet& actions : kActionSets) cells.push_back({&kept, fault, &actions});
  }
  return cells;
}

INSTANTIATE_TEST_SUITE_P(AccountFiles, AccountActionsUnderFaultsTest, ::testing::ValuesIn(accountActionCells()),
                         cellName);
// The accounts' database that reads and takes no write (another user's, open to all for reading, as
// a copy made under sudo leaves it) refuses the user's change, which is told naming the file and the
// chown that gives it back; the user runs it while the app runs and does the same again (an
// unbinding on the phone or on the tablet, a switch-off on the share screen): the retry reads the file
// again and lands, with no relaunch, and every account stays as then stored.
class RetryAfterTheDatabaseMendedTest : public AccountActionsUnderFaultsTest {
 protected:
  // The network's √ on the share screen tapped off, as the user does it; whether it shows off after.
  bool switchOffOnShareScreen(const Network& network);
};

bool RetryAfterTheDatabaseMendedTest::switchOffOnShareScreen(const Network& network) {
  dismissOverlays();
  const std::map<std::string, int> indexes{{"sina", SendViewController::kSina},
                                           {"tencent", SendViewController::kTencent},
                                           {"qzone", SendViewController::kQZone},
                                           {"vanu", SendViewController::kVanu}};
  const int index = indexes.at(network.key);
  auto window = std::make_shared<kit::Window>();
  window->makeKeyAndVisible();
  auto screen = std::make_shared<SendViewController>();
  window->setRootViewController(std::make_shared<kit::NavigationController>(screen));
  kit::simulate::layoutAll();
  kit::Button& button = screen->networkButton(index);
  const auto picture = [&] { return kit::imageName(button.imageForState(kit::ControlState::Normal)); };
  const std::string on = std::string("icon-") + network.key + "_yb.png";
  EXPECT_EQ(picture(), on) << network.key << " shown bound and picked";
  // The strip's page that holds it.
  kit::ScrollView& strip = screen->shareStrip();
  const double page = strip.frame().width();
  strip.setContentOffset({std::floor(button.frame().x() / page) * page, 0}, false);
  kit::simulate::layoutAll();
  EXPECT_TRUE(kit::simulate::tap(button)) << network.key;
  EXPECT_TRUE(testsupport::spinUntil([] { return !share::accountsBeingJudged(); }));
  kit::processEvents();
  const bool off = picture() == std::string("icon-") + network.key + "_close.png";
  if (!off) {
    EXPECT_EQ(picture(), on) << network.key << ": what the store holds";
  }
  window->setRootViewController(nullptr);
  return off;
}

TEST_P(RetryAfterTheDatabaseMendedTest, TheRetriedChangeLandsWithoutARelaunch) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  const Step& step = GetParam().actions->steps.front();
  const Network& network = networkNamed(step.network);
  ASSERT_NO_FATAL_FAILURE(seed());
  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  if (IsSkipped()) return;
  for (const Network& each : kNetworks) chosen_[each.key] = {};
  const auto change = [&] {
    if (step.act != Act::SwitchOff) return act(step);
    if (switchOffOnShareScreen(network)) chosen_[network.key].sharing = false;
  };
  {
    testsupport::PermissionsApply asAUser;
    ASSERT_NO_FATAL_FAILURE(expectFaultHolds(kept, fault));
    relaunchAsANewProcess();
    ASSERT_NO_FATAL_FAILURE(endTheGuideIfShown(*delegate));
    dismissOverlays();
    kit::AlertView::clearShownLog();
    change();
    const auto refused = alertsTitled(share::kAccountNotSavedTitle);
    ASSERT_EQ(refused.size(), 1u) << "the change under the fault refused, and told once";
    EXPECT_TRUE(toldWithAFix({refused[0].message}, at(kept.relative), fault));
    EXPECT_TRUE(chosen_.at(network.key).bound && chosen_.at(network.key).sharing) << "a refused change changed it";
    dismissOverlays();
    ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));  // the chown the alert gave, the app running
    change();
    EXPECT_EQ(alertsTitled(share::kAccountNotSavedTitle).size(), 1u) << "the retry after the fix refused";
    const Choice& choice = chosen_.at(network.key);
    EXPECT_FALSE(choice.bound && choice.sharing) << "the retry did not land";
    const auto shown = shareSettingsAsShown();
    for (const Network& each : kNetworks)
      EXPECT_EQ(shown.at(each.key), chosen_.at(each.key).bound ? "已绑定" : "未绑定") << each.key;
    endDelegate();
  }
  relaunchAsANewProcess();
  expectAccountsAsChosen("as stored");
  endDelegate();
}

const ActionSet kRetriedChanges[] = {
    {"UnbindOnPhone", {{Act::UnbindOnPhone, "sina"}}},
    {"UnbindOnTablet", {{Act::UnbindOnTablet, "tencent"}}},
    {"SwitchOffOnShareScreen", {{Act::SwitchOff, "qzone"}}},
};

std::vector<Cell> retriedChangeCells() {
  std::vector<Cell> cells;
  for (const ActionSet& actions : kRetriedChanges)
    cells.push_back({&keptNamed("ShareInfo"), Fault::OtherOwnerReadable, &actions});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(AccountFiles, RetryAfterTheDatabaseMendedTest, ::testing::ValuesIn(retriedChangeCells()),
                         cellName);
}  // namespace
}  // namespace apptest
