// The tablet sign-up at its panel size against the community routes of the recipe stand-in: the
// form's layout and statistics, its whole-text e-mail check among the shared checks, a sign-up
// saving the user, and a refused request.

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "common/Digest.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "net/VanuUtils.h"
#include "recipe/Community.h"
#include "share/AccountHooks.h"
#include "share/ShareInfoDao.h"
#include "support/Spin.h"
#include "tablet/screens/RegViewController_iPad.h"

namespace tablettest {
namespace {

using testsupport::spinUntil;
using TabletRegScreen = RegViewController_iPad;

// Each test gets a freshly presented sign-up form. The form is shown modally over a plain root
// controller, so the sign-up test can see it dismissed by checking that the root presents nothing.
class RegViewController_iPadTest : public TabletTest {
 protected:
  void SetUp() override {
    TabletTest::SetUp();
    // The hooks are shared by the whole process, so they are emptied before a test sets its own.
    // TearDown empties them again because the lambda below captures this fixture and must not
    // outlive it.
    AccountHooks::shared() = {};
    AccountHooks::shared().initUserDb = [this] { ++userDbOpened_; };
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());  // as the app opened it at launch
    root_ = std::make_shared<kit::ViewController>();
    window().setRootViewController(std::make_shared<kit::NavigationController>(root_));
    auto screen = std::make_shared<TabletRegScreen>();
    screen_ = screen.get();
    root_->presentViewController(std::make_shared<kit::NavigationController>(screen), false);
    (void)screen_->view();
  }
  void TearDown() override {
    AccountHooks::shared() = {};
    window().setRootViewController(nullptr);
    root_.reset();
    ShareInfoDao::setUserDb(nullptr);
    TabletTest::TearDown();
  }
  void fill(const std::string& email, const std::string& nick, const std::string& pass) {
    screen_->email()->setText(email);
    screen_->nickName()->setText(nick);
    screen_->passWord()->setText(pass);
  }
  static bool alertShown(const std::string& title) { return alertsTitled(title) > 0; }

  std::shared_ptr<kit::ViewController> root_;
  // Not owned: the presented navigation controller holds the screen. Once a successful sign-up has
  // dismissed it, this pointer should not be used.
  TabletRegScreen* screen_ = nullptr;
  int userDbOpened_ = 0;
};

TEST_F(RegViewController_iPadTest, ThePanelSizedFormCountsItsShowingTwice) {
  EXPECT_EQ(eventsQueued(TabletRegScreen::kShownEvent), 2);
  EXPECT_EQ(screen_->table()->frame(), (kit::Rect{0, 0, 540, 506}));
  EXPECT_EQ(screen_->table()->numberOfRows(0), 0);
  const std::pair<kit::TextField*, const char*> fields[] = {{screen_->email(), "inputbg_up.jpg"},
                                                            {screen_->nickName(), "inputbg_mid.jpg"},
                                                            {screen_->passWord(), "inputbg_down.jpg"}};
  // The three pictures are stacked without gaps, at y 50, 100 and 150. Each field's own frame is
  // relative to its picture, so it stays the same in every row.
  double y = 50;
  for (auto [field, background] : fields) {
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->frame(), (kit::Rect{8, 0, 384, 50}));
    auto* back = dynamic_cast<kit::ImageView*>(field->superview());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->frame(), (kit::Rect{70, y, 400, 50}));
    EXPECT_EQ(kit::imageName(back->image()), background);
    y += 50;
  }
  EXPECT_TRUE(screen_->passWord()->isSecureTextEntry());
  EXPECT_EQ(screen_->passWord()->placeholder(), "6-32个数字、字符或半角标点符号");  // beside the 3-32 check
}

TEST_F(RegViewController_iPadTest, TheChecksInOrderWithTheWholeAddress) {
  struct Case {
    std::string email, nick, pass, alert;  // "" alert: the form is valid
  };
  // Each row fails at the first check it does not meet, so later fields may be wrong too. The
  // address endings mark the limits: one letter and seven are refused, "museum" with six passes.
  // Outer spaces are tolerated, other words around the address are not. Passwords of 2 and 33
  // characters fail, 3 and 32 pass.
  const std::vector<Case> cases = {
      {"", "", "", "请输入Email"},
      {"cook@example.c", "n", "abc", "Email不合法"},
      {"cook@example.abcdefg", "n", "abc", "Email不合法"},
      {"foo cook@example.com bar", "n", "abc", "Email不合法"},
      {"  cook@example.com ", "", "abc", "请输入昵称"},
      {"cook@example.cn", "小厨", "", "请输入密码"},
      {"cook@example.com", "小厨", "ab", "密码不合法,长度需为3-32个字符"},
      {"cook@example.com", "小厨", std::string(33, 'p'), "密码不合法,长度需为3-32个字符"},
      {"cook@example.museum", "小厨", "abc", ""},
      {"cook@example.com", "小厨", std::string(32, 'p'), ""},
  };
  for (const auto& c : cases) {
    // Several rows share an alert title, so the log is emptied for each one to keep the count at
    // exactly 1.
    kit::AlertView::clearShownLog();
    fill(c.email, c.nick, c.pass);
    EXPECT_EQ(screen_->isInputValide(), c.alert.empty()) << c.email << " / " << c.pass;
    if (!c.alert.empty()) {
      EXPECT_EQ(alertsTitled(c.alert), 1) << c.email;
    }
  }
  // The last row left a valid form. It has to be emptied here, or submit would send a request
  // instead of stopping at the checks.
  fill("", "", "");
  screen_->submit();
  EXPECT_EQ(screen_->request(), nullptr);
}

TEST_F(RegViewController_iPadTest, ASignUpSavesTheUserAndARefusedRequestSaysSo) {
  // The fault applies to one request only: the first submit is refused and the second, with the
  // same fields, gets through.
  standin().misbehaviour().add({standins::Fault::Status, {}, "registe_v2.php", 1});
  fill("cook@example.com", "小厨", "secret-pass");
  screen_->submit();
  ASSERT_TRUE(spinUntil([] { return alertShown(RegViewController::kRequestFailed); }));
  EXPECT_TRUE(VanuUtils::loginId().empty());

  screen_->submit();
  // The stored values below are read without further waiting, so they must be in place by the time
  // the login id is seen.
  ASSERT_TRUE(spinUntil([] { return !VanuUtils::loginId().empty(); }));
  const auto sent = standin().requests().withPathEnding("registe_v2.php");
  ASSERT_EQ(sent.size(), 2u);
  // The token is the MD5 of address, password and salt joined with no separator, taken from the
  // second request.
  EXPECT_EQ(sent.back().param("token"),
            standins::md5Hex(std::string("cook@example.com") + "secret-pass" + standins::recipe::kCommunitySalt));
  auto& defaults = kit::UserDefaults::standard();
  EXPECT_EQ(defaults.stringForKey("vanu_type"), "ByUserId");
  EXPECT_EQ(defaults.stringForKey("vanu_name"), "cook@example.com");
  EXPECT_EQ(VanuUtils::password(), "secret-pass");
  // The stored value differs from the typed password, while VanuUtils::password() still gives the
  // typed one back.
  EXPECT_NE(defaults.stringForKey("vanu_psw"), "secret-pass");
  // Two submits, one opening: the refused request must not open the user database.
  EXPECT_EQ(userDbOpened_, 1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  ASSERT_TRUE(spinUntil([] { return alertShown(RegViewController::kSucceeded); }));
}

}  // namespace
}  // namespace tablettest
