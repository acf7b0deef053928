// Sina Weibo and the community bound as the app binds them, through launches where their clients
// could not post: the settings file that holds Sina Weibo's expiry time and the community's log-in
// id damaged or empty (set aside, the launch starts from defaults) or out of reach (its link's
// target away), or Sina Weibo's expiry time past. Share settings shows each unbound at that launch
// and says once why, naming the file; Tencent Weibo, whose client keeps its log-in in the keychain,
// stays bound and no token is removed. Only the expiry reached is written: for every other cause the
// launch that reads the user's file again finds the accounts bound, with no log-in.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <ostream>

#include "AppFixture.h"
#include "ShareSettingsSteps.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/Value.h"
#include "net/VanuUtils.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "share/UnreadableAccounts.h"
#include "support/BoundAccounts.h"
#include "support/DamagedFile.h"
#include "support/KeychainFaults.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using testsupport::seen;
using testsupport::spinUntil;

struct Case {
  const char* name;
  std::function<void()> apply;
  std::function<void()> undo;  // nothing: the fault stays (an expiry reached ends the binding)
  const char* title;
  const char* message;
  std::vector<std::string> markedBound;  // the rows that say bound, as stored, at that launch
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

fs::path settingsFile() { return kit::Paths::preferences() / "lumora-defaults.json"; }
fs::path keptAway() { return kit::Paths::preferences().parent_path() / "dotfiles" / "lumora-defaults.json"; }

// The user's file kept in a backup, then written over with `bytes`; the undo puts the backup back.
std::function<void()> overwrittenWith(std::string bytes) {
  return [bytes] {
    ASSERT_TRUE(kit::files::createDirectories(keptAway().parent_path()));
    ASSERT_TRUE(kit::files::writeAtomically(keptAway(), kit::files::readAll(settingsFile()).value_or("")));
    ASSERT_TRUE(kit::files::writeAtomically(settingsFile(), bytes));
  };
}
void putTheBackupBack() {
  ASSERT_TRUE(kit::files::writeAtomically(settingsFile(), kit::files::readAll(keptAway()).value_or("")));
}

constexpr const char* kDamaged =
    "设置文件 lumora-defaults.json 已损坏，已另存为 lumora-defaults.json.damaged，VANU微博、新浪微博暂时无法分享；"
    "把完好的设置文件放回为 lumora-defaults.json 后无需重新绑定";

const Case kCases[] = {
    {"Garbage",
     overwrittenWith(testsupport::garbage(4096)),
     putTheBackupBack,
     share::kAccountsCannotShareNowTitle,
     kDamaged,
     {"qq", "sina", "vanu"}},
    {"ZeroBytes",
     overwrittenWith(""),
     putTheBackupBack,
     share::kAccountsCannotShareNowTitle,
     kDamaged,
     {"qq", "sina", "vanu"}},
    {"ExpiryPast",
     [] {
       kit::UserDefaults& defaults = kit::UserDefaults::standard();
       kit::Dictionary auth = defaults.dictionaryForKey(SinaWeiboAuthStore::kDefaultsKey);
       auth[SinaWeiboAuthStore::kExpirationDateKey] = kit::Date{kit::secondsSince1970() - 60};
       defaults.set(SinaWeiboAuthStore::kDefaultsKey, auth);
       ASSERT_TRUE(defaults.synchronize());
     },
     nullptr,
     share::kAccountsUnreadableTitle,
     "新浪微博的授权已失效，请重新绑定",
     {"qq", "vanu"}},
    {"LinkTargetAway",
     [] {
       // Kept in a dotfile folder on a disk not mounted this launch.
       ASSERT_TRUE(kit::files::createDirectories(keptAway().parent_path()));
       ASSERT_TRUE(kit::files::move(settingsFile(), keptAway().string() + ".away"));
       ASSERT_EQ(::symlink(keptAway().c_str(), settingsFile().c_str()), 0);
     },
     [] { ASSERT_TRUE(kit::files::move(keptAway().string() + ".away", keptAway())); },
     share::kAccountsCannotShareNowTitle,
     "设置文件 lumora-defaults.json 无法读取，VANU微博、新浪微博暂时无法分享：lumora-defaults.json（",
     {"qq", "sina", "vanu"}},
};

class AccountsThatCannotShareTest : public AppTest, public testing::WithParamInterface<Case> {
 protected:
  // Share settings opened from the home, after the guide a launch on defaults shows and the
  // settings' not-saved notice it brings: the screen.
  ShareViewController* openShareSettingsAsAUser() {
    endTheGuideIfShown(*delegate);
    if (HasFatalFailure()) return nullptr;
    kit::processEvents();
    // An unreadable settings file is told at the launch, in front of the screen the user wants.
    for (const char* title : {app::AppDelegate::kSettingsUnreadTitle, app::AppDelegate::kSettingsNotSavedTitle}) {
      if (!alertsTitled(title).empty() && !tapAlertButton("确定")) return nullptr;
    }
    return openShareSettings(*delegate);
  }
  static std::string keychainText() { return kit::files::readAll(testsupport::keychainFile()).value_or(""); }
};

TEST_P(AccountsThatCannotShareTest, ShowUnboundSaySoAndComeBackWithTheirFile) {
  const Case& c = GetParam();
  kit::UserDefaults::standard().set("showGuideView", false);
  testsupport::bindSinaAndTencentForAWeek();
  if (HasFatalFailure()) return;
  // The community as its log-in binds it: the id in the settings, the password in the keychain.
  ASSERT_TRUE(VanuUtils::saveUserId("3001", "cook-pass", "cook", ""));
  ASSERT_TRUE(ShareInfoDao(ShareInfoDao::openUserDb()).insert({"vanu", "3001", "3001", "xauth", "3001", true, true}));
  const std::string secrets = keychainText();
  c.apply();
  if (HasFatalFailure()) return;
  const bool expired = c.undo == nullptr;

  kit::AlertView::clearShownLog();
  relaunch();
  ShareViewController* screen = openShareSettingsAsAUser();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(spinUntil([&] { return seen(alertsTitled(c.title).size()) == 1; }));
  // A file that is there but cannot be read is named with its path and the fix after these words.
  EXPECT_TRUE(alertsTitled(c.title)[0].message.starts_with(c.message)) << alertsTitled(c.title)[0].message;
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "已绑定") << "its log-in is in the keychain";
  EXPECT_EQ(shownState(*screen, ShareViewController::kVanuRow), expired ? "已绑定" : "未绑定");
  EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("sina").on) << "what the share screens read";
  EXPECT_EQ(accountsMarkedBound(), c.markedBound);
  // Only an expiry ends a binding, and it takes the account's token and sharing choice with it, so
  // that no repair binds it again; every other cause removes nothing.
  const auto before = kit::Value::fromJson(secrets);
  ASSERT_TRUE(before && before->asDictionary());
  kit::Dictionary left = *before->asDictionary();
  if (expired) {
    for (const char* key : {"lumora.share_info.token\nsina", "lumora.share_info.sharing\nsina"}) {
      EXPECT_EQ(left.erase(key), 1u) << key;
    }
  }
  const auto after = kit::Value::fromJson(keychainText());
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, kit::Value(left)) << "the keychain's entries";
  ASSERT_TRUE(tapAlertButton("确定"));

  if (!expired) c.undo();
  if (HasFatalFailure()) return;
  kit::AlertView::clearShownLog();
  relaunch();
  screen = openShareSettingsAsAUser();
  ASSERT_NE(screen, nullptr);
  kit::processEvents();
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), expired ? "未绑定" : "已绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "已绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kVanuRow), "已绑定") << "no log-in asked";
  EXPECT_TRUE(alertsTitled(c.title).empty()) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Launches, AccountsThatCannotShareTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace apptest
