#include "share/VanuQuickLogin.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "kit/Log.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/VanuUtils.h"
#include "net/XmlDocument.h"
#include "share/ReplyLog.h"
#include "share/ShareInfoDao.h"
#include "share/ShareText.h"

bool VanuQuickLogin::logsInById(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string VanuQuickLogin::loginPath(const std::string& name, const std::string& passwordDigest) {
    // The leading slash after the service root is what the service has always been sent.
    return std::string("/MobileAPI/User/login_md5.php?") + (logsInById(name) ? "uid=" : "name=") +
           URLEncodedString(name) + "&pass=" + URLEncodedString(passwordDigest);
}

void VanuQuickLogin::login(const std::string& name, const std::string& password) {
    if (request_) request_->cancel();
    request_.reset();
    name_ = name;
    password_ = password;
    auto url = NetworkUtils::creatRequestUrl(loginPath(name, md5(password)));
    if (!url) return fail(Failure::Transport);
    request_ = kit::HttpRequest::create(*url);
    request_->setTimeout(std::chrono::seconds(30));
    request_->setUserInfo({{"identify", logsInById(name) ? "userId" : "userName"}});
    request_->onFinished = [this](kit::HttpRequest& r) { finished(r); };
    request_->onFailed = [this](kit::HttpRequest&) { fail(Failure::Transport); };
    request_->start(guard_);
}

void VanuQuickLogin::finished(kit::HttpRequest& request) {
    const std::string& body = request.responseString();
    share::logReply("vanu login reply", request);
    if (request.responseStatusCode() != 200 || body.empty()) return fail(Failure::Refused);
    auto doc = XmlDocument::parse(body);
    if (!doc) return fail(Failure::BadXml);
    const auto root = doc->rootElement();
    const auto result = root.childText("result");
    const auto vanuId = root.childText("vanu-id");
    if (result == "4000") return fail(Failure::Refused);
    if (!result || !vanuId || *result != "0000" || share::utf16Length(*vanuId) < 3) return fail(Failure::OtherResult);

    const std::string id = *vanuId;
    auto keep = std::move(request_);  // the request lives until its callback returns
    VanuUtils::saveUserId(id, password_, name_, "ByUserName");
    ShareInfoDao().insert({"vanu", id, id, "xauth", id, true, true});
    password_.clear();
    // A copy: whoever hears the outcome may let go of this log-in meanwhile.
    if (auto succeeded = onSuccess) succeeded(id);
}

void VanuQuickLogin::fail(Failure failure) {
    auto keep = std::move(request_);
    password_.clear();
    if (auto failed = onFailure) failed(failure);
}
