#include "kit/ui/Application.h"
#include "kit/ui/ApplicationEnd.h"

#include <QApplication>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/Launching.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/ProgramEnvironment.h"
#include "kit/Settings.h"
#include "kit/UrlHandover.h"
#include "kit/UrlSchemes.h"
#include "kit/qt/Convert.h"
#include "kit/qt/ImageImpl.h"
#include "kit/qt/ui/EndingSignals.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/qt/ui/TextEngine.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {

Application* gApp = nullptr;

struct DeviceState {
  Idiom idiom = Idiom::Phone;
  bool tall = false;
  Orientation orientation = Orientation::Portrait;
  Orientation interface = Orientation::Portrait;
  bool generating = false;
};

DeviceState& device() {
  static DeviceState state;
  return state;
}

LifeGuard& appGuard() {
  static LifeGuard* guard = new LifeGuard();
  return *guard;
}

// Waits for a child program on a thread of its own (it may run as long as the user keeps it open)
// and hands its wait status to `ended` on the main thread while the application lives.
void whenChildEnds(pid_t pid, std::function<void(int status)> ended) {
  std::thread([pid, ended = std::move(ended)]() mutable {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    runOnMain(appGuard(), [status, ended = std::move(ended)] { ended(status); });
  }).detach();
}

constexpr double kStatusBarHeight = 20;

// The screen chain of the key window's root, top-down: where rotation calls go. The chain holds its
// screens, so that one which closes itself on hearing of the rotation stays alive until the calls end.
std::vector<std::shared_ptr<ViewController>> rotationChain() {
  std::vector<std::shared_ptr<ViewController>> chain;
  Window* w = Window::keyWindow();
  ViewController* vc = w ? w->rootViewController() : nullptr;
  while (vc) {
    chain.push_back(vc->shared_from_this());
    ViewController* next = nullptr;
    for (auto& child : vc->childViewControllers()) {
      if (child->isViewLoaded() && child->view().window()) {
        // The visible child: the one whose view is on screen and topmost.
        next = child.get();
      }
    }
    vc = next;
  }
  return chain;
}

}  // namespace

struct Application::Impl {
  std::unique_ptr<QApplication> qtApp;
  // While run() runs the app: after the Qt application, so that it goes first.
  std::unique_ptr<ui::EndingSignals> endingSignals;
  std::unique_ptr<UrlHandover> handover;
  // Joined before the Qt application goes.
  std::thread fontSetUp;
};

namespace {
// The desktop window: at most one, from its first showing to the application's end.
std::unique_ptr<ui::ScreenHost>& desktopWindow() {
  static std::unique_ptr<ui::ScreenHost> host;
  return host;
}
}  // namespace

void ui::showDesktopWindow() {
  if (platformIsOffscreen() || desktopWindow()) return;
  desktopWindow() = std::make_unique<ScreenHost>();
  desktopWindow()->show();
}

void ui::raiseDesktopWindow() {
  ScreenHost* host = desktopWindow().get();
  if (!host) return;
  if (host->isMinimized()) host->showNormal();
  host->raise();
  host->activateWindow();
}

Application::Application(int& argc, char** argv, ApplicationOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  if (!QCoreApplication::instance()) {
    // No OpenGL at start: with Qt::AA_ShareOpenGLContexts set here, Qt would make a context the
    // moment it connects to a display, loading the GL driver for a home screen that draws without
    // it. The web engine module makes the contexts' share context itself when web pages first start
    // (WebEngineModule.cpp), before any other context exists.
    // The first text would wait for its set-up: a worker reads the font configuration while the Qt
    // application is made, then finds the faces Chinese text falls back on.
    std::promise<void> qtAppMade;
    impl_->fontSetUp = std::thread([made = qtAppMade.get_future()] {
      ui::readFontConfiguration();
      made.wait();
      if (QCoreApplication::instance()) ui::prepareFonts();
    });
    impl_->qtApp = std::make_unique<QApplication>(argc, argv);
    qtAppMade.set_value();
  } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    kit::log(LogLevel::Error, "kit::Application made after a non-GUI application: views will not draw");
  }
  ensureEventLoop();
  gApp = this;
  setOptions(options_);
}

void Application::setOptions(ApplicationOptions options) {
  options_ = std::move(options);
  DeviceState& d = device();
  d.idiom = options_.idiom;
  d.tall = options_.tall && options_.idiom == Idiom::Phone;
  d.orientation = d.idiom == Idiom::Tablet ? Orientation::LandscapeLeft : Orientation::Portrait;
  d.interface = d.orientation;
  // A window already open takes the new device's size.
  if (ui::ScreenHost* host = ui::ScreenHost::instance()) host->fitScreen();
}

namespace {

std::vector<std::function<void()>>& endWork() {
  static std::vector<std::function<void()>> work;
  return work;
}

void runEndWork() {
  // Taken out first: the work may register more, or end the application again.
  auto work = std::exchange(endWork(), {});
  for (auto& w : work) w();
}

}  // namespace

void atApplicationEnd(std::function<void()> work) { endWork().push_back(std::move(work)); }

Application::~Application() {
  if (gApp == this) runEndWork();
  if (impl_->fontSetUp.joinable()) impl_->fontSetUp.join();
  impl_->handover.reset();
  desktopWindow().reset();
  if (gApp == this) gApp = nullptr;
}

Application* Application::shared() { return gApp; }

Result<ApplicationOptions> Application::parseArguments(const std::vector<std::string>& args) {
  ApplicationOptions out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help")
      out.help = true;
    else if (a == "--version")
      out.version = true;
    else if (a == "--tablet")
      out.idiom = Idiom::Tablet;
    else if (a == "--tall")
      out.tall = true;
    else if (!a.empty() && a[0] == '-')
      return fail(ErrorCode::InvalidArgument, "unknown option: " + a);
    else if (out.url.empty())
      out.url = a;
    else
      return fail(ErrorCode::InvalidArgument, "more than one URL: " + a);
  }
  return out;
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate) {
  bool ok = true;
  {
    const LaunchUnderWay launching;
    launching_ = true;
    delegate_ = std::move(delegate);
    ui::showDesktopWindow();
    LaunchOptions launch;
    launch.url = options_.url;
    launch.remoteNotification = PushService::shared().takeLaunchPayload();
    ok = delegate_ ? delegate_->didFinishLaunching(*this, launch) : true;
    launching_ = false;
  }
  // The window closed while the launch was still drawing it: the launch ends here, whole.
  if (endRequested_) {
    end(*endRequested_);
    return ok;
  }
  if (ok && !options_.url.empty()) handleIncomingUrl(options_.url);
  becomeActive();
  return ok;
}

int Application::run(std::shared_ptr<ApplicationDelegate> delegate) {
  endOnSignals();
  launch(std::move(delegate));
  if (ended_) return *endRequested_;
  startUrlHandover();
  return runEventLoop();
}

void Application::resignActive() {
  if (state_ != ApplicationState::Active) return;
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->willResignActive(*this);
  NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  if (state_ == ApplicationState::Background) {
    enterForeground();
    return;
  }
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->didBecomeActive(*this);
  NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
}

void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  resignActive();
  state_ = ApplicationState::Background;
  if (delegate_) delegate_->didEnterBackground(*this);
  NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  if (state_ != ApplicationState::Background) return;
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->willEnterForeground(*this);
  NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
  becomeActive();
}

void Application::terminate(int code) {
  if (endRequested_) return;  // ending already: a second close asks nothing more
  endRequested_ = code;
  // A close during the launch (the launch picture's pause turns the loop before it runs) is kept
  // for the launch's end: there is no loop yet to end, and the delegate is still launching.
  if (!launching_) end(code);
}

// From before the launch: a signal while the launch draws is kept for its end, as a close is.
void Application::endOnSignals() {
  impl_->endingSignals = std::make_unique<ui::EndingSignals>([this](int signalNumber) {
    kit::log(LogLevel::Info, "SIG%s: %s", sigabbrev_np(signalNumber),
             endRequested_ ? "the app is ending already" : "the app ends as on a closed window");
    terminate(0);
  });
}

void Application::end(int code) {
  ended_ = true;
  // An ending copy takes no more hand-overs: a launch meanwhile waits for the home it leaves.
  stopUrlHandover();
  if (delegate_) delegate_->willTerminate(*this);
  NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
  runEndWork();
  quitEventLoop(code);
}

bool Application::handleIncomingUrl(const std::string& url, const std::string& sourceApplication) {
  return delegate_ ? delegate_->openUrl(*this, url, sourceApplication) : false;
}

namespace {
std::string schemeOf(const std::string& url) {
  const auto colon = url.find(':');
  std::string s = colon == std::string::npos ? std::string() : url.substr(0, colon);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

bool Application::canOpenUrl(const std::string& url) const {
  const std::string scheme = schemeOf(url);
  if (schemes_.count(scheme)) return true;
  if (UrlSchemes::handlerFor(url)) return true;
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

bool Application::openUrl(const std::string& url, std::function<void()> failedLater) {
  openedUrls_.push_back(url);
  programOfLastOpen_ = 0;
  const std::string scheme = schemeOf(url);
  if (auto it = schemes_.find(scheme); it != schemes_.end()) return it->second(url);
  if (UrlSchemes::handlerFor(url)) return switchToProgramFor(url);
  if (!canOpenUrl(url)) return false;
  if (ui::platformIsOffscreen()) return true;  // recorded only
  return openWithDesktop(url, std::move(failedLater));
}

// The desktop's opener (xdg-open) is started directly rather than through Qt, which reports success
// as soon as the opener starts: an opener that finds no browser exits with an error, and only its
// exit status says that the link did not open. Its end is awaited on a thread of its own (it may
// last as long as the browser it starts).
bool Application::openWithDesktop(const std::string& url, std::function<void()> failedLater) {
  const std::string opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open")).toStdString();
  if (opener.empty()) return QDesktopServices::openUrl(QUrl(toQString(url)));
  std::string program = opener;
  std::string argument = url;  // one argument, never through a shell
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  programs::Environment environment;
  if (const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environment.entries()); rc != 0) {
    kit::log(LogLevel::Warning, "cannot start %s: %s", program.c_str(), std::strerror(rc));
    return false;
  }
  whenChildEnds(pid, [failedLater = std::move(failedLater)](int status) mutable {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    kit::log(LogLevel::Warning, "the desktop's opener could not open a link (status %d)", status);
    if (failedLater) failedLater();
  });
  return true;
}

bool Application::switchToProgramFor(const std::string& url) {
  auto pid = UrlSchemes::launch(url);
  if (!pid) {
    kit::log(LogLevel::Warning, "cannot open URL: %s", pid.error().message.c_str());
    return false;
  }
  // The other program is in front now; this app is active again once it ends. A URL it hands
  // back through `lumora URL` is handled before that program can end (the hand-over waits for the
  // app's answer), so the app sees the answer first and then hears of the end.
  const StartedProgram program = ++programsStarted_;
  programOfLastOpen_ = program;
  programInFront_ = program;
  enterBackground();
  whenChildEnds(*pid, [program](int) {
    if (gApp) gApp->programEnded(program);
  });
  return true;
}

void Application::programEnded(StartedProgram program) {
  // A program the app switched to before the one in front (an earlier log-in's, a link's) may end
  // at any time: the user is not back from it, so the app stays where it is.
  if (program == programInFront_) {
    programInFront_ = 0;
    becomeActive();
  }
  NotificationCenter::defaultCenter().post(kApplicationProgramEndedNotification, program);
}

void Application::startUrlHandover() {
  if (impl_->handover) return;
  auto server = UrlHandover::listen([this](const std::string& url) {
    // Another launch of the app (or a program the app switched to) handed over: the window comes
    // to the front, as a desktop app's does when it is launched again.
    ui::raiseDesktopWindow();
    if (!url.empty()) handleIncomingUrl(url);
  });
  if (!server) {
    kit::log(LogLevel::Warning, "URLs from other programs will not reach this app: %s", server.error().message.c_str());
    return;
  }
  impl_->handover = std::move(*server);
}

void Application::stopUrlHandover() { impl_->handover.reset(); }

void Application::registerUrlScheme(const std::string& scheme, std::function<bool(const std::string&)> handler) {
  schemes_[schemeOf(scheme + ":")] = std::move(handler);
}

void Application::unregisterUrlScheme(const std::string& scheme) { schemes_.erase(schemeOf(scheme + ":")); }

void Application::setStatusBarHidden(bool hidden, bool) {
  if (hidden == statusBarHidden_) return;
  statusBarHidden_ = hidden;
  for (Window* w : Window::windows()) w->layoutRoot();
  ui::requestRedraw();
}

Rect Application::statusBarFrame() const {
  if (statusBarHidden_) return {};
  return {0, 0, Screen::bounds().width(), kStatusBarHeight};
}

Rect Application::applicationFrame() const {
  const Rect screen = Screen::bounds();
  if (statusBarHidden_) return screen;
  return {0, kStatusBarHeight, screen.width(), screen.height() - kStatusBarHeight};
}

Rect Application::currentFrame() {
  const Application* app = shared();
  return app ? app->applicationFrame() : Screen::bounds();
}

void Application::registerForRemoteNotifications(unsigned types) {
  pushTypes_ = types;
  runOnMain(appGuard(), [] {
    if (gApp) PushService::shared().answerRegistration(*gApp);
  });
}

void Application::shake() {
  Responder* r = Responder::firstResponder();
  std::vector<std::shared_ptr<ViewController>> chain;
  if (!r) {
    // With no first responder the key window's visible screen hears it, as the platform does.
    chain = rotationChain();
    if (!chain.empty()) r = chain.back().get();
  }
  if (!r) return;
  r->motionBegan(Motion::Shake);
  r->motionEnded(Motion::Shake);
}

unsigned Application::supportedOrientations(Window& w) {
  if (delegate_)
    if (unsigned mask = delegate_->supportedInterfaceOrientations(*this, w)) return mask;
  ViewController* root = w.rootViewController();
  return root ? root->supportedInterfaceOrientations() : OrientationMask::Portrait;
}

Window* Application::keyWindow() const { return Window::keyWindow(); }

Orientation Application::statusBarOrientation() const { return device().interface; }

// ---- the push service stand-in ------------------------------------------------------------------

PushService& PushService::shared() {
  static PushService service;
  return service;
}

namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The configured token's bytes; nullopt when the text is not an even number of hex digits.
std::optional<std::string> bytesOfHexToken(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigitValue(hex[i]), low = hexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace

void PushService::answerRegistration(Application& app) {
  ApplicationDelegate* delegate = app.delegate();
  if (!delegate) return;
  if (!failure_.empty()) return delegate->didFailToRegisterForRemoteNotifications(app, failure_);
  const std::string configured = Settings::string("push.device_token");
  if (configured.empty())
    return delegate->didFailToRegisterForRemoteNotifications(app, "no push service on this device");
  const std::optional<std::string> token = bytesOfHexToken(configured);
  if (!token) return delegate->didFailToRegisterForRemoteNotifications(app, "push.device_token is not hex digits");
  delegate->didRegisterForRemoteNotifications(app, *token);
}

void PushService::deliver(const std::string& payloadJson) {
  if (gApp && gApp->delegate()) gApp->delegate()->didReceiveRemoteNotification(*gApp, payloadJson);
}

// ---- screen and device --------------------------------------------------------------------------

namespace Screen {
Rect bounds() {
  const DeviceState& d = device();
  if (d.idiom == Idiom::Tablet) return {0, 0, 1024, 768};
  return {0, 0, 320, d.tall ? 568.0 : 480.0};
}
double scale() { return device().idiom == Idiom::Tablet ? 1.0 : 2.0; }
Size pixelSize() {
  const Rect b = bounds();
  return {b.width() * scale(), b.height() * scale()};
}
}  // namespace Screen

namespace Device {
Idiom idiom() { return device().idiom; }
Orientation orientation() { return device().orientation; }

void setOrientation(Orientation o) {
  DeviceState& d = device();
  if (d.orientation == o) return;
  d.orientation = o;
  if (d.generating) NotificationCenter::defaultCenter().post("UIDeviceOrientationDidChangeNotification");
  // The interface follows when the screens on show allow it.
  if (!isPortrait(o) && !isLandscape(o)) return;
  if (o == d.interface) return;
  Window* w = Window::keyWindow();
  if (!w || !w->rootViewController() || !gApp) return;
  const auto chain = rotationChain();
  ViewController* root = chain.front().get();
  if (!(gApp->supportedOrientations(*w) & orientationMask(o))) return;
  if (!root->shouldAutorotate() || !root->shouldAutorotateToInterfaceOrientation(o)) return;
  const Orientation from = d.interface;
  constexpr double kRotateSeconds = 0.3;
  for (const auto& vc : chain) vc->willRotateToInterfaceOrientation(o, kRotateSeconds);
  d.interface = o;
  for (const auto& vc : chain) vc->willAnimateRotationToInterfaceOrientation(o, kRotateSeconds);
  for (const auto& vc : chain) vc->didRotateFromInterfaceOrientation(from);
}

void beginGeneratingOrientationNotifications() { device().generating = true; }
void endGeneratingOrientationNotifications() { device().generating = false; }
bool isGeneratingOrientationNotifications() { return device().generating; }
std::string systemVersion() { return "6.1"; }
std::string model() { return device().idiom == Idiom::Tablet ? "iPad" : "iPhone"; }
}  // namespace Device

}  // namespace kit
