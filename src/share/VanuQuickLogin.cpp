#include "share/VanuQuickLogin.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "kit/Log.h"
#include "kit/Result.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/VanuUtils.h"
#include "share/AccountsJudgedAgain.h"
#include "share/CommunityReply.h"
#include "share/ReplyLog.h"
#include "share/ShareAccountSave.h"
#include "share/ShareInfoDao.h"
#include "share/ShareSettings.h"
#include "share/ShareText.h"
#include "share/VanuSignIn.h"

bool VanuQuickLogin::logsInById(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string VanuQuickLogin::loginPath(const std::string& name, const std::string& passwordDigest) {
  // The leading slash after the service root is what the service has always been sent.
  return std::string("/MobileAPI/User/login_md5.php?") + (logsInById(name) ? "uid=" : "name=") +
         URLEncodedString(name) + "&pass=" + URLEncodedString(passwordDigest);
}

bool VanuQuickLogin::login(const std::string& name, const std::string& password) {
  // A log-in started again keeps its own turn, held while the accounts' database is judged again.
  if (!turn_) turn_ = share::VanuSignInTurn::take();
  if (!turn_) return false;
  // An accounts' database mended since it refused is read again first.
  share::afterAccountsJudged(guard_, [this, name, password] { start(name, password); });
  return true;
}

void VanuQuickLogin::start(const std::string& name, const std::string& password) {
  // A log-in the device could not keep is not sent: the service would hold a log-in this device
  // forgets. Told there; a running one ends with it.
  if (!share::logInCanBeKept()) {
    if (request_) request_->cancel();
    fail(Failure::NotKept);
    return;
  }
  if (request_) request_->cancel();
  request_.reset();
  name_ = name;
  password_ = password;
  auto url = NetworkUtils::creatRequestUrl(loginPath(name, md5(password)));
  if (!url) return fail(Failure::NoReply);  // offline
  request_ = kit::HttpRequest::create(*url);
  request_->setTimeout(std::chrono::seconds(30));
  // The query holds the password's digest, which logs in as the password does: it goes once (and,
  // as every request that does not say otherwise, to the service's own origin only).
  request_->setSentOnce(true);
  request_->setDeadlineSeconds(share::settings::vanuRequestDeadlineSeconds.number());
  request_->setUserInfo({{"identify", logsInById(name) ? "userId" : "userName"}});
  request_->onFinished = [this](kit::HttpRequest& r) { finished(r); };
  request_->onFailed = [this](kit::HttpRequest& r) { failed(r); };
  request_->start(guard_);
}

void VanuQuickLogin::finished(kit::HttpRequest& request) {
  const std::string& body = request.responseString();
  share::logReply("vanu login reply", request);
  const auto reply = share::readCommunityReply(request.responseStatusCode(), body);
  // Only the service's own refusal says the name or password is wrong; a failure status or a body
  // that does not read says nothing about them.
  if (!reply) return fail(Failure::BadReply);
  const auto& result = reply->result;
  const auto& vanuId = reply->vanuId;
  if (result == "4000") return fail(Failure::Refused);
  if (!result || !vanuId || *result != "0000" || share::utf16Length(*vanuId) < 3) return fail(Failure::OtherResult);

  const std::string id = *vanuId;
  auto keep = std::move(request_);  // the request lives until its callback returns
  const bool stored = share::signInToVanu(id, password_, name_, "ByUserName");
  password_.clear();
  if (!stored) return fail(Failure::NotStored);
  turn_.reset();  // ended and stored: the next sign-in may go
  // A copy: whoever hears the outcome may let go of this log-in meanwhile.
  if (auto succeeded = onSuccess) succeeded(id);
}

void VanuQuickLogin::failed(const kit::HttpRequest& request) {
  const bool noReply = !request.error() || kit::isNoReply(request.error()->code);
  if (request.error() && kit::mayHaveActed(request.error()->code)) return fail(Failure::Unanswered);
  fail(noReply ? Failure::NoReply : Failure::BadReply);  // else a reply refused on its way
}

void VanuQuickLogin::fail(Failure failure) {
  auto keep = std::move(request_);
  password_.clear();
  turn_.reset();
  if (auto failed = onFailure) failed(failure);
}
