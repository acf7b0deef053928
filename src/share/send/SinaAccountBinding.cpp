#include "share/send/SinaAccountBinding.h"

#include <utility>

#include "kit/Log.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "share/send/ShareFailureReasons.h"

SinaAccountBinding::SinaAccountBinding(kit::Guarded<SinaWeibo> client) : client_(client) {}

namespace {
constexpr const char* kSinaFailed = "新浪微博登录失败";
}  // namespace

PartnerLogInFailure SinaAccountBinding::failureOf(const SinaWeiboError& error) {
  // In words for the user: the service's description when it gave one; a page or a request that
  // got no answer says so, as its engine's or transport's code would mean nothing to the user.
  const std::string code = error.domain + " " + std::to_string(error.code) + ": " + error.localizedDescription;
  const bool pageFailed =
      error.domain == kSinaWeiboSDKErrorDomain && error.code == kSinaWeiboSDKErrorCodePageLoadFailed;
  if (share::reasons::mayHavePosted(error)) return PartnerAccounts::unanswered("新浪微博", code);
  if (pageFailed || error.domain == kSinaWeiboTransportErrorDomain)
    return PartnerAccounts::unreachable(kSinaFailed, code);
  if (error.domain == kSinaWeiboHttpStatusErrorDomain) return PartnerAccounts::serverFailed(kSinaFailed, code);
  if (error.localizedDescription.empty()) return {.reason = kSinaFailed};
  return {.reason = std::string(kSinaFailed) + ": " + error.localizedDescription};
}

void SinaAccountBinding::logIn(kit::ViewController&, std::function<void(const PartnerSession&)> succeeded,
                               PartnerLogInFailed failed, std::function<void()> expired) {
  SinaWeibo* client = client_.get();
  if (!client) {
    if (failed) failed({.reason = kSinaFailed});
    return;
  }
  // A log-in still waiting for its answer is dropped: only the newest caller hears one.
  pending_ = {std::move(succeeded), std::move(failed), std::move(expired)};
  client->setDelegate(this);
  // The client shows its dialog on the key window (or opens the partner's app), not over a screen.
  // A log-in from a screen asks the user afresh; the session held meanwhile stays until the new one
  // is stored, so that a page closed unanswered costs nothing.
  client->logInAfresh();
  if (client->ssoLoggingIn()) leftTheApp();
}

void SinaAccountBinding::abandonLogIn() {
  pending_ = {};
  if (SinaWeibo* client = client_.get()) client->abandonLogIn();
}

bool SinaAccountBinding::waitsOutsideTheApp() const {
  const SinaWeibo* client = client_.get();
  return client && client->ssoLoggingIn();
}

bool SinaAccountBinding::logOut() {
  if (SinaWeibo* client = client_.get()) client->logOut();
  SinaWeiboAuthStore::clear();
  return true;
}

SinaAccountBinding::Pending SinaAccountBinding::takePending() { return std::exchange(pending_, {}); }

void SinaAccountBinding::sinaweiboDidLogIn(SinaWeibo& client) {
  auto succeeded = takePending().succeeded;
  if (!succeeded) {
    // No log-in waits for this session (it was let go): it is neither stored nor kept.
    kit::logText(kit::LogLevel::Info, "a Sina Weibo session nobody waits for is dropped");
    client.logOut();
    return;
  }
  if (!SinaWeiboAuthStore::save(client))
    kit::logText(kit::LogLevel::Warning, "the Sina Weibo log-in could not be stored");
  const PartnerSession session{.accessToken = client.accessToken(),
                               .refreshToken = client.refreshToken(),
                               .userId = client.userID(),
                               .expirationDate = client.expirationDate().value_or(kit::Date{}).secondsSince1970};
  succeeded(session);
}

void SinaAccountBinding::sinaweiboLogInDidCancel(SinaWeibo&) {
  if (auto failed = takePending().failed) failed({.cancelled = true});
}

void SinaAccountBinding::sinaweiboLogInDidFailWithError(SinaWeibo&, const SinaWeiboError& error) {
  if (auto failed = takePending().failed) failed(failureOf(error));
}

void SinaAccountBinding::sinaweiboAccessTokenInvalidOrExpired(SinaWeibo&, const SinaWeiboError&) {
  if (auto expired = takePending().expired) expired();
}
