#pragma once
// The seam between the share settings screens (the phone's and the tablet panel's) and the
// partner-network clients: each partner account (Sina Weibo, Tencent Weibo, QQ Zone) logs in and out
// through a binding that the app installs once its client exists. Without one a row can show its
// state but cannot bind.

#include <functional>
#include <memory>
#include <string>

#include "share/ShareInfo.h"

namespace kit {
class ViewController;
}

// What a log-in hands back (fields a network does not have stay empty).
struct PartnerSession {
  std::string accessToken;
  std::string refreshToken;
  std::string userId;
  std::string openId;
  std::string localAppId;
  double expirationDate = 0;  // seconds since 1970, 0 for none
};

// Why a log-in ended without a session.
struct PartnerLogInFailure {
  bool cancelled = false;  // the user closed the log-in: nothing to tell, the screen stays as it was
  std::string reason;      // otherwise what went wrong, in words for the user
  // The alert's title: "登录失败" when empty. A log-in whose outcome is unknown says so instead.
  std::string title;
};
using PartnerLogInFailed = std::function<void(const PartnerLogInFailure&)>;

// What a screen does with each ending of its log-in, once PartnerAccounts has stored what it changed:
// a session binds the account, a refused token unbinds it, and `record` is the account's record as
// stored (a session whose record the store refused is told there and reaches no ending). A failure
// left empty is told (PartnerAccounts::tellLogInFailure); any other ending left empty is ignored.
struct PartnerLogInEndings {
  std::function<void(const PartnerSession&, const ShareInfo& record)> succeeded;
  PartnerLogInFailed failed;
  std::function<void(const ShareInfo& record)> expired;  // the service refused the token as invalid or expired
};

class PartnerAccountBinding {
 public:
  virtual ~PartnerAccountBinding() = default;
  // Starts the log-in (the partner's app or its page, over `presenter`); exactly one of the
  // callbacks follows. `expired` is for a token the service refused as invalid or expired.
  // Screens log in through PartnerAccounts::logIn, which ties the callbacks to the presenter.
  virtual void logIn(kit::ViewController& presenter, std::function<void(const PartnerSession&)> succeeded,
                     PartnerLogInFailed failed, std::function<void()> expired) = 0;
  // Forgets the client's own session; false when it could not (the account then stays bound).
  virtual bool logOut() = 0;
  // Lets go of the log-in under way, if any: none of its callbacks follows, and nothing the partner
  // answers for it later is kept.
  virtual void abandonLogIn() {}
  // Whether the log-in handed out (leftTheApp) still waits for the partner's answer; false once the
  // answer came, while what follows it (a token exchange) runs in the app.
  virtual bool waitsOutsideTheApp() const { return true; }

  // PartnerAccounts hands each log-in what hears that it has left the app (see leftTheApp).
  void setLeftTheApp(std::function<void()> heard) { leftTheApp_ = std::move(heard); }

 protected:
  // The log-in under way has been handed to the partner's app or the browser, whose answer may
  // never come (the program left running, the browser's tab forgotten): from now on it ends at the
  // bound (share.partner_answer_wait_seconds) unless an answer or the user ends it first. A log-in
  // on a page of the app's own needs no bound: the user closes the page. Called right after the
  // client's kit::Application::openUrl that handed it over: the program that call started is the
  // log-in's own, whose end, while the log-in still waits outside, means the user came back
  // without an answer (PartnerAccounts::backWithoutAnswer).
  void leftTheApp() const {
    if (leftTheApp_) leftTheApp_();
  }

 private:
  std::function<void()> leftTheApp_;
};

enum class PartnerAccount { Sina, TencentWeibo, QZone };

class SinaWeibo;

namespace PartnerAccounts {
void setBinding(PartnerAccount account, std::shared_ptr<PartnerAccountBinding> binding);
// The installed binding, or nullptr.
std::shared_ptr<PartnerAccountBinding> binding(PartnerAccount account);
// Posted (object: the PartnerAccount) when a log-in starts and when it has ended, its record stored:
// a screen that shows the accounts reads them again.
inline constexpr const char* kLogInChangedNotification = "PartnerLogInChanged";
// The one way a screen logs in to a partner account (share settings on either idiom, the share
// screen, the recipe's chooser): through its binding, over `presenter`. The log-in outlives its
// screen (the partner may answer long after the screen closed): its ending is stored whatever
// screen is up (a session binds the account, a refused token unbinds it), then handed to the
// screen's endings while `presenter` is on show, so endings may use the screen freely; with the
// screen gone or off the window (left, covered, the tablet's panel closed) it is told over
// whatever is shown, naming the network (a binding in the status-bar notice, a failure or an
// unknown outcome in its alert). One log-in per account at a time: while one runs another is
// refused with the question whether to stop waiting for it (askToStopWaiting), and nothing opens.
// One handed to the partner's app or the browser that hears nothing within
// share.partner_answer_wait_seconds (on the kit clock) ends as unknown, told (noAnswerInTime), and
// its binding lets it go; so does one whose own program ends unanswered (backWithoutAnswer). The
// question whether to stop waiting closes with the log-in, whatever ends it. Without a binding the user is told (tellNoClient) and no ending follows.
void logIn(PartnerAccount account, kit::ViewController& presenter, PartnerLogInEndings endings);
// Whether a log-in of `account` has started and not yet ended.
bool loggingIn(PartnerAccount account);
// The alert's title for a log-in refused while another of the same account runs ("新浪微博正在绑定").
std::string logInUnderWayTitle(PartnerAccount account);
// A tap on an account's "绑定中…" row, or a second start from any screen while its log-in runs: the
// user is asked whether to go on waiting (an alert titled logInUnderWayTitle, kKeepWaiting and
// kStopWaiting). Stopping ends the log-in there and then as endLogIn does, so that a later answer
// binds nothing unless the user starts again; the question left unanswered until that log-in has
// ended some other way ends nothing (a new log-in started meanwhile included).
void askToStopWaiting(PartnerAccount account);
inline constexpr const char* kKeepWaiting = "继续等待";
inline constexpr const char* kStopWaiting = "停止等待";
// Ends the account's log-in under way, if any, for the user's unbinding (or the user's 停止等待):
// nothing of it is told or handed to its screen, its binding lets it go, and whatever the partner
// answers for it later binds nothing.
void endLogIn(PartnerAccount account);
// What a log-in out in the partner's app or the browser is told when no answer came within the
// bound: its outcome is unknown (the partner may yet answer, but nothing waits for it any more), and
// the user may bind again.
PartnerLogInFailure noAnswerInTime(PartnerAccount account);
// What a log-in is told when the program it was handed to ended while it still waited for the
// partner's answer: the user came back without one, and the log-in is over (nothing can answer it).
// The end of any other program (an earlier log-in's, a link's) and the window coming to the front
// end no log-in.
PartnerLogInFailure backWithoutAnswer(PartnerAccount account);
// What an accounts screen's row says while its log-in is under way.
inline constexpr const char* kLoggingInState = "绑定中…";
// The account's name as the user knows it ("新浪微博").
const char* networkName(PartnerAccount account);
// What a screen shows for a log-in that ended without a session: one alert (its title, else
// "登录失败") with the reason; nothing for one the user cancelled, whose screen stays as it was.
void tellLogInFailure(const PartnerLogInFailure& failure);
// The same for a network whose client is not there to log in with.
void tellNoClient(const char* network);
// Why a log-in failed when the partner's server could not be reached (its page did not load, or
// its API did not answer) or answered with a failure status: `failed` ("新浪微博登录失败") with what
// happened in the user's words. The client's own code and description go to the log only.
PartnerLogInFailure unreachable(const char* failed, const std::string& codeForLog);
PartnerLogInFailure serverFailed(const char* failed, const std::string& codeForLog);
// A log-in request sent whole that got no answer (it timed out, or its connection was lost after it
// went): the service may have logged the user in, so its outcome is unknown, never "failed". Asking
// for a token again is harmless, so the user is told that binding again is fine.
PartnerLogInFailure unanswered(const char* network, const std::string& codeForLog);
// Installs the three bindings: Sina Weibo on the app's client (which must outlive their use; none
// without it), Tencent Weibo and QQ Zone.
void installPartnerBindings(SinaWeibo* sinaweibo);
}  // namespace PartnerAccounts
