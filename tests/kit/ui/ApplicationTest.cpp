// The application and its screens: launch and activation events, URLs in and out, the push
// stand-in, shakes, rotation, the status bar, windows, modal screens, navigation and the screen
// factory.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "kit/ui/UiFixture.h"
#include "kit/NotificationCenter.h"
#include "kit/Settings.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/ui/Application.h"
#include "kit/ui/DesktopKeys.h"
#include "kit/ui/ImagePicker.h"
#include "kit/ui/Internal.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Simulate.h"
#include "support/Spin.h"

namespace {

using namespace kit;

// Checks the application and its screens mostly by recording: small delegates and screens append
// their callbacks to string vectors, a test drives the shared Application, the device or the
// window, and the vector is then compared with the expected sequence, so a missing, extra or
// misplaced call fails. The application, push service, settings and device state are shared across
// tests, which is why several tests set a known state first or undo their changes at the end.
// Answers that come through the event loop are awaited with spinUntil; other results are read
// straight after the call.
class ApplicationTest : public uitest::UiTest {
 protected:
  Application& app() { return *Application::shared(); }
  // Appearance calls; a member so that it outlives the screens, which hear their last calls when
  // the fixture takes the window down.
  std::vector<std::string> log;
};

// Writes launch, state changes, URLs and pushes into one list, so a test can check their order
// across kinds.
class LogDelegate : public ApplicationDelegate {
 public:
  std::vector<std::string> calls;
  // Holds the raw token bytes on success or "error:" and the reason on failure, so one wait for a
  // non-empty string covers both outcomes.
  std::string token;
  std::optional<std::string> launchPush;
  bool didFinishLaunching(Application&, const LaunchOptions& o) override {
    calls.push_back("launch");
    // Assigned on every launch, so a launch without a payload resets it to empty.
    launchPush = o.remoteNotification;
    return true;
  }
  void didBecomeActive(Application&) override { calls.push_back("active"); }
  void willResignActive(Application&) override { calls.push_back("resign"); }
  void didEnterBackground(Application&) override { calls.push_back("background"); }
  void willEnterForeground(Application&) override { calls.push_back("foreground"); }
  void willTerminate(Application&) override { calls.push_back("terminate"); }
  bool openUrl(Application&, const std::string& url, const std::string&) override {
    calls.push_back("url:" + url);
    return url.rfind("wx", 0) == 0;
  }
  void didRegisterForRemoteNotifications(Application&, const std::string& t) override { token = t; }
  void didFailToRegisterForRemoteNotifications(Application&, const std::string& e) override { token = "error:" + e; }
  void didReceiveRemoteNotification(Application&, const std::string& p) override { calls.push_back("push:" + p); }
};

TEST_F(ApplicationTest, LaunchActivationAndBackgroundEventsComeInOrderOnce) {
  auto delegate = std::make_shared<LogDelegate>();
  app().enterBackground();  // start from a known state
  // Has to be set before launch(), which passes it to the delegate in its options.
  PushService::shared().setLaunchPayload(R"({"server":{"type":"update"}})");
  app().launch(delegate);
  EXPECT_EQ(delegate->launchPush, R"({"server":{"type":"update"}})");
  // Drops the calls made by the launch itself, so the list compared below starts with the changes
  // driven by this test.
  delegate->calls.clear();
  // The same changes are posted by name for other observers.
  LifeGuard observer;
  std::vector<std::string> posted;
  for (const char* name : {kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                           kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification})
    NotificationCenter::defaultCenter().addObserver(observer, name,
                                                    [&](const Notification& n) { posted.push_back(n.name); });
  // The app is already active after the launch, so this adds nothing. The first enterBackground
  // gives resign and background, the second nothing; enterForeground gives foreground and active;
  // the last two calls give resign and active. That makes six entries.
  app().becomeActive();
  app().enterBackground();
  app().enterBackground();
  app().enterForeground();
  app().resignActive();
  app().becomeActive();
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"resign", "background", "foreground", "active", "resign", "active"}));
  // The names are spelled out instead of using the constants, so a changed constant value fails
  // here.
  EXPECT_EQ(posted, (std::vector<std::string>{
                        "UIApplicationWillResignActiveNotification", "UIApplicationDidEnterBackgroundNotification",
                        "UIApplicationWillEnterForegroundNotification", "UIApplicationDidBecomeActiveNotification",
                        "UIApplicationWillResignActiveNotification", "UIApplicationDidBecomeActiveNotification"}));
  EXPECT_EQ(app().state(), ApplicationState::Active);
  // The payload is handed over once.
  app().launch(delegate);
  // The second launch overwrote launchPush with an empty value, because the first one used the
  // payload up.
  EXPECT_FALSE(delegate->launchPush.has_value());
}

TEST_F(ApplicationTest, CommandLineOptions) {
  auto parse = [](std::vector<std::string> args) {
    // The program name goes in front, as in argv, so each case lists only its own arguments.
    args.insert(args.begin(), "lumora");
    return Application::parseArguments(args);
  };
  auto tablet = parse({"--tablet", "wb702318645://auth"});
  ASSERT_TRUE(tablet);
  EXPECT_EQ(tablet->idiom, Idiom::Tablet);
  // An argument that is not an option is taken as the URL to open.
  EXPECT_EQ(tablet->url, "wb702318645://auth");
  auto tall = parse({"--tall"});
  ASSERT_TRUE(tall);
  EXPECT_TRUE(tall->tall);
  EXPECT_EQ(tall->idiom, Idiom::Phone);
  EXPECT_TRUE(parse({"--help"})->help);
  EXPECT_TRUE(parse({"--version"})->version);
  // An unknown option makes the whole parse fail, and so does a second URL on the next line.
  EXPECT_FALSE(parse({"--fast"}));
  EXPECT_FALSE(parse({"a://1", "b://2"}));
}

TEST_F(ApplicationTest, IdiomsSetTheScreen) {
  struct Case {
    ApplicationOptions options;
    Rect screen;
    double scale;
  } cases[] = {
      {{}, {0, 0, 320, 480}, 2},
      {{Idiom::Phone, true}, {0, 0, 320, 568}, 2},
      {{Idiom::Tablet}, {0, 0, 1024, 768}, 1},
  };
  for (const Case& c : cases) {
    // Applied before the window is made, so that the window and its root screen are laid out for
    // this case's screen size.
    app().setOptions(c.options);
    EXPECT_EQ(Screen::bounds(), c.screen);
    EXPECT_EQ(Screen::scale(), c.scale);
    Window w;
    auto screen = std::make_shared<ViewController>();
    w.setRootViewController(screen);
    // The status bar takes the top 20 points, which leaves heights of 460, 548 and 748 for the
    // three cases.
    EXPECT_EQ(screen->view().frame(), (Rect{0, 20, c.screen.width(), c.screen.height() - 20}));
    EXPECT_EQ(screen->interfaceOrientation(),
              c.options.idiom == Idiom::Tablet ? Orientation::LandscapeLeft : Orientation::Portrait);
    // Takes the screen out of the local window before both go out of scope.
    w.setRootViewController(nullptr);
  }
  // Back to the default phone, 320 x 480 at scale 2, for the tests that follow.
  app().setOptions({});
}

TEST_F(ApplicationTest, UrlsInAndOut) {
  auto delegate = std::make_shared<LogDelegate>();
  app().launch(delegate);
  // The result is the delegate's own answer, so the "wx" rule of LogDelegate decides both of these
  // checks.
  EXPECT_TRUE(app().handleIncomingUrl("wx3e9d07b1c54a28f6://pay"));
  EXPECT_FALSE(app().handleIncomingUrl("te://x"));

  // Outside URLs are recorded; a registered stand-in app gets its scheme's URLs.
  std::string seen;
  app().registerUrlScheme("weixin", [&](const std::string& url) {
    seen = url;
    return true;
  });
  // The log may already hold URLs, so the test counts from its present size.
  const std::size_t before = app().openedUrls().size();
  EXPECT_TRUE(app().openUrl("weixin://app/wx3e/sendreq/"));
  EXPECT_EQ(seen, "weixin://app/wx3e/sendreq/");
  EXPECT_TRUE(app().openUrl("https://example.invalid/app/id1"));
  EXPECT_FALSE(app().canOpenUrl("mqq://im"));
  EXPECT_FALSE(app().openUrl("mqq://im"));
  // Three openUrl calls were made: weixin, https and mqq. The refused mqq URL is recorded too,
  // while canOpenUrl adds nothing.
  ASSERT_EQ(app().openedUrls().size(), before + 3);
  EXPECT_EQ(app().openedUrls().back(), "mqq://im");
  app().unregisterUrlScheme("weixin");
  EXPECT_FALSE(app().canOpenUrl("weixin://x"));
}

// A program the app starts (the desktop's opener of an outside URL, a partner app) gets the
// environment the app was started with: no choice of the app's of how its frames reach the display.
TEST_F(ApplicationTest, StartedProgramsInheritNoDisplayTransport) {
  // A started program inherits this process's environment, so it is enough that the variable is
  // not set here.
  EXPECT_EQ(std::getenv("QT_XCB_NO_MITSHM"), nullptr);
}

TEST_F(ApplicationTest, PushRegistrationAndDelivery) {
  auto delegate = std::make_shared<LogDelegate>();
  app().launch(delegate);
  // Hex digits in either case; each pair becomes one byte, so "01aB" arrives as the two bytes 0x01
  // and 0xAB.
  Settings::setOverride("push.device_token", "01aB");
  app().registerForRemoteNotifications(RemoteNotificationType::Badge | RemoteNotificationType::Alert);
  EXPECT_TRUE(delegate->token.empty());  // the answer comes on a later turn of the loop
  ASSERT_TRUE(testsupport::spinUntil([&] { return !delegate->token.empty(); }));
  EXPECT_EQ(delegate->token, std::string("\x01\xab", 2));
  // A failure reason wins over the token, which is still configured at this point.
  PushService::shared().setRegistrationFailure("no service");
  // Cleared before each new registration; otherwise the wait below would end at once on the old
  // answer.
  delegate->token.clear();
  app().registerForRemoteNotifications(RemoteNotificationType::Sound);
  ASSERT_TRUE(testsupport::spinUntil([&] { return !delegate->token.empty(); }));
  EXPECT_EQ(delegate->token, "error:no service");
  PushService::shared().setRegistrationFailure("");
  // No token configured: the device has no push service, and no token is made up.
  Settings::clearOverride("push.device_token");
  delegate->token.clear();
  app().registerForRemoteNotifications(RemoteNotificationType::Alert);
  ASSERT_TRUE(testsupport::spinUntil([&] { return !delegate->token.empty(); }));
  EXPECT_EQ(delegate->token, "error:no push service on this device");
  // The payload reaches the delegate as the same text, not parsed.
  PushService::shared().deliver(R"({"aps":{"alert":"新版本"}})");
  EXPECT_EQ(delegate->calls.back(), R"(push:{"aps":{"alert":"新版本"}})");
}

class ShakeScreen : public ViewController {
 public:
  int shakes = 0;
  std::vector<std::string> rotations;
  // Switched by a test while the screen is showing; both orientation questions below read it, so
  // their answers agree.
  bool landscape = false;
  // Needed for the becomeFirstResponder() call in the shake test to succeed.
  bool canBecomeFirstResponder() const override { return true; }
  void motionBegan(Motion) override { ++shakes; }
  bool shouldAutorotateToInterfaceOrientation(Orientation o) override {
    return o == Orientation::Portrait || (landscape && isLandscape(o));
  }
  unsigned supportedInterfaceOrientations() override {
    return OrientationMask::Portrait | (landscape ? OrientationMask::Landscape : 0);
  }
  // Records the orientation being turned to, while didRotate records the one left behind. A turn
  // from portrait (1) to landscape right (4) therefore logs "will4" and then "did1".
  void willRotateToInterfaceOrientation(Orientation o, double) override {
    rotations.push_back("will" + std::to_string(static_cast<int>(o)));
  }
  void didRotateFromInterfaceOrientation(Orientation o) override {
    rotations.push_back("did" + std::to_string(static_cast<int>(o)));
  }
};

TEST_F(ApplicationTest, ShakesReachTheFirstResponder) {
  auto screen = std::make_shared<ShakeScreen>();
  window().setRootViewController(screen);
  simulate::shake();
  EXPECT_EQ(screen->shakes, 1);  // no first responder: the visible screen hears it
  auto field = std::make_shared<TextField>(Rect{0, 0, 100, 30});
  screen->view().addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  simulate::shake();  // the field passes it up the chain to its screen
  EXPECT_EQ(screen->shakes, 2);
  ASSERT_TRUE(screen->becomeFirstResponder());
  simulate::shake();
  EXPECT_EQ(screen->shakes, 3);

  // The desktop's shake key takes the same path; in a real window it is a key the window gets.
  EXPECT_FALSE(DesktopKeys::press("Ctrl+X"));
  // With a host window the key event is sent to that window, so its own key handling is covered;
  // without one, DesktopKeys is called directly. Either way exactly one shake is added.
  if (auto* host = ui::ScreenHost::instance()) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendEvent(host, &press);
  } else {
    EXPECT_TRUE(DesktopKeys::press(DesktopKeys::kShake));
  }
  EXPECT_EQ(screen->shakes, 4);
  // Gives up first responder before the screen goes away at the end of the test.
  screen->resignFirstResponder();
}

// The picture chooser: offscreen nobody chooses (cancelled at once); on the desktop a file dialog
// opens, and closing it cancels.
TEST_F(ApplicationTest, ThePictureChooserCancelsWhenClosed) {
  // The outer optional tells whether the callback has run, the inner one whether a picture was
  // chosen. A cancel is therefore a set outer value holding an empty inner one.
  std::optional<std::optional<Image>> chosen;
  LifeGuard owner;
  // Removes any picture source set earlier, so the platform's own chooser is used.
  ImagePicker::setSource(nullptr);
  ImagePicker::pickImage(owner, [&](std::optional<Image> image) { chosen = std::move(image); });
  if (ui::platformIsOffscreen()) {
    ASSERT_TRUE(testsupport::spinUntil([&] { return chosen.has_value(); }));
    EXPECT_FALSE(chosen->has_value());
    return;
  }
  QFileDialog* dialog = nullptr;
  // The dialog is not returned by pickImage, so it is looked for among the visible top-level
  // widgets while the loop runs.
  ASSERT_TRUE(testsupport::spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));
  EXPECT_FALSE(chosen.has_value()) << "the dialog does not block";
  // Closes the dialog as its cancel button would; the callback is then awaited like in the
  // offscreen case.
  dialog->reject();
  ASSERT_TRUE(testsupport::spinUntil([&] { return chosen.has_value(); }));
  EXPECT_FALSE(chosen->has_value());
}

TEST_F(ApplicationTest, DeviceTurnsNotifyAndRotateOnlyWhereAllowed) {
  auto screen = std::make_shared<ShakeScreen>();
  window().setRootViewController(screen);
  int notices = 0;
  LifeGuard owner;
  NotificationCenter::defaultCenter().addObserver(owner, "UIDeviceOrientationDidChangeNotification",
                                                  [&](const Notification&) { ++notices; });
  Device::setOrientation(Orientation::LandscapeLeft);  // not generating yet: no notice
  EXPECT_EQ(notices, 0);
  // The device did turn, but shouldAutorotate refuses landscape while the flag is false, so the
  // screen gets neither rotation call.
  EXPECT_TRUE(screen->rotations.empty());  // portrait only
  EXPECT_EQ(screen->interfaceOrientation(), Orientation::Portrait);
  Device::beginGeneratingOrientationNotifications();
  // Allowed before the next turn, because the screen is asked when the device turns.
  screen->landscape = true;
  Device::setOrientation(Orientation::LandscapeRight);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(screen->rotations, (std::vector<std::string>{"will4", "did1"}));
  EXPECT_EQ(screen->interfaceOrientation(), Orientation::LandscapeRight);
  // Leaves the device upright again, and the next line pairs with the begin call above, so later
  // tests start without notices being generated.
  Device::setOrientation(Orientation::Portrait);
  Device::endGeneratingOrientationNotifications();
  EXPECT_EQ(screen->interfaceOrientation(), Orientation::Portrait);
}

TEST_F(ApplicationTest, StatusBarAndASecondWindowAboveIt) {
  auto screen = std::make_shared<ViewController>();
  window().setRootViewController(screen);
  EXPECT_EQ(screen->view().frame(), (Rect{0, 20, 320, 460}));
  app().setStatusBarHidden(true);
  // Hiding the status bar gives its 20 points to the root view, which is moved and resized at
  // once.
  EXPECT_EQ(screen->view().frame(), (Rect{0, 0, 320, 480}));
  app().setStatusBarHidden(false);
  EXPECT_EQ(app().statusBarFrame(), (Rect{0, 0, 320, 20}));

  // A notice window over the status bar takes the touches there; the rest reach the main window.
  auto notice = std::make_shared<Window>(app().statusBarFrame());
  // One above the status bar's level, so this window is asked for touches before the main window.
  notice->setWindowLevel(WindowLevel::StatusBar + 1);
  auto strip = std::make_shared<Button>(Rect{0, 0, 320, 20});
  int noticeTaps = 0;
  strip->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++noticeTaps; });
  notice->addSubview(strip);
  notice->setHidden(false);
  // The frame is relative to the screen's view, which starts at y 20, so the button covers y 20 to
  // 120 of the screen. The tap at y 10 falls in the notice strip, and the one at y 60 lands here.
  auto below = std::make_shared<Button>(Rect{0, 0, 320, 100});
  int mainTaps = 0;
  below->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++mainTaps; });
  screen->view().addSubview(below);
  simulate::tapScreen({160, 10});
  simulate::tapScreen({160, 60});
  EXPECT_EQ(noticeTaps, 1);
  EXPECT_EQ(mainTaps, 1);
  // The list runs from the lowest window to the highest, so the notice comes last.
  EXPECT_EQ(Window::windows().back(), notice.get());
}

// Writes its appearance calls into a shared list with its name in front, so the interleaving of
// several screens can be checked. The list is held by plain pointer and must outlive the screen.
class AppearanceLog : public ViewController {
 public:
  explicit AppearanceLog(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {
    setTitle(name_);
  }
  void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST_F(ApplicationTest, RootSwapAndModalScreensGetTheirAppearanceCalls) {
  auto guide = std::make_shared<AppearanceLog>("guide", &log);
  auto main = std::make_shared<AppearanceLog>("main", &log);
  window().setRootViewController(guide);
  window().setRootViewController(main);
  // Showing the first root gives the first two calls. In the swap both "will" calls come before
  // both "did" calls, with the leaving screen first in each pair.
  EXPECT_EQ(log, (std::vector<std::string>{"guide.willAppear", "guide.didAppear", "guide.willDisappear",
                                           "main.willAppear", "guide.didDisappear", "main.didAppear"}));
  EXPECT_EQ(guide->view().superview(), nullptr);

  log.clear();
  auto modal = std::make_shared<AppearanceLog>("modal", &log);
  // The presented screen sits inside its own stack, so that dismissing can be asked of an inner
  // screen that was not itself presented.
  auto nav = std::make_shared<NavigationController>(modal);
  bool presented = false, dismissed = false;
  main->presentViewController(nav, true, [&] { presented = true; });
  // The completion has already run when the call returns, although the presentation was asked to
  // animate.
  EXPECT_TRUE(presented);
  EXPECT_EQ(nav->view().frame(), (Rect{0, 20, 320, 460}));
  EXPECT_EQ(nav->view().superview(), &window());
  EXPECT_EQ(modal->navigationController(), nav.get());
  // The presenter knows the stack it presented, not the screen inside it.
  EXPECT_EQ(main->presentedViewController(), nav.get());
  modal->dismissViewController(true, [&] { dismissed = true; });  // asked of the presented stack's screen
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(nav->view().superview(), nullptr);
  EXPECT_EQ(main->presentedViewController(), nullptr);
  // The same pattern holds both ways: the leaving screen's "will" comes first, and its "did" comes
  // before the arriving screen's "did".
  EXPECT_EQ(log, (std::vector<std::string>{"main.willDisappear", "modal.willAppear", "main.didDisappear",
                                           "modal.didAppear", "modal.willDisappear", "main.willAppear",
                                           "modal.didDisappear", "main.didAppear"}));
}

// Records the stack's will and did calls by screen title, so their pairing and order show in one
// list.
class NavLog : public NavigationControllerDelegate {
 public:
  const LifeGuard& lifeGuard() const { return guard_; }
  std::vector<std::string> calls;
  void willShowViewController(NavigationController&, ViewController& vc, bool) override {
    calls.push_back("will:" + vc.title());
  }
  void didShowViewController(NavigationController&, ViewController& vc, bool) override {
    calls.push_back("did:" + vc.title());
  }

 private:
  LifeGuard guard_;
};

TEST_F(ApplicationTest, NavigationStackBarAndDelegate) {
  auto root = std::make_shared<AppearanceLog>("首页", &log);
  auto nav = std::make_shared<NavigationController>(root);
  NavLog navLog;
  nav->setDelegate(&navLog);
  window().setRootViewController(nav);
  auto second = std::make_shared<AppearanceLog>("分类", &log);
  auto third = std::make_shared<AppearanceLog>("详情", &log);
  nav->pushViewController(second, true);
  nav->pushViewController(third, false);
  // The animated and the plain push give the same pairs. Showing the root gave no call, though the
  // delegate was set before the window took the stack.
  EXPECT_EQ(navLog.calls, (std::vector<std::string>{"will:分类", "did:分类", "will:详情", "did:详情"}));
  // The default back button names the screen below.
  EXPECT_NE(uitest::findButton(nav->navigationBar(), "分类"), nullptr);
  // 480 points less the 20-point status bar and the 44-point navigation bar leaves 416.
  EXPECT_EQ(third->view().frame(), (Rect{0, 0, 320, 416}));

  // A screen's own title view and bar buttons.
  auto title = std::make_shared<Label>(Rect{0, 0, 60, 24});
  title->setText("摇一摇");
  third->navigationItem().setTitleView(title);
  int taps = 0;
  third->navigationItem().setRightBarButtonItem(
      BarButtonItem::withCustomView(std::make_shared<Button>(Rect{0, 0, 45, 44})));
  // The screen's own left item takes the place of the back button. Tapping it only runs its
  // handler, which is why the stack still holds three screens below.
  third->navigationItem().setLeftBarButtonItem(
      std::make_shared<BarButtonItem>("返回", BarButtonItemStyle::Plain, [&] { ++taps; }));
  // Places the new bar items, whose frames are checked next.
  simulate::layoutAll();
  // Centred in the 320 x 44 bar: (320 - 60) / 2 = 130 and (44 - 24) / 2 = 10.
  EXPECT_EQ(title->frame(), (Rect{130, 10, 60, 24}));
  // The right item ends 5 points from the bar's edge: 320 - 45 - 5 = 270.
  EXPECT_EQ(third->navigationItem().rightBarButtonItem()->customView()->frame(), (Rect{270, 0, 45, 44}));
  EXPECT_TRUE(simulate::tap(*uitest::findButton(nav->navigationBar(), "返回")));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(nav->viewControllers().size(), 3u);

  nav->setNavigationBarHidden(true, true);
  // The hidden bar's 44 points go to the screen: 416 + 44 = 460.
  EXPECT_EQ(third->view().frame(), (Rect{0, 0, 320, 460}));
  nav->setNavigationBarHidden(false, false);

  log.clear();
  const auto popped = nav->popToViewController(root.get(), true);
  ASSERT_EQ(popped.size(), 2u);
  // The popped screens are returned in stack order, so the one that was on top is last.
  EXPECT_EQ(popped.back(), third);
  EXPECT_EQ(nav->topViewController(), root.get());
  // Only the screen that was on top and the one that comes back hear of it.
  EXPECT_EQ(log,
            (std::vector<std::string>{"首页.willAppear", "详情.willDisappear", "详情.didDisappear", "首页.didAppear"}));
  // Popping the last screen is refused and reported with a null result.
  EXPECT_EQ(nav->popViewController(true), nullptr);  // the root stays
}

class FactoryScreen : public ViewController {
 public:
  explicit FactoryScreen(const std::string& nib) : ViewController(nib) {}
};

// Registered while the program's static objects are set up, so the factory knows the name before
// any test runs. The factory passes that name to the constructor, which is how nibName() comes to
// hold it.
const RegisterScreen<FactoryScreen> registerList("ListViewController");

TEST_F(ApplicationTest, ScreensByInterfaceFileName) {
  auto screen = ScreenFactory::make("ListViewController");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(dynamic_cast<FactoryScreen*>(screen.get()), nullptr);
  EXPECT_EQ(screen->nibName(), "ListViewController");
  // A name that was never registered gives null, so callers have to check the result.
  EXPECT_EQ(ScreenFactory::make("NoSuchViewController"), nullptr);
}

TEST_F(ApplicationTest, SystemSoundsAreLogged) {
  // Zero is the failure id, given here because the file does not exist.
  EXPECT_EQ(SystemSound::create((home().path() / "missing.wav").string()), 0u);
  const std::string path = (home().path() / "shake.wav").string();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // create() looks at it. Four bytes are enough because the test reads only the log.
  std::ofstream(path) << "RIFF";
  const unsigned id = SystemSound::create(path);
  ASSERT_NE(id, 0u);
  // The log may hold plays from elsewhere, so it is emptied before the one that is checked.
  SystemSound::clearPlayedLog();
  SystemSound::play(id);
  EXPECT_EQ(SystemSound::playedLog(), (std::vector<std::string>{path}));
  SystemSound::dispose(id);
  // A disposed id plays nothing and adds nothing, so the log keeps its single entry.
  SystemSound::play(id);
  EXPECT_EQ(SystemSound::playedLog().size(), 1u);
}

}  // namespace
