// Accounts bound in share_info whose tokens the keychain file no longer gives back (the file
// damaged, cut short, without the tokens, or gone), through the real launch: they show unbound at
// each launch while the tokens are out of reach, the first accounts screen of each says why once,
// naming the keychain file, and nothing is written on that launch's word; the file put back, the
// accounts are bound again with no log-in. An expiry reached, which does unbind, is told until seen.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "AppFixture.h"
#include "ShareSettingsSteps.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "share/ShareInfoDao.h"
#include "share/UnreadableAccounts.h"
#include "support/BoundAccounts.h"
#include "support/KeychainFaults.h"
#include "support/LogCapture.h"
#include "support/Spin.h"

namespace apptest {
namespace {

using testsupport::KeychainFault;
using testsupport::seen;
using testsupport::spinUntil;

class LostTokensAtLaunchTest : public AppTest, public testing::WithParamInterface<KeychainFault> {
 protected:
  static std::size_t notices() { return alertsTitled(share::kAccountsCannotShareNowTitle).size(); }
  // What the first launch says: a file that does not parse is set aside as damaged; in any other
  // the tokens are simply not there, as they are not at the later launches.
  static std::string firstNotice(KeychainFault fault) {
    const bool damaged = fault == KeychainFault::Garbage || fault == KeychainFault::CutShort;
    return damaged ? kDamaged : kNotThere;
  }
  static constexpr const char* kDamaged =
      "钥匙串文件 keychain.json 已损坏，已另存为 keychain.json.damaged，新浪微博、腾讯微博暂时无法分享；"
      "把完好的文件放回为 keychain.json 后无需重新绑定";
  static constexpr const char* kNotThere =
      "钥匙串文件 keychain.json 中没有新浪微博、腾讯微博的密钥，暂时无法分享；放回原文件后无需重新绑定";
};

TEST_P(LostTokensAtLaunchTest, ShowUnboundSaySoEachLaunchAndComeBackWithTheFile) {
  // Sina Weibo and Tencent Weibo bound as the app binds them, their tokens a week from expiry, and
  // the keychain file then broken (the user keeps a copy).
  kit::UserDefaults::standard().set("showGuideView", false);
  testsupport::bindSinaAndTencentForAWeek();
  if (HasFatalFailure()) return;
  const std::string keychain = kit::files::readAll(testsupport::keychainFile()).value_or("");
  testsupport::breakKeychain(GetParam());
  if (HasFatalFailure()) return;
  testsupport::LogCapture log;

  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the launch that meets the fault" : "a later launch");
    kit::AlertView::clearShownLog();
    relaunch();
    EXPECT_EQ(accountsMarkedBound(), (std::vector<std::string>{"qq", "sina"})) << "nothing written";
    EXPECT_EQ(notices(), 0u) << "told by the screen that shows the accounts";
    ShareViewController* screen = openShareSettings(*delegate);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(spinUntil([] { return seen(notices()) == 1; }));
    // (A later launch of this test process still knows the damaged file it set aside.)
    if (first) {
      EXPECT_EQ(alertsTitled(share::kAccountsCannotShareNowTitle)[0].message, firstNotice(GetParam()));
    }
    EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
    EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "未绑定");
    ASSERT_TRUE(tapAlertButton("确定"));
    screen = openShareSettings(*delegate);
    ASSERT_NE(screen, nullptr);
    kit::processEvents();
    EXPECT_EQ(notices(), 1u) << "said once a launch";
  }
  for (const char* key : {"sina-weibo-oauth-expireTime", "qq-expireTime", SinaWeiboAuthStore::kDefaultsKey})
    EXPECT_TRUE(kit::UserDefaults::standard().hasValue(key)) << key << " removed";

  // The user's copy put back: both bound again, with nothing more to say.
  ASSERT_TRUE(kit::files::writeAtomically(testsupport::keychainFile(), keychain, 0600));
  kit::AlertView::clearShownLog();
  relaunch();
  ShareViewController* screen = openShareSettings(*delegate);
  ASSERT_NE(screen, nullptr);
  kit::processEvents();
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "已绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "已绑定");
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
  EXPECT_FALSE(log.contains("sina-token")) << "no secret in the log";
}

// A keychain file an earlier version set aside on refusing it (as "keychain.json.refused", still of
// the mode it was refused for, 0644) holds the tokens the keychain now lacks: the notice names it
// and says how to put it back, and put back as it says, as it is, every account is bound again. A
// keychain file narrowed to 0600 is told in that notice.
class KeychainSetAsideEarlierTest : public AppTest {};

TEST_F(KeychainSetAsideEarlierTest, IsNamedAndPutBackAsItIsBindsEveryAccount) {
  kit::UserDefaults::standard().set("showGuideView", false);
  testsupport::bindSinaAndTencentForAWeek();
  if (HasFatalFailure()) return;
  const auto file = testsupport::keychainFile();
  const auto refused = file.string() + ".refused";
  ASSERT_TRUE(kit::files::move(file, refused));
  ASSERT_EQ(::chmod(refused.c_str(), 0644), 0);
  // The new file a copy too: narrowed, and told with the notice it is read for.
  ASSERT_TRUE(kit::files::writeAtomically(file, "{}", 0644));

  kit::AlertView::clearShownLog();
  relaunch();
  ShareViewController* screen = openShareSettings(*delegate);
  ASSERT_NE(screen, nullptr);
  const auto told = [] { return alertsTitled(share::kAccountsCannotShareNowTitle); };
  ASSERT_TRUE(spinUntil([&] { return seen(told().size()) == 1; }));
  EXPECT_EQ(told()[0].message,
            "钥匙串文件 keychain.json 中没有新浪微博、腾讯微博的密钥，暂时无法分享；它们可能在之前另存的 "
            "keychain.json.refused 中，把该文件改名为 keychain.json 放回后无需重新绑定\n"
            "钥匙串文件 keychain.json 的权限原为 0644，已改为只有本人可以读写（0600）");
  ASSERT_TRUE(tapAlertButton("确定"));
  endDelegate();

  ASSERT_TRUE(kit::files::remove(file));
  ASSERT_TRUE(kit::files::move(refused, file));
  kit::AlertView::clearShownLog();
  relaunch();
  screen = openShareSettings(*delegate);
  ASSERT_NE(screen, nullptr);
  kit::processEvents();
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "已绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "已绑定");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "narrowed once read";
}

// An expiry reached is the one cause that unbinds an account, and its notice is kept in the user
// database until the user has seen it: a launch that opens no accounts screen leaves it for the
// first one of a later launch, and a launch that ends with the alert up (no button pressed) tells it
// again at the next.
class ExpiredAccountNoticeTest : public AppTest {
 protected:
  static std::size_t notices() { return alertsTitled(share::kAccountsUnreadableTitle).size(); }
  static constexpr const char* kSinaExpired = "新浪微博的授权已失效，请重新绑定";
};

TEST_F(ExpiredAccountNoticeTest, TheNoticeWaitsForALaterLaunchUntilSeen) {
  kit::UserDefaults::standard().set("showGuideView", false);
  testsupport::bindSinaAndTencentForAWeek();
  if (HasFatalFailure()) return;
  // Sina Weibo's log-in has reached its expiry time since.
  const double past = kit::secondsSince1970() - 60;
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.set("sina-weibo-oauth-expireTime", kit::Date{past});
  defaults.set(SinaWeiboAuthStore::kDefaultsKey,
               kit::Dictionary{{SinaWeiboAuthStore::kUserIDKey, "1"},
                               {SinaWeiboAuthStore::kExpirationDateKey, kit::Date{past}}});
  ASSERT_TRUE(defaults.synchronize());
  kit::AlertView::clearShownLog();
  relaunch();  // unbinds it, and shows only the home
  EXPECT_EQ(accountsMarkedBound(), std::vector<std::string>{"qq"});
  EXPECT_EQ(notices(), 0u) << "told by the screen that shows the accounts";

  for (const char* launch : {"ended with the alert up", "the alert seen"}) {
    SCOPED_TRACE(launch);
    // The process ends with the alert up: it goes with it, no button pressed.
    for (kit::AlertView* left : kit::AlertView::visibleAlerts()) {
      left->onClick = nullptr;
      left->dismissWithClickedButtonIndex(0, false);
    }
    kit::AlertView::clearShownLog();
    relaunch();
    ShareViewController* screen = openShareSettings(*delegate);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(spinUntil([] { return seen(notices()) == 1; }));
    EXPECT_EQ(alertsTitled(share::kAccountsUnreadableTitle)[0].message, kSinaExpired);
    EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
    EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "已绑定");
  }
  ASSERT_TRUE(tapAlertButton("确定"));

  kit::AlertView::clearShownLog();
  relaunch();
  ASSERT_NE(openShareSettings(*delegate), nullptr);
  kit::processEvents();
  EXPECT_EQ(notices(), 0u) << "seen: not told again";
}

INSTANTIATE_TEST_SUITE_P(KeychainFaults, LostTokensAtLaunchTest, testing::ValuesIn(testsupport::kEveryKeychainFault),
                         [](const testing::TestParamInfo<KeychainFault>& fault) {
                           return testsupport::name(fault.param);
                         });

}  // namespace
}  // namespace apptest
