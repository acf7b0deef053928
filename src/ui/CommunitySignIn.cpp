/*
 * Asks a user without a community log-in to log in or sign up, and opens the sign-up screen if
 * that is chosen.
 */
#include "ui/CommunitySignIn.h"

#include "kit/ui/ActionSheet.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScreenFactory.h"
#include "net/VanuUtils.h"

namespace ui {

bool showCommunitySignInSheet(kit::ViewController& screen, std::function<void()> logIn) {
  if (VanuUtils::isLogin()) return false;
  auto sheet = kit::ActionSheet::make(kSignInSheetTitle, nullptr, "取消", "", {"登录", "注册"});
  sheet->setTag(kSignInSheetTag);
  // The click may come after the screen has gone, so the handler carries its life token and uses
  // `screen` only while that token is alive.
  sheet->onClick = [&screen, token = screen.lifeGuard().token(), logIn = std::move(logIn)](kit::ActionSheet&,
                                                                                           int index) {
    if (!token.alive()) return;
    if (index == kSignInSheetLogIn && logIn) logIn();
    if (index == kSignInSheetSignUp) presentSignUp(screen);
  };
  sheet->showInView(&screen.view());
  return true;
}

void presentSignUp(kit::ViewController& screen) {
  auto signUp = kit::ScreenFactory::make("RegViewController");
  // If the factory makes no such screen, nothing is presented.
  if (!signUp) return;
  auto nav = std::make_shared<kit::NavigationController>(signUp);
  kit::ViewController* presenter = screen.navigationController();
  (presenter ? *presenter : screen).presentViewController(nav, true);
}

}  // namespace ui
