// lumora-tour: walks the app as its user does and writes a PNG at each stop of the walk, for people to
// look at (scripts/run.sh --headless runs it in a virtual X display). On the phone the pictures are
// taken along the user's walk (tools/walk/PhoneWalk.cpp), one per stop, named after the stop
// (guide.png, home.png, detail.png, steps.png, share-sent.png, web-page.png, voice-results.png ...);
// the partner log-in pages and the in-app web page are read back from the display, so that
// partner-login.png shows the Sina Weibo page as drawn. Then a few screens no tap reaches without a partner account: the Tencent Weibo post
// composer, the QQ head-picture screen and the speech synthesis dialog.
// With --tablet it tours the tablet instead (landscape): the pictures are taken along the tablet
// user's walk (TabletTour.cpp).
// Usage: lumora-tour [--tablet] OUTPUT_DIR
// It expects a fresh LUMORA_HOME (so that the first-run guide shows) and the stand-ins on the hosts
// the settings name. Steps that cannot be done are reported and the tour goes on.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "tour/PagesDrawn.h"
#include "tour/TabletTour.h"
#include "walk/PhoneWalk.h"
#include "walk/Walker.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScreenGrab.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Pictures.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/CustomSwitch.h"
#include "screens/ListViewController.h"
#include "screens/MyCollectViewController.h"
#include "screens/StepShowViewController.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchViewController.h"
#include "screens/MoreViewController.h"
#include "screens/ShakeViewController.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceResultViewController.h"
#include "screens/VoiceViewController.h"
#include "speech/frontend/synthesis/VoiceSynthesizerControl.h"
#include "kit/Settings.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/ChefUserViewController.h"
#include "kit/ui/TextField.h"
#include "share/RegViewController.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/WeiboFriendViewCtl.h"
#include "share/screens/ShareViewController.h"
#include "ui/GuideViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"
#include "kit/UserDefaults.h"
#include "kit/Keychain.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TCUiKit.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "partners/tencent-weibo/composer/TCWBRebroadcastMsgViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Popover.h"
#include "screens/IntroductionViewController.h"
#include "tablet/screens/ChefUserViewController_ipad.h"
#include "tablet/screens/ListViewController_iPad.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/screens/MyCollectViewController_ipad.h"
#include "tablet/screens/SearchViewController_ipad.h"
#include "tablet/screens/StepShowViewController_iPad.h"
#include "tablet/shell/LeveyTabBarController.h"

namespace {

using namespace std::chrono_literals;

class Tour {
 public:
  explicit Tour(std::filesystem::path out) : out_(std::move(out)) {}

  bool shoot(const std::string& name) {
    kit::simulate::layoutAll();
    kit::processEvents();
    const std::string path = (out_ / name).string();
    const bool ok = kit::Screen::snapshot(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    failures_ += ok ? 0 : 1;
    return ok;
  }
  // What the display shows, native pages included (a real window only; the pages drawn first).
  bool grab(walk::Walker& walker, const std::string& name) {
    kit::simulate::layoutAll();
    kit::processEvents();
    const std::string path = (out_ / name).string();
    const bool ok = tour::grabWhenPagesShow(walker, path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    failures_ += ok ? 0 : 1;
    return ok;
  }
  void missed(const char* what) {
    std::fprintf(stderr, "lumora-tour: %s\n", what);
    ++failures_;
  }
  int failures() const { return failures_; }

 private:
  std::filesystem::path out_;
  int failures_ = 0;
};

// The synthesis dialog over the search tab, playing with its progress bar part-way. Nothing in the
// app starts a synthesis and the tour has no speech service: the dialog is given the reports a run
// would give it.
void synthesisDialog(app::AppDelegate& delegate, Tour& tour) {
  kit::View* root = delegate.window();
  if (!root) return tour.missed("no window for the synthesis dialog");
  auto dialog = std::make_shared<VoiceSynthesizerControl>(kit::Point{19, 120}, "appid=tour");
  root->addSubview(dialog);
  dialog->setHidden(false);
  dialog->imp().setHidden(false);
  dialog->imp().onVoiceSynthesizerState(kTTSPlaying);
  dialog->imp().onVoiceSynthesizerBufferProgress(80);
  dialog->imp().onVoiceSynthesizerPlayProgress(45);
  tour.shoot("synthesis-dialog.png");
  dialog->removeFromSuperview();
}

// The Tencent Weibo post composer with a text and a picture. A stored token stands in for the
// log-in; without a stand-in its list requests fail, which the composer only logs.
void tencentComposer(app::AppDelegate& delegate, Tour& tour) {
  kit::ViewController* root = delegate.window()->rootViewController();
  if (!root) return;
  const std::string key = tencentweibo::settings::appKey.string();
  const std::string secret = tencentweibo::settings::appSecret.string();
  const std::string redirect = tencentweibo::settings::redirectUri.string();
  {
    TCWBEngine first(key, secret, redirect);
    first.logInWithAccessToken("tour-token", "3600", "tour-openid", "tour-refresh", {});
    (void)kit::Keychain::setSecret(first.serviceName(), TCWBEngine::kNameItem, "lumora");
  }
  TCWBEngine engine(key, secret, redirect);
  engine.setRootViewController(root);
  const auto photo = kit::Image::named("Icon@2x.png");
  engine.UIBroadCastMsgWithContent("今天做了#红烧肉#，@小厨 的方子真好用！",
                                   photo ? std::optional(*photo) : std::nullopt, {}, {});
  auto* nav = dynamic_cast<kit::NavigationController*>(root->presentedViewController());
  if (!nav || !dynamic_cast<TCWBRebroadcastMsgViewController*>(nav->topViewController())) {
    tour.missed("the Tencent Weibo composer did not open");
    return;
  }
  tour.shoot("tencent-composer.png");
  root->dismissViewController(false);
  engine.logOut();
}

// The QQ head-picture screen in the QQ Connect client's own window, with a sample picture and nick.
void qqHeadPicture(Tour& tour) {
  const auto photo = kit::Image::named("guide1_ipad.jpg");
  TCUiKit ui(qqconnect::settings::appId.string());
  if (!photo || !ui.popSetHeadImageViewWnd(nullptr, *photo, "", std::string("爱心小厨"))) {
    tour.missed("the QQ head-picture screen did not open");
    return;
  }
  SetHeadImageViewController* screen = ui.headImageScreen();
  if (!screen || !kit::waitUntil([&] { return screen->image().has_value(); })) {
    tour.missed("the QQ head-picture screen got no picture");
    ui.doClose();
    return;
  }
  tour.shoot("qq-headpic.png");
  ui.doClose();
}

// The recipe stand-in's sample community account (scripts/run.sh prints it), for the shared recipe.
constexpr const char* kCommunityName = "lumora-test";
constexpr const char* kCommunityPassword = "lumora-pass";

// The phone: a picture at each stop of the user's walk, then the screens no tap reaches here.
void phoneTour(app::AppDelegate& delegate, Tour& tour) {
  if (!delegate.window()) return tour.missed("the app has no window");
  walk::Walker walker(*delegate.window(), [&](const std::string& stop, kit::View&) {
    const bool nativePage =
        stop == "partner-login" || stop == "tencent-login" || stop == "qq-login" || stop == "web-page";
    if (nativePage && walk::Walker::inRealWindow()) {
      tour.grab(walker, stop + ".png");
    } else {
      tour.shoot(stop + ".png");
    }
  });
  walk::walkPhone(walker, {kCommunityName, kCommunityPassword});
  for (const std::string& failure : walker.failures()) tour.missed(failure.c_str());
  tencentComposer(delegate, tour);
  qqHeadPicture(tour);
  synthesisDialog(delegate, tour);
}

}  // namespace

int main(int argc, char** argv) {
  kit::Application application(argc, argv);
  const bool tablet = argc == 3 && std::string(argv[1]) == "--tablet";
  if (argc != 2 && !tablet) {
    std::fprintf(stderr, "usage: lumora-tour [--tablet] OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[argc - 1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  kit::View::setAnimationsInstant(true);
  if (tablet) application.setOptions({.idiom = kit::Idiom::Tablet});
  auto delegate = std::make_shared<app::AppDelegate>();
  application.launch(delegate);
  Tour tour(out);
  if (tablet) return tour::tourTablet(*delegate, out) == 0 ? 0 : 1;
  phoneTour(*delegate, tour);
  return tour.failures() == 0 ? 0 : 1;
}
