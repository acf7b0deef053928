// Sina Weibo bound as the app binds it, through launches where its client could not post: the
// settings file that held its expiry time damaged or empty (set aside, the launch starts from
// defaults), or its expiry time past. Share settings shows it unbound at that launch, says why once
// naming it, and no later launch shows it bound, while Tencent Weibo, whose client keeps its log-in
// in the keychain, stays bound; no token is removed. A settings file that cannot be read this
// launch (its link's target away) shows it unbound for that launch only: nothing is written, and the
// launch that reads the file again finds it bound.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "AppFixture.h"
#include "ShareSettingsSteps.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "share/UnreadableAccounts.h"
#include "support/BoundAccounts.h"
#include "support/DamagedFile.h"
#include "support/KeychainFaults.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using testsupport::spinUntil;

struct Case {
  const char* name;
  std::function<void()> apply;
  std::function<void()> undo;  // nothing: the fault stays (what was lost is lost)
  const char* title;
  const char* message;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

fs::path settingsFile() { return kit::Paths::preferences() / "lumora-defaults.json"; }
fs::path keptAway() { return kit::Paths::preferences().parent_path() / "dotfiles" / "lumora-defaults.json"; }

const Case kCases[] = {
    {"Garbage", [] { ASSERT_TRUE(kit::files::writeAtomically(settingsFile(), testsupport::garbage(4096))); }, nullptr,
     share::kAccountsUnreadableTitle, "新浪微博的授权已失效，请重新绑定"},
    {"ZeroBytes", [] { ASSERT_TRUE(kit::files::writeAtomically(settingsFile(), "")); }, nullptr,
     share::kAccountsUnreadableTitle, "新浪微博的授权已失效，请重新绑定"},
    {"ExpiryPast",
     [] {
       kit::UserDefaults& defaults = kit::UserDefaults::standard();
       kit::Dictionary auth = defaults.dictionaryForKey(SinaWeiboAuthStore::kDefaultsKey);
       auth[SinaWeiboAuthStore::kExpirationDateKey] = kit::Date{kit::secondsSince1970() - 60};
       defaults.set(SinaWeiboAuthStore::kDefaultsKey, auth);
       ASSERT_TRUE(defaults.synchronize());
     },
     nullptr, share::kAccountsUnreadableTitle, "新浪微博的授权已失效，请重新绑定"},
    {"LinkTargetAway",
     [] {
       // Kept in a dotfile folder on a disk not mounted this launch.
       ASSERT_TRUE(kit::files::createDirectories(keptAway().parent_path()));
       ASSERT_TRUE(kit::files::move(settingsFile(), keptAway().string() + ".away"));
       ASSERT_EQ(::symlink(keptAway().c_str(), settingsFile().c_str()), 0);
     },
     [] { ASSERT_TRUE(kit::files::move(keptAway().string() + ".away", keptAway())); },
     share::kAccountsCannotShareNowTitle, "设置文件无法读取，新浪微博本次无法分享；设置文件恢复后无需重新绑定"},
};

class AccountsThatCannotShareTest : public AppTest, public testing::WithParamInterface<Case> {
 protected:
  // Share settings opened from the home, after the guide a launch on defaults shows and the
  // settings' not-saved notice it brings: the screen.
  ShareViewController* openShareSettingsAsAUser() {
    endTheGuideIfShown(*delegate);
    if (HasFatalFailure()) return nullptr;
    kit::processEvents();
    if (!alertsTitled(app::AppDelegate::kSettingsNotSavedTitle).empty() && !tapAlertButton("确定")) return nullptr;
    return openShareSettings(*delegate);
  }
  static std::string keychainText() { return kit::files::readAll(testsupport::keychainFile()).value_or(""); }
};

TEST_P(AccountsThatCannotShareTest, ShowUnboundAndSaySoWhileTheirTokensStay) {
  const Case& c = GetParam();
  kit::UserDefaults::standard().set("showGuideView", false);
  testsupport::bindSinaAndTencentForAWeek();
  if (HasFatalFailure()) return;
  const std::string secrets = keychainText();
  c.apply();
  if (HasFatalFailure()) return;
  const bool passing = c.undo != nullptr;

  kit::AlertView::clearShownLog();
  relaunch();
  ShareViewController* screen = openShareSettingsAsAUser();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(spinUntil([&] { return alertsTitled(c.title).size() == 1; }));
  EXPECT_EQ(alertsTitled(c.title)[0].message, c.message);
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "已绑定") << "its log-in is in the keychain";
  EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("sina").on) << "what the share screens read";
  const std::vector<std::string> marked =
      passing ? std::vector<std::string>{"qq", "sina"} : std::vector<std::string>{"qq"};
  EXPECT_EQ(accountsMarkedBound(), marked);
  EXPECT_EQ(keychainText(), secrets) << "no token removed";
  ASSERT_TRUE(tapAlertButton("确定"));

  if (passing) c.undo();
  if (HasFatalFailure()) return;
  kit::AlertView::clearShownLog();
  relaunch();
  screen = openShareSettingsAsAUser();
  ASSERT_NE(screen, nullptr);
  kit::processEvents();
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), passing ? "已绑定" : "未绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "已绑定");
  EXPECT_TRUE(alertsTitled(c.title).empty()) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Launches, AccountsThatCannotShareTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace apptest
