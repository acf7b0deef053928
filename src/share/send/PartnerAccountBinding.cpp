#include "share/send/PartnerAccountBinding.h"

#include <map>

#include "kit/LifeGuard.h"
#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ViewController.h"

#include "share/send/QZoneAccountBinding.h"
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

// `ending` as the binding may call it: never empty, and silent once the presenter is gone.
template <class... Args>
std::function<void(Args...)> endingWhilePresenterLives(const kit::LifeToken& presenter,
                                                       std::function<void(Args...)> ending) {
  return [presenter, ending = std::move(ending)](Args... args) {
    if (ending && presenter.alive()) ending(args...);
  };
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

void logIn(PartnerAccount account, kit::ViewController& presenter, PartnerLogInEndings endings) {
  auto partner = binding(account);
  if (!partner) return tellNoClient(networkName(account));
  // The Sina client answers at once with a session it still holds; a log-in from a screen asks the
  // user afresh.
  if (account == PartnerAccount::Sina) partner->logOut();
  if (!endings.failed) endings.failed = tellLogInFailure;
  const kit::LifeToken token = presenter.lifeGuard().token();
  partner->logIn(presenter, endingWhilePresenterLives(token, std::move(endings.succeeded)),
                 endingWhilePresenterLives(token, std::move(endings.failed)),
                 endingWhilePresenterLives(token, std::move(endings.expired)));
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
