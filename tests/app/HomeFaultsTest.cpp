// Every file and folder the app keeps under its home, crossed with the faults a home meets: a
// launch with the fault, one use of every store (an add, a setting changed, a search, a cache
// write), one more launch before the fault is noticed, the fault undone, two more launches. After it every favourite, list entry, setting and
// bound account is there as before, what a store said it took is there too, no link was replaced,
// and what could not be used was told. The real app's delegate on a real home, the real stores and
// files; faults that need an ordinary user drop root's permission override for their launch.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Simulate.h"
#include "net/Reporting.h"
#include "share/ShareInfoDao.h"
#include "share/atfriends/FriendCacheStore.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/DiskCache.h"
#include "store/Favourites.h"
#include "store/ShopRecordDao.h"
#include "support/DamagedFile.h"
#include "support/FilePermissions.h"
#include "support/SampleRecipe.h"
#include "support/Spin.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

// What a kept thing is to the user, which says what must be told when it cannot be used.
enum class Kind {
  Saved,     // what the user saved or set: its loss or a failure to read it is told
  Record,    // one favourite's record: read when its row is chosen, and told then, not at launch
  Cache,     // fetched again when it cannot be used: told (logged) only when it is there and refused
  Outbox,    // waits to be sent and is removed once sent: as a cache, and a link to it goes with it
  Exchange,  // made again at each launch for the partner apps: nothing to tell
};

// Where each kept thing lies under the home. Plain paths, not kit::Paths, which would make a
// folder that a fault has taken away.
struct Kept {
  const char* name;
  fs::path relative;  // from the home
  bool folder;
  Kind kind;
  std::vector<std::string> toldBy;  // what a log line that tells of it holds (an alert tells too)
};

const Kept kKept[] = {
    {"FavouritesDatabase", "Documents/cook_collect.db", false, Kind::Saved, {"cook_collect.db"}},
    {"ListDatabase", "Documents/cookbook.db", false, Kind::Saved, {"cookbook.db"}},
    {"FavouriteRecords", "Documents/favorite", true, Kind::Saved, {"favorite"}},
    {"ListRecords", "Documents/list", true, Kind::Saved, {"list"}},
    {"OneFavouriteRecord", "Documents/favorite/2", false, Kind::Record, {"favorite/2"}},
    {"Defaults", "Library/Preferences/lumora-defaults.json", false, Kind::Saved, {"lumora-defaults.json"}},
    {"Keychain", "Library/Preferences/keychain.json", false, Kind::Saved, {"keychain"}},
    {"ShareInfo", "Documents/sqlite/shared.sqlite", false, Kind::Saved, {"shared.sqlite", "Could not open db"}},
    {"SearchHistory", "Documents/foodSearchRecord.sqlite", false, Kind::Saved, {"foodSearchRecord.sqlite"}},
    {"FriendCache", "Documents/weibo_friends.sqlite3", false, Kind::Cache, {"weibo_friends.sqlite3"}},
    {"DiskCache", "Library/Caches/DiskCache", true, Kind::Cache, {"DiskCache"}},
    {"CrashReport", "Documents/reporting/crash-report", false, Kind::Outbox, {"crash report", "crash-report"}},
    {"StatisticsQueue", "Documents/reporting/reporting-0", false, Kind::Outbox, {"reporting-0"}},
    {"Board", "Shared/wechat_register.board", false, Kind::Exchange, {}},
};

enum class Fault { Missing, ZeroBytes, Garbage, DanglingLink, HealthyLink, NoAccess, OtherOwner, FolderGone };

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
    case Fault::FolderGone:
      return "FolderGone";
  }
  return "";
}

constexpr Fault kFaults[] = {Fault::Missing,     Fault::ZeroBytes, Fault::Garbage,    Fault::DanglingLink,
                             Fault::HealthyLink, Fault::NoAccess,  Fault::OtherOwner, Fault::FolderGone};

// Whether the launch with the fault must say that the thing could not be used: what the user saved
// whenever it is there and cannot be read or is out of reach; a cache or an outbox only when it is
// there and refused (otherwise it is fetched again, or nothing waits in it). A folder gone as a
// whole leaves no trace the launch could tell from a first start: what would tell of it (the rows
// of missing records, the accounts of missing tokens) is told where it is used.
bool mustBeTold(const Kept& kept, Fault fault) {
  switch (kept.kind) {
    case Kind::Saved:
      return fault == Fault::Garbage || fault == Fault::DanglingLink || fault == Fault::NoAccess ||
             fault == Fault::OtherOwner;
    case Kind::Cache:
    case Kind::Outbox:
      return fault == Fault::NoAccess || fault == Fault::OtherOwner;
    case Kind::Record:
    case Kind::Exchange:
      return false;
  }
  return false;
}

// Whether undoing the fault put the user's own copy over `relative`, which the launch with the
// fault had made anew: what was written to it then is gone by the user's hand (a backup put back).
bool undoPutsBackOver(const Kept& kept, Fault fault, const fs::path& relative) {
  if (fault == Fault::FolderGone) return relative.parent_path() == kept.relative.parent_path();
  return relative == kept.relative && (fault == Fault::Missing || fault == Fault::ZeroBytes || fault == Fault::Garbage);
}

// Nobody's: the user of the faults "owned by another user".
constexpr uid_t kOtherUser = 65534;

const Ids kSeeded{"1", "2", "3"};
const std::string kAdded = "4";
constexpr const char* kSeededSearch = "红烧肉";
constexpr const char* kAddedSearch = "鱼香肉丝";
constexpr const char* kCrashMarker = "seeded-crash-stack";
constexpr const char* kEventMarker = "seeded-event";
const std::map<std::string, std::string> kTokens{{"sina", "sina-token"}, {"qq", "qq-token"}};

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

std::vector<Ownership> giveToAnotherUser(const fs::path& root) {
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
    (void)::chmod(path.c_str(), S_ISDIR(info.st_mode) ? 0700 : 0600);
  }
  return before;
}

void giveBack(const std::vector<Ownership>& before) {
  for (const Ownership& o : before) {
    (void)::lchown(o.path.c_str(), o.uid, o.gid);
    (void)::chmod(o.path.c_str(), o.mode);
  }
}

struct Cell {
  const Kept* kept;
  Fault fault;
};

void PrintTo(const Cell& cell, std::ostream* out) { *out << cell.kept->name << " " << nameOf(cell.fault); }

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
  return std::string(info.param.kept->name) + "_" + nameOf(info.param.fault);
}

std::vector<Cell> everyCell() {
  std::vector<Cell> cells;
  for (const Kept& kept : kKept)
    for (Fault fault : kFaults) cells.push_back({&kept, fault});
  return cells;
}

class HomeFaultsTest : public AppTest, public ::testing::WithParamInterface<Cell> {
 protected:
  fs::path at(const fs::path& relative) { return home().path() / relative; }
  fs::path away(const char* what) { return home().path() / "away" / what; }

  void seed();
  void applyFault(const Kept& kept, Fault fault);
  void undoFault(const Kept& kept, Fault fault);
  void launchAndLook();
  void look();
  // Alerts shown since the last call, each told at most once.
  std::size_t alertsToldOnce();
  void useEveryStore();
  void expectNothingLost(const Kept& kept, Fault fault);

  bool addedFavourite_ = false;
  bool addedListEntry_ = false;
  bool settingSaved_ = false;
  bool searchAdded_ = false;
  std::vector<Ownership> owners_;
  std::optional<testsupport::ModeFor> mode_;
};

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

void HomeFaultsTest::seed() {
  relaunch();
  for (const std::string& id : kSeeded) {
    ASSERT_TRUE(favourites::add(testsupport::sampleRecipe(id)));
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(testsupport::sampleRecipe(id)));
  }
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.set("showGuideView", false);
  defaults.set("download-image-wwan", true);
  defaults.set("version_not_remind", "9.9");
  const double monthAhead = kit::secondsSince1970() + 30 * 86400;
  defaults.set("sina-weibo-oauth-expireTime", kit::Date{monthAhead});
  defaults.set("qq-expireTime", monthAhead);
  ASSERT_TRUE(defaults.synchronize());
  ShareInfoDao accounts;
  ASSERT_TRUE(accounts.insert({"sina", kTokens.at("sina"), "", "oauth", "1001", true, true}));
  ASSERT_TRUE(accounts.insert({"qq", kTokens.at("qq"), "qq-secret", "oauth", "1002", true, true}));
  ShopRecordDao history;
  ASSERT_TRUE(history.createDatabase());
  ASSERT_TRUE(history.addSearchRecord(kSeededSearch, "2026-12-01"));
  ASSERT_EQ(DBOper::import_friends("sina_1001", {{"7", "好友", "", false}}), 0);
  ASSERT_TRUE(DiskCache::sharedCache().setString("seeded-entry", "kept", DiskCache::kRecipeListLifetime));
  endDelegate();
  // Left by the last run: a crash report and a queued event, sent at the next launch.
  ASSERT_TRUE(kit::files::writeAtomically(at("Documents/reporting/crash-report"),
                                          std::string("appkey=x&ver=1\n") + kCrashMarker));
  ASSERT_TRUE(kit::files::writeAtomically(at("Documents/reporting/reporting-0"),
                                          std::string("event_id=77&event_time=1&marker=") + kEventMarker + "\r\n"));
  for (const Kept& kept : kKept) ASSERT_TRUE(fs::exists(at(kept.relative))) << kept.relative;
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
      owners_ = giveToAnotherUser(path);
      break;
    case Fault::FolderGone:
      fs::rename(path.parent_path(), away("folder"));
      break;
  }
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
      break;
    case Fault::NoAccess:
      mode_.reset();
      break;
    case Fault::OtherOwner:
      giveBack(owners_);
      break;
    case Fault::FolderGone:
      putBack(away("folder"), path.parent_path());
      break;
  }
}

// A launch as a process start would make it, and a look at the favourites and the list, whose
// screens check their records when shown.
void HomeFaultsTest::launchAndLook() {
  relaunch();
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

std::size_t HomeFaultsTest::alertsToldOnce() {
  std::set<std::string> told;
  for (const auto& alert : kit::AlertView::shownLog())
    EXPECT_TRUE(told.insert(alert.message).second) << "told twice in one launch: " << alert.message;
  const std::size_t shown = kit::AlertView::shownLog().size();
  kit::AlertView::clearShownLog();
  return shown;
}

// One use of every store, as the screens make it (the table is about what the stores do with
// their files, so the stores are called as the screens call them).
void HomeFaultsTest::useEveryStore() {
  addedFavourite_ = favourites::add(testsupport::sampleRecipe(kAdded));
  addedListEntry_ = CookbookDBTools::addCookItemToListDB(testsupport::sampleRecipe(kAdded));
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.set("apns-open", false);
  settingSaved_ = defaults.synchronize().has_value();
  ShopRecordDao history;
  searchAdded_ = history.createDatabase() && history.addSearchRecord(kAddedSearch, "2026-12-02");
  (void)DiskCache::sharedCache().setString("used-entry", "written");
}

void HomeFaultsTest::expectNothingLost(const Kept& kept, Fault fault) {
  Ids favourites = kSeeded, list = kSeeded;
  if (addedFavourite_) favourites.insert(kAdded);
  if (addedListEntry_) list.insert(kAdded);
  EXPECT_EQ(favouriteIds(), favourites) << "favourites";
  EXPECT_EQ(listIds(), list) << "shopping list";
  for (const std::string& id : favourites)
    EXPECT_TRUE(CookItemArchive::readRecord(CookItemArchive::kFavoriteFolder, id)) << "favourite record " << id;
  for (const std::string& id : list)
    EXPECT_TRUE(CookItemArchive::readRecord(CookItemArchive::kListFolder, id)) << "list record " << id;

  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  EXPECT_FALSE(defaults.boolForKey("showGuideView")) << "the guide was seen";
  EXPECT_TRUE(defaults.boolForKey("download-image-wwan")) << "the 2G/3G switch";
  EXPECT_EQ(defaults.stringForKey("version_not_remind"), "9.9") << "不再提醒";
  if (settingSaved_ && !undoPutsBackOver(kept, fault, "Library/Preferences/lumora-defaults.json")) {
    EXPECT_FALSE(defaults.boolForKey("apns-open")) << "a setting said saved";
  }

  ShareInfoDao accounts;
  for (const auto& [provider, token] : kTokens) {
    const auto stored = accounts.executeQuery("select shareOn from share_info where provider=?", {provider});
    const bool markedBound = stored && !stored->empty() && stored->front().at("shareOn") == "1";
    const auto row = accounts.loadShareInfo(provider);
    const bool bound = markedBound && row && row->on && row->token == token;
    // An account is bound only while its token reads back.
    if (markedBound) {
      EXPECT_TRUE(bound) << provider << " marked bound without its token";
    }
    // A fault that reaches the keychain (the file, or the preferences folder that holds it) may
    // cost the tokens, and with them the binding; no other fault may.
    const bool keychainFaulted = kept.relative.filename() == "keychain.json" ||
                                 (fault == Fault::FolderGone && kept.relative.parent_path() == "Library/Preferences");
    if (!keychainFaulted) {
      EXPECT_TRUE(bound) << provider << " no longer bound";
    }
  }

  const auto keywords = searches();
  const auto has = [&](const char* keyword) {
    return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
  };
  EXPECT_TRUE(has(kSeededSearch)) << "search history";
  if (searchAdded_ && !undoPutsBackOver(kept, fault, "Documents/foodSearchRecord.sqlite")) {
    EXPECT_TRUE(has(kAddedSearch)) << "a search said recorded";
  }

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

  // An outbox's link goes with what it held once that was sent.
  if ((fault == Fault::DanglingLink || fault == Fault::HealthyLink) && kept.kind != Kind::Outbox) {
    const fs::path path = at(kept.relative);
    EXPECT_TRUE(fs::is_symlink(path)) << path << " is a link no more";
    if (fs::is_symlink(path)) {
      EXPECT_EQ(fs::read_symlink(path), away("target"));
    }
  }
}

TEST_P(HomeFaultsTest, NothingSavedIsLostAndWhatCannotBeUsedIsTold) {
  const Kept& kept = *GetParam().kept;
  const Fault fault = GetParam().fault;
  if (kept.folder && (fault == Fault::ZeroBytes || fault == Fault::Garbage))
    GTEST_SKIP() << "not applicable: a folder has no bytes";
  ASSERT_NO_FATAL_FAILURE(seed());

  ASSERT_NO_FATAL_FAILURE(applyFault(kept, fault));
  std::vector<std::string> warnings;
  std::size_t alertsAtFault = 0;
  {
    WarningCapture capture;
    kit::AlertView::clearShownLog();
    // An ordinary user, for whom a file's mode and owner hold.
    std::optional<testsupport::PermissionsApply> asAUser;
    if (fault == Fault::NoAccess || fault == Fault::OtherOwner) asAUser.emplace();
    launchAndLook();
    useEveryStore();
    look();  // what was just added, and what the screens do with the fault
    alertsAtFault = alertsToldOnce();
    // The next start, before the fault is noticed: a start-up pass meets the add's new files.
    launchAndLook();
    alertsAtFault += alertsToldOnce();
    endDelegate();
    warnings = capture.lines();
  }
  ASSERT_NO_FATAL_FAILURE(undoFault(kept, fault));
  launchAndLook();
  kit::AlertView::clearShownLog();
  launchAndLook();
  std::vector<std::string> lastAlerts;
  for (const auto& alert : kit::AlertView::shownLog()) lastAlerts.push_back(alert.message);
  EXPECT_EQ(lastAlerts, std::vector<std::string>{}) << "the last launch, on a sound home, had something to tell";

  expectNothingLost(kept, fault);
  if (mustBeTold(kept, fault)) {
    const bool logged = std::any_of(warnings.begin(), warnings.end(), [&](const std::string& line) {
      return std::any_of(kept.toldBy.begin(), kept.toldBy.end(),
                         [&](const std::string& word) { return line.find(word) != std::string::npos; });
    });
    std::string lines;
    for (const std::string& line : warnings) lines += "\n  " + line;
    EXPECT_TRUE(alertsAtFault > 0 || logged) << "nothing was told of " << kept.relative << "; logged:" << lines;
  }
  endDelegate();
}

INSTANTIATE_TEST_SUITE_P(EveryKeptFile, HomeFaultsTest, ::testing::ValuesIn(everyCell()), cellName);

}  // namespace
}  // namespace apptest
