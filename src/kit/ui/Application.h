#pragma once
// The application: launch, activation and backgrounding, incoming and outgoing URLs, the device
// (idiom, screen, orientation, shake), the status bar, system sounds and a stand-in push service.
//
// A GUI program makes its kit::Application first (before anything else of the kit): it makes the
// Qt application the rest of the kit runs on. Under QT_QPA_PLATFORM=offscreen (tests) nothing opens
// on the desktop: outside URLs are only recorded, sounds only logged, animations are instant.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/Result.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Orientation.h"

namespace kit {

class Application;
class Window;

enum class Idiom { Phone, Tablet };
enum class ApplicationState { Active, Inactive, Background };

// Posted by the application (after its delegate heard of the change), for observers other than the
// delegate.
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

// A program the app started for a URL (openUrl, through the user's scheme registry), numbered in
// the order the app started them (0 names none). Its end is posted against it, so that what handed
// something to one program hears that program's end and no other's.
using StartedProgram = std::uint64_t;
// Posted on the main loop when a program the app started for a URL has ended; the object is its
// StartedProgram.
inline constexpr const char* kApplicationProgramEndedNotification = "LumoraStartedProgramEnded";

struct ApplicationOptions {
  Idiom idiom = Idiom::Phone;
  bool tall = false;     // 320 x 568 phone
  std::string url;       // opened at launch
  bool help = false;     // --help: the program prints its usage and stops
  bool version = false;  // --version
};

// What started the app (handed to didFinishLaunching).
struct LaunchOptions {
  std::string url;
  std::string sourceApplication;
  std::optional<std::string> remoteNotification;  // JSON payload
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunching(Application&, const LaunchOptions&) { return true; }
  virtual void didBecomeActive(Application&) {}
  virtual void willResignActive(Application&) {}
  virtual void didEnterBackground(Application&) {}
  virtual void willEnterForeground(Application&) {}
  virtual void willTerminate(Application&) {}
  virtual bool openUrl(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/) {
    return false;
  }
  // `deviceToken` is raw bytes.
  virtual void didRegisterForRemoteNotifications(Application&, const std::string& /*deviceToken*/) {}
  virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) {}
  virtual void didReceiveRemoteNotification(Application&, const std::string& /*payloadJson*/) {}
  // 0: let the root screen decide.
  virtual unsigned supportedInterfaceOrientations(Application&, Window&) { return 0; }
};

namespace RemoteNotificationType {
inline constexpr unsigned Badge = 1, Sound = 2, Alert = 4;
}

class Application {
 public:
  // Makes the Qt application (GUI), which takes its own options out of argv, and sets the device up
  // from `options`.
  Application(int& argc, char** argv, ApplicationOptions options = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  static Application* shared();

  // The program's options (args[0] is the program): --help, --version, --tablet, --tall and one URL;
  // anything else starting with "-" is an error. Parse what is left after the constructor.
  static Result<ApplicationOptions> parseArguments(const std::vector<std::string>& args);
  // Sets the device up from parsed options; before launch and before any window is made.
  void setOptions(ApplicationOptions options);

  // Launches (didFinishLaunching, then didBecomeActive) and runs the loop until terminate(). From
  // its start SIGTERM and SIGINT terminate() as a closed window does (kit/qt/ui/EndingSignals.h);
  // launch() alone leaves them as they were.
  int run(std::shared_ptr<ApplicationDelegate> delegate);
  // Only the launch part of run(), for tests that spin the loop themselves.
  bool launch(std::shared_ptr<ApplicationDelegate> delegate);
  ApplicationDelegate* delegate() const { return delegate_.get(); }
  const ApplicationOptions& options() const { return options_; }

  ApplicationState state() const { return state_; }
  // Activation changes, from the desktop (focus, minimising) or injected by tests.
  void resignActive();
  void becomeActive();
  void enterBackground();  // resigns first when active
  void enterForeground();  // then becomes active
  // willTerminate, then the loop ends with `code`. Called during the launch (the window closed
  // while it drew), the launch ends first, then the application, and run() returns without a loop.
  // Once only: later calls do nothing.
  void terminate(int code = 0);
  // Whether terminate() was called: long waits of the launch stop early when it was.
  bool isEnding() const { return endRequested_.has_value(); }

  // A URL from outside (another app, the command line): handed to the delegate.
  bool handleIncomingUrl(const std::string& url, const std::string& sourceApplication = {});
  // Opens a URL outside the app: an in-process stand-in for its scheme, else the program the
  // user's scheme registry names (kit/UrlSchemes.h; the app goes to the background and is active
  // again when that program ends, unless the app has switched to another since; every such end is
  // posted, kApplicationProgramEndedNotification), else the desktop's opener (only recorded
  // offscreen). Every URL is recorded in openedUrls(). `failedLater` runs on the main thread when
  // the desktop's opener started but could not open the link (no browser), which is known only
  // once it ends.
  bool openUrl(const std::string& url, std::function<void()> failedLater = {});
  // The program the latest openUrl started, or 0 when it started none (a stand-in's scheme, the
  // desktop's opener, a URL that did not open). Read it right after that openUrl, on the main thread.
  StartedProgram programOfLastOpen() const { return programOfLastOpen_; }
  bool canOpenUrl(const std::string& url) const;
  // Takes URLs that `lumora URL` hands to the running app (kit/UrlHandover.h) until the app ends.
  // run() starts it; tests that launch by hand call it themselves.
  void startUrlHandover();
  void stopUrlHandover();
  // A stand-in for another app: URLs of `scheme` go to `handler`.
  void registerUrlScheme(const std::string& scheme, std::function<bool(const std::string&)> handler);
  void unregisterUrlScheme(const std::string& scheme);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false);
  Rect statusBarFrame() const;
  // The screen less the status bar.
  Rect applicationFrame() const;
  // The shared application's frame, or the whole screen while no application runs (a screen
  // shown on its own, as in tests).
  static Rect currentFrame();
  int iconBadgeNumber() const { return badge_; }
  void setIconBadgeNumber(int n) { badge_ = n; }

  // Push notifications (served by PushService).
  void registerForRemoteNotifications(unsigned types);
  unsigned registeredNotificationTypes() const { return pushTypes_; }

  // A shake of the device: motion began and ended at the first responder.
  void shake();
  // Supported orientations of a window: the delegate's answer, else its root screen's.
  unsigned supportedOrientations(Window& w);

  Window* keyWindow() const;
  // The interface's orientation (where the status bar is).
  Orientation statusBarOrientation() const;

 private:
  void end(int code);
  void endOnSignals();
  bool switchToProgramFor(const std::string& url);
  void programEnded(StartedProgram program);
  bool openWithDesktop(const std::string& url, std::function<void()> failedLater);

  friend class PushService;
  ApplicationOptions options_;
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  bool statusBarHidden_ = false;
  int badge_ = 0;
  unsigned pushTypes_ = 0;
  bool launching_ = false;
  std::optional<int> endRequested_;
  bool ended_ = false;
  std::vector<std::string> openedUrls_;
  StartedProgram programsStarted_ = 0;
  StartedProgram programOfLastOpen_ = 0;
  StartedProgram programInFront_ = 0;  // the one the app went to the background for, until it ends
  std::map<std::string, std::function<bool(const std::string&)>> schemes_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

namespace Screen {
Rect bounds();     // points; tablet in landscape
double scale();    // pixels per point
Size pixelSize();  // the screen mode
// Renders every visible window and the status bar to a PNG at the screen's scale.
bool snapshot(const std::string& path);
}  // namespace Screen

namespace Device {
Idiom idiom();
inline bool isTablet() { return idiom() == Idiom::Tablet; }
Orientation orientation();
// Injects a turn of the device: posts "UIDeviceOrientationDidChangeNotification" (while generating)
// and rotates the interface when the key window's screens allow the new orientation.
void setOrientation(Orientation o);
void beginGeneratingOrientationNotifications();
void endGeneratingOrientationNotifications();
bool isGeneratingOrientationNotifications();
std::string systemVersion();
std::string model();
}  // namespace Device

// Stand-in for the platform's push service. A desktop has no push service, so there is no device
// token unless one is configured: the setting "push.device_token" (hex digits). Registration answers
// on the next turn of the loop with that token, or fails with a reason when none is configured, the
// configured one is not hex, or a failure was set.
class PushService {
 public:
  static PushService& shared();
  // Tests: a registration failure that wins over any token; an empty error drops it.
  void setRegistrationFailure(std::string error) { failure_ = std::move(error); }
  // A push that starts the app: handed to didFinishLaunching in LaunchOptions (once).
  void setLaunchPayload(std::string payloadJson) { launchPayload_ = std::move(payloadJson); }
  std::optional<std::string> takeLaunchPayload() { return std::exchange(launchPayload_, std::nullopt); }
  // A push arriving while the app runs (any state): the delegate's didReceiveRemoteNotification.
  void deliver(const std::string& payloadJson);
  // Internal.
  void answerRegistration(Application& app);

 private:
  std::string failure_;
  std::optional<std::string> launchPayload_;
};

// Short sounds played without a player (the shake sound). Offscreen nothing is played; every play
// is logged for tests.
namespace SystemSound {
unsigned create(const std::string& path);  // 0 when the file does not exist
void play(unsigned id);
void dispose(unsigned id);
const std::vector<std::string>& playedLog();  // paths, in play order
void clearPlayedLog();
}  // namespace SystemSound

}  // namespace kit
