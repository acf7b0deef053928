#include "share/send/PartnerAccountBinding.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "kit/ClockCall.h"
#include "kit/LifeGuard.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"

#include "share/AccountsJudgedAgain.h"
#include "share/ShareAccountSave.h"
#include "share/ShareInfoDao.h"
#include "share/ShareSettings.h"
#include "share/send/QZoneAccountBinding.h"
#include "share/send/SendBlogOperationQueue.h"
#include "share/send/ShareAccountChanges.h"
#include "share/send/ShareFailureReasons.h"
#include "share/send/SinaAccountBinding.h"
#include "share/send/TencentWeiboAccountBinding.h"

namespace {
constexpr const char* kLogInFailedTitle = "登录失败";
constexpr const char* kLogInUnknownTitle = "登录结果未知";
constexpr const char* kLogInUnfinishedTitle = "登录未完成";
constexpr const char* kLogInUnderWayMessage =
    "还在等待%s的回应，结束后会告诉你结果。停止等待将结束这次绑定，之后可以重新绑定";

std::map<PartnerAccount, std::shared_ptr<PartnerAccountBinding>>& bindings() {
  static std::map<PartnerAccount, std::shared_ptr<PartnerAccountBinding>> all;
  return all;
}

class LogInRun;

// The log-in of each account that has started and not ended. Process lifetime: a binding let go at
// exit may still end a log-in.
std::map<PartnerAccount, LogInRun*>& underway() {
  static auto* const runs = new std::map<PartnerAccount, LogInRun*>();
  return *runs;
}

void postChanged(PartnerAccount account) {
  kit::NotificationCenter::defaultCenter().post(PartnerAccounts::kLogInChangedNotification, account);
}

// The account's record once a log-in gave it a session (the expiry keys written on the way).
ShareInfo boundRecord(PartnerAccount account, const PartnerSession& session) {
  switch (account) {
    case PartnerAccount::Sina:
      return share::accounts::boundSina(session);
    case PartnerAccount::TencentWeibo:
      return share::accounts::boundTencent(session);
    case PartnerAccount::QZone:
      return share::accounts::boundQZone(session);
  }
  return {};
}

// One log-in from its start to its ending, shared by the three callbacks its binding holds. The
// ending is stored first, whatever screen is up, then handed to the screen's endings while the
// presenter is on show, else told over whatever is shown. A binding that lets go of its callbacks
// without calling one (nothing can answer the log-in any more) ends it unheard, so the account is
// never left under way; so does the user's unbinding (abandon), after which a late answer is not
// heard either. Of the programs the app starts, only those this log-in was handed to speak for it.
class LogInRun : public std::enable_shared_from_this<LogInRun> {
 public:
  LogInRun(PartnerAccount account, kit::Guarded<kit::ViewController> presenter, PartnerLogInEndings endings)
      : account_(account), presenter_(presenter), endings_(std::move(endings)) {
    underway()[account_] = this;
    kit::NotificationCenter::defaultCenter().addObserver(
        guard_, kit::kApplicationProgramEndedNotification, [this](const kit::Notification& ended) {
          if (const auto* program = ended.objectAs<kit::StartedProgram>()) programEnded(*program);
        });
  }
  ~LogInRun() { end(); }
  LogInRun(const LogInRun&) = delete;
  LogInRun& operator=(const LogInRun&) = delete;

  const kit::LifeGuard& lifeGuard() const { return guard_; }
  bool ended() const { return ended_; }

  void succeeded(const PartnerSession& session) {
    if (!end()) return;
    const ShareInfo record = boundRecord(account_, session);
    // A record the store refused is told there: the account stays as it was stored.
    const bool stored = share::saveAccount(record);
    postChanged(account_);
    if (!stored) return;
    if (screenShows()) {
      if (endings_.succeeded) endings_.succeeded(session, record);
    } else {
      SendBlogOperationQueue::sharedInstance().setCustomStatusBar(std::string("已绑定") + name());
    }
  }

  void failed(const PartnerLogInFailure& failure) {
    if (!end()) return;
    postChanged(account_);
    tellFailure(failure);
  }

  // Only Sina Weibo's client reports a refused token.
  void expired() {
    if (!end()) return;
    const ShareInfo record = share::accounts::sinaExpired(ShareInfoDao().autoLoadShareInfo("sina").uid);
    const bool stored = share::saveAccount(record);
    postChanged(account_);
    if (!stored) return;
    if (screenShows()) {
      if (endings_.expired) endings_.expired(record);
    } else {
      PartnerAccounts::tellLogInFailure({.reason = std::string(name()) + "的授权已失效，请重新绑定"});
    }
  }

  // The user unbound the account, or stopped waiting: this log-in ends untold, and whatever answers
  // it later is dropped.
  void abandon() {
    if (end()) postChanged(account_);
  }

  // The binding handed the log-in to the partner's app or the browser: it ends at the bound unless
  // it has ended by then. The bound runs from the first hand-over; a later one (the page's browser
  // after the app) does not put it off. The program the hand-over started is the log-in's own.
  void leftTheApp() {
    if (ended_) return;
    const kit::Application* app = kit::Application::shared();
    if (const kit::StartedProgram program = app ? app->programOfLastOpen() : 0) ownPrograms_.push_back(program);
    if (waitingOutside_) return;
    waitingOutside_ = true;
    const auto bound = std::chrono::seconds(share::settings::partnerAnswerWaitSeconds.positiveInteger());
    kit::log(kit::LogLevel::Info, "the %s log-in is out of the app: it ends in %lld s unless answered", name(),
             static_cast<long long>(bound.count()));
    kit::callAfterOnClock(guard_, bound, [this] { boundReached(); });
  }

  // The question whether to stop waiting for this log-in: it closes when the log-in ends.
  void asked(const std::shared_ptr<kit::AlertView>& question) { questions_.push_back(question); }
  // The user answered it: the alert goes by itself.
  void answered(const kit::AlertView& question) {
    std::erase_if(questions_, [&](const auto& each) { return each.expired() || each.lock().get() == &question; });
  }

 private:
  // A program the app started has ended. Only the one this log-in was handed to ends it, and only
  // while the log-in waits for it: the user came back from it without the answer, which nothing can
  // give any more. Another program's end (an earlier log-in's, a link's) says nothing of it.
  void programEnded(kit::StartedProgram program) {
    if (ended_ || std::find(ownPrograms_.begin(), ownPrograms_.end(), program) == ownPrograms_.end()) return;
    auto partner = PartnerAccounts::binding(account_);
    // Answered already: what follows the answer (a token exchange) ends the log-in.
    if (partner && !partner->waitsOutsideTheApp()) return;
    const auto keep = shared_from_this();
    if (!end()) return;
    kit::log(kit::LogLevel::Warning, "the %s log-in's program ended without its answer: the log-in ends", name());
    if (partner) partner->abandonLogIn();
    postChanged(account_);
    tellFailure(PartnerAccounts::backWithoutAnswer(account_));
  }

  void boundReached() {
    // The binding may hold the last reference, which letting go of the log-in drops.
    const auto keep = shared_from_this();
    if (!end()) return;
    kit::log(kit::LogLevel::Warning, "the %s log-in got no answer in time: it ends, and a later answer binds nothing",
             name());
    // Ended first, so that nothing its binding reports while letting go (a page it closes) is heard.
    if (auto partner = PartnerAccounts::binding(account_)) partner->abandonLogIn();
    postChanged(account_);
    tellFailure(PartnerAccounts::noAnswerInTime(account_));
  }

  void tellFailure(const PartnerLogInFailure& failure) {
    if (screenShows() && endings_.failed) return endings_.failed(failure);
    // Each reason names its network, so that it reads right over any screen.
    PartnerAccounts::tellLogInFailure(failure);
  }
  // Marks the log-in ended, and closes any question about it; false when it had ended already.
  bool end() {
    if (ended_) return false;
    ended_ = true;
    if (auto it = underway().find(account_); it != underway().end() && it->second == this) underway().erase(it);
    for (const auto& each : std::exchange(questions_, {})) {
      const auto question = each.lock();
      if (!question || !question->isVisible()) continue;
      question->onClick = nullptr;
      question->dismissWithClickedButtonIndex(question->cancelButtonIndex(), false);
    }
    return true;
  }
  // The screen that started the log-in is alive and on the window: it shows the ending its own way.
  // One left, covered by another or closed (the tablet's panel lives on, hidden) shows nothing.
  bool screenShows() const {
    kit::ViewController* screen = presenter_.get();
    return screen && screen->window();
  }
  const char* name() const { return PartnerAccounts::networkName(account_); }

  PartnerAccount account_;
  kit::Guarded<kit::ViewController> presenter_;
  PartnerLogInEndings endings_;
  bool ended_ = false;
  bool waitingOutside_ = false;
  std::vector<kit::StartedProgram> ownPrograms_;  // the programs its hand-overs started
  std::vector<std::weak_ptr<kit::AlertView>> questions_;
  kit::LifeGuard guard_;  // the bound's call and the question whether to stop go with the log-in
};

const char* providerOf(PartnerAccount account) {
  switch (account) {
    case PartnerAccount::Sina:
      return "sina";
    case PartnerAccount::TencentWeibo:
      return "qq";
    case PartnerAccount::QZone:
      return "qzone";
  }
  return "";
}

// Whether the store was read and says the account is not bound (no row or an unbound one, and no
// token kept); false when it says bound or cannot tell.
bool knownUnbound(PartnerAccount account) {
  const kit::Result<bool> bound = ShareInfoDao().storedAsBound(providerOf(account));
  if (!bound) {
    kit::log(kit::LogLevel::Info, "whether %s is bound cannot be told (%s): what it keeps stays",
             PartnerAccounts::networkName(account), bound.error().describe().c_str());
    return false;
  }
  return !*bound;
}

}  // namespace

namespace PartnerAccounts {

void setBinding(PartnerAccount account, std::shared_ptr<PartnerAccountBinding> binding) {
  if (binding)
    bindings()[account] = std::move(binding);
  else
    bindings().erase(account);
}

std::shared_ptr<PartnerAccountBinding> binding(PartnerAccount account) {
  auto it = bindings().find(account);
  return it == bindings().end() ? nullptr : it->second;
}

const char* networkName(PartnerAccount account) {
  switch (account) {
    case PartnerAccount::Sina:
      return "新浪微博";
    case PartnerAccount::TencentWeibo:
      return "腾讯微博";
    case PartnerAccount::QZone:
      return "QQ空间";
  }
  return "";
}

bool loggingIn(PartnerAccount account) { return underway().contains(account); }

std::string logInUnderWayTitle(PartnerAccount account) { return std::string(networkName(account)) + "正在绑定"; }

void endLogIn(PartnerAccount account) {
  auto it = underway().find(account);
  if (it == underway().end()) return;
  kit::log(kit::LogLevel::Info, "the %s log-in under way ends at the user's word", networkName(account));
  it->second->abandon();
  if (auto partner = binding(account)) partner->abandonLogIn();
}

void askToStopWaiting(PartnerAccount account) {
  auto it = underway().find(account);
  if (it == underway().end()) return;
  LogInRun* run = it->second;
  char message[256];
  std::snprintf(message, sizeof message, kLogInUnderWayMessage, networkName(account));
  auto alert = kit::AlertView::make(logInUnderWayTitle(account), message, nullptr, kKeepWaiting, {kStopWaiting});
  // Only the log-in asked about ends: one that ended meanwhile (answered, or at its bound) is gone,
  // and a new one started since is not the one the user saw.
  const kit::Guarded<LogInRun> asked(run, run->lifeGuard().token());
  alert->onClick = [account, asked](kit::AlertView& shown, int button) {
    LogInRun* still = asked.get();
    if (!still || still->ended()) return;
    still->answered(shown);
    if (button == shown.firstOtherButtonIndex()) endLogIn(account);
  };
  run->asked(alert);
  alert->show();
}

PartnerLogInFailure noAnswerInTime(PartnerAccount account) {
  const char* network = networkName(account);
  return {.reason = std::string(network) + "一直没有回应，已停止等待；可以重新绑定", .title = kLogInUnknownTitle};
}

PartnerLogInFailure backWithoutAnswer(PartnerAccount account) {
  const char* network = networkName(account);
  return {.reason = std::string(network) + "没有返回登录结果，这次绑定已结束；可以重新绑定",
          .title = kLogInUnfinishedTitle};
}

namespace {

// The log-in as logIn asked for it, once the accounts' database was judged again.
void logInThrough(PartnerAccount account, kit::ViewController& presenter,
                  const std::shared_ptr<PartnerAccountBinding>& partner, PartnerLogInEndings endings) {
  // Another road may have started one while the database was judged again.
  if (loggingIn(account)) return askToStopWaiting(account);
  // A session the device could not keep is not asked for: told, and no page opens.
  if (!share::logInCanBeKept()) return;
  // What a Sina client keeps of an account that is known to be unbound goes before the page; while
  // the account's files cannot be read (whether it is bound cannot be told), the session saved
  // stays until a new one is stored, and a log-in cancelled or failed leaves it as it was.
  if (account == PartnerAccount::Sina && knownUnbound(account)) partner->logOut();
  auto run = std::make_shared<LogInRun>(account, kit::Guarded<kit::ViewController>(&presenter), std::move(endings));
  postChanged(account);
  // Weakly: a binding that lets go of the log-in's callbacks still ends it (~LogInRun).
  partner->setLeftTheApp([weak = std::weak_ptr<LogInRun>(run)] {
    if (auto held = weak.lock()) held->leftTheApp();
  });
  partner->logIn(
      presenter, [run](const PartnerSession& session) { run->succeeded(session); },
      [run](const PartnerLogInFailure& failure) { run->failed(failure); }, [run] { run->expired(); });
}

}  // namespace

void logIn(PartnerAccount account, kit::ViewController& presenter, PartnerLogInEndings endings) {
  // A second log-in would open a second page and, for Sina Weibo, a second token exchange; the
  // first one's ending is still to come, and it is told wherever the user is then.
  if (loggingIn(account)) {
    kit::log(kit::LogLevel::Info, "a %s log-in is under way: none other starts", networkName(account));
    return askToStopWaiting(account);
  }
  auto partner = binding(account);
  if (!partner) return tellNoClient(networkName(account));
  // An accounts' database mended since it refused is read again first.
  share::afterAccountsJudged(presenter.lifeGuard(), [account, &presenter, partner, endings = std::move(endings)] {
    logInThrough(account, presenter, partner, endings);
  });
}

void tellLogInFailure(const PartnerLogInFailure& failure) {
  if (failure.cancelled) return;
  const std::string& title = failure.title.empty() ? std::string(kLogInFailedTitle) : failure.title;
  kit::AlertView::make(title, failure.reason, nullptr, "确定")->show();
}

void tellNoClient(const char* network) {
  kit::log(kit::LogLevel::Warning, "no %s client to log in with", network);
  tellLogInFailure({.reason = std::string(network) + "暂时无法登录"});
}

PartnerLogInFailure unreachable(const char* failed, const std::string& codeForLog) {
  kit::log(kit::LogLevel::Warning, "%s: the server could not be reached (%s)", failed, codeForLog.c_str());
  return {.reason = std::string(failed) + ": " + share::reasons::kUnreachable};
}

PartnerLogInFailure serverFailed(const char* failed, const std::string& codeForLog) {
  kit::log(kit::LogLevel::Warning, "%s: the server answered with a failure (%s)", failed, codeForLog.c_str());
  return {.reason = std::string(failed) + ": " + share::reasons::kServerFailed};
}

PartnerLogInFailure unanswered(const char* network, const std::string& codeForLog) {
  kit::log(kit::LogLevel::Warning, "%s log-in: sent, but no answer came (%s)", network, codeForLog.c_str());
  return {.reason = std::string("登录请求已发到") + network + "，但没有收到回复，无法确定是否已登录；可以重新绑定",
          .title = kLogInUnknownTitle};
}

void installPartnerBindings(SinaWeibo* sinaweibo) {
  if (sinaweibo) setBinding(PartnerAccount::Sina, std::make_shared<SinaAccountBinding>(sinaweibo));
  setBinding(PartnerAccount::TencentWeibo, std::make_shared<TencentWeiboAccountBinding>());
  setBinding(PartnerAccount::QZone, std::make_shared<QZoneAccountBinding>());
}

}  // namespace PartnerAccounts
