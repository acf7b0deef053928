#include "share/send/PartnerAccountBinding.h"

#include <map>
#include <memory>
#include <set>

#include "kit/LifeGuard.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ViewController.h"

#include "share/ShareAccountSave.h"
#include "share/ShareInfoDao.h"
#include "share/send/QZoneAccountBinding.h"
#include "share/send/SendBlogOperationQueue.h"
#include "share/send/ShareAccountChanges.h"
#include "share/send/ShareFailureReasons.h"
#include "share/send/SinaAccountBinding.h"
#include "share/send/TencentWeiboAccountBinding.h"

namespace {
constexpr const char* kLogInFailedTitle = "登录失败";
constexpr const char* kLogInUnknownTitle = "登录结果未知";

std::map<PartnerAccount, std::shared_ptr<PartnerAccountBinding>>& bindings() {
  static std::map<PartnerAccount, std::shared_ptr<PartnerAccountBinding>> all;
  return all;
}

// The accounts whose log-in has started and not ended. Process lifetime: a binding let go at exit
// may still end a log-in.
std::set<PartnerAccount>& underway() {
  static auto* const accounts = new std::set<PartnerAccount>();
  return *accounts;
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
// presenter lives, else told over whatever is shown. A binding that lets go of its callbacks
// without calling one (nothing can answer the log-in any more) ends it unheard, so the account is
// never left under way.
class LogInRun {
 public:
  LogInRun(PartnerAccount account, kit::LifeToken presenter, PartnerLogInEndings endings)
      : account_(account), presenter_(std::move(presenter)), endings_(std::move(endings)) {
    underway().insert(account_);
  }
  ~LogInRun() {
    if (!ended_) underway().erase(account_);
  }
  LogInRun(const LogInRun&) = delete;
  LogInRun& operator=(const LogInRun&) = delete;

  void succeeded(const PartnerSession& session) {
    if (!end()) return;
    const ShareInfo record = boundRecord(account_, session);
    // A record the store refused is told there: the account stays as it was stored.
    const bool stored = share::saveAccount(record);
    postChanged(account_);
    if (!stored) return;
    if (screenLives()) {
      if (endings_.succeeded) endings_.succeeded(session, record);
    } else {
      SendBlogOperationQueue::sharedInstance().setCustomStatusBar(std::string("已绑定") + name());
    }
  }

  void failed(const PartnerLogInFailure& failure) {
    if (!end()) return;
    postChanged(account_);
    if (screenLives() && endings_.failed) return endings_.failed(failure);
    // Each reason names its network, so that it reads right over any screen.
    PartnerAccounts::tellLogInFailure(failure);
  }

  // Only Sina Weibo's client reports a refused token.
  void expired() {
    if (!end()) return;
    const ShareInfo record = share::accounts::sinaExpired(ShareInfoDao().autoLoadShareInfo("sina").uid);
    const bool stored = share::saveAccount(record);
    postChanged(account_);
    if (!stored) return;
    if (screenLives()) {
      if (endings_.expired) endings_.expired(record);
    } else {
      PartnerAccounts::tellLogInFailure({.reason = std::string(name()) + "的授权已失效，请重新绑定"});
    }
  }

 private:
  // Marks the log-in ended; false when it had ended already.
  bool end() {
    if (ended_) return false;
    ended_ = true;
    underway().erase(account_);
    return true;
  }
  bool screenLives() const { return presenter_.alive(); }
  const char* name() const { return PartnerAccounts::networkName(account_); }

  PartnerAccount account_;
  kit::LifeToken presenter_;
  PartnerLogInEndings endings_;
  bool ended_ = false;
};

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

void logIn(PartnerAccount account, kit::ViewController& presenter, PartnerLogInEndings endings) {
  // A second log-in would open a second page and, for Sina Weibo, a second token exchange; the
  // first one's ending is still to come.
  if (loggingIn(account)) {
    kit::log(kit::LogLevel::Info, "a %s log-in is under way: none other starts", networkName(account));
    return;
  }
  auto partner = binding(account);
  if (!partner) return tellNoClient(networkName(account));
  // The Sina client answers at once with a session it still holds; a log-in from a screen asks the
  // user afresh.
  if (account == PartnerAccount::Sina) partner->logOut();
  auto run = std::make_shared<LogInRun>(account, presenter.lifeGuard().token(), std::move(endings));
  postChanged(account);
  partner->logIn(
      presenter, [run](const PartnerSession& session) { run->succeeded(session); },
      [run](const PartnerLogInFailure& failure) { run->failed(failure); }, [run] { run->expired(); });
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
