// The request screen base: its requests die with it, its two alerts come once per screen, and the
// log-in sheet shows only without a logged-in user.

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "kit/UserDefaults.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "support/Spin.h"
#include "ui/RequestUIViewController.h"

namespace hometest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

class QuietScreen : public RequestUIViewController {
 public:
  explicit QuietScreen(bool alertsOnFailure = true) { setFailshowDone(!alertsOnFailure); }
};

using RequestScreenTest = HomeTest;

TEST_F(RequestScreenTest, EachAlertAtMostOncePerScreen) {
  auto screen = std::make_shared<QuietScreen>();
  screen->showAlertWithNoNetwork(true);  // a caller that asks for no alert
  EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), 0);
  for (int i = 0; i < 2; ++i) {
    screen->showAlertWhenFail();
    screen->showAlertWithNoNetwork();
  }
  EXPECT_EQ(alertsTitled(RequestUIViewController::kRequestFailedTitle), 1);
  EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), 1);
  const auto& shown = kit::AlertView::shownLog().front();
  EXPECT_EQ(shown.message, "");
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"确定"}));

  QuietScreen another;
  another.showAlertWhenFail();
  EXPECT_EQ(alertsTitled(RequestUIViewController::kRequestFailedTitle), 2);
  QuietScreen silent(false);
  silent.showAlertWhenFail();
  EXPECT_EQ(alertsTitled(RequestUIViewController::kRequestFailedTitle), 2);
}

// A screen that goes while its requests and queue run hears nothing of them; the requests stop.
// The stand-in holds both answers until the screen has gone.
TEST_F(RequestScreenTest, ScreenReleasedWhileRequestsRunIsNotCalledBack) {
  standin().misbehaviour().add({standins::Fault::Hold, {}, "", -1});
  int callbacks = 0;
  auto screen = std::make_shared<QuietScreen>();
  auto request = screen->createRequest(
      standin().url("API/vanu_cookbook/get_cookbook_hotkey.php?s=1&l=10"), [&](kit::HttpRequest&) { ++callbacks; },
      [&](kit::HttpRequest&) { ++callbacks; }, 15);
  request->start(screen->lifeGuard());
  auto queue = screen->createRequestQueueWithMaxConcurrentOperationCount(
      2, [&](kit::HttpRequest&) { ++callbacks; }, [&](kit::HttpRequest&) { ++callbacks; });
  queue->add(screen->createRequestForQueue(standin().url("API/vanu_cookbook/get_cookbook_tips.php?keyword=a&l=5"), 15));
  queue->go(screen->lifeGuard());
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().count()) == 2; }));
  screen.reset();
  standin().misbehaviour().clear();
  // Both requests' outcomes have reached the main thread (answered or dropped): nobody heard of them.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(request->isCancelled());
}

// Requests that ended are not kept: a screen that lives long stays small.
TEST_F(RequestScreenTest, KeepsOnlyRequestsThatMayStillCallBack) {
  auto screen = std::make_shared<QuietScreen>();
  for (int i = 0; i < 3; ++i) {
    auto request = screen->createRequest(standin().url("API/vanu_cookbook/get_cookbook_hotkey.php?s=1&l=10"));
    request->start(screen->lifeGuard());
    ASSERT_TRUE(spinUntil([&] { return request->isFinished(); }));
  }
  screen->createFormRequest(standin().url("MobileAPI/Other/update_check.php"));
  EXPECT_EQ(screen->requestArray().size(), 1u);
  EXPECT_EQ(screen->requestArray().front()->method(), "POST");
}

TEST_F(RequestScreenTest, LoginSheetOnlyWithoutALoggedInUser) {
  auto screen = std::make_shared<QuietScreen>();
  window().setRootViewController(screen);
  kit::ActionSheet::queueAnswer(2);
  EXPECT_TRUE(screen->showActionSheetWhenNotLogin());
  ASSERT_EQ(kit::ActionSheet::shownLog().size(), 1u);
  const auto& sheet = kit::ActionSheet::shownLog().front();
  EXPECT_EQ(sheet.title, "请登录或注册");
  EXPECT_EQ(sheet.buttons, (std::vector<std::string>{"登录", "注册", "取消"}));
  EXPECT_EQ(sheet.tag, RequestUIViewController::kLoginSheetTag);
  ASSERT_TRUE(spinUntil([] { return kit::ActionSheet::visibleSheets().empty(); }));

  kit::UserDefaults::standard().set("vanu_uid", "10086");
  EXPECT_FALSE(screen->showActionSheetWhenNotLogin());
  EXPECT_EQ(kit::ActionSheet::shownLog().size(), 1u);
  window().setRootViewController(nullptr);
}

}  // namespace
}  // namespace hometest
