/*
 * Fetches the follow list with one request at a time and ends in an import or a reported failure.
 * getFriends starts the request, getFriendFinished checks status and body, and getFriendFailed
 * also takes replies whose status is not 200. in_progress_ blocks a second start, so both endings
 * clear it before they report or import.
 */
#include "share/atfriends/VanuFriendShip.h"

#include "kit/Log.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "share/ShareSettings.h"
#include "share/atfriends/VanuFollowReply.h"

namespace {
constexpr auto kTimeout = std::chrono::seconds(30);
constexpr int kRetries = 2;
}  // namespace

VanuFriendShip::~VanuFriendShip() { cancel(); }

void VanuFriendShip::getFriends(const std::string& uid) {
  if (in_progress_) return;
  in_progress_ = true;
  if (uid_.empty()) uid_ = uid;
  // Neither ending drops vanu_request_, so a finished request from an earlier run may still be
  // held here.
  cancel();
  std::string path = kFollowPath;
  // Replaces the two characters of "%s": id 42 gives "uid=42&s=0&l=10000".
  path.replace(path.find("%s"), 2, URLEncodedString(uid_));
  auto url = NetworkUtils::creatRequestUrl(path);
  if (!url) {
    // No request exists yet, so no handler would clear the flag; left set, it would block later
    // starts.
    in_progress_ = false;
    return reportFailure();
  }
  vanu_request_ = kit::HttpRequest::create(*url);
  vanu_request_->setTimeout(kTimeout);
  vanu_request_->setDeadlineSeconds(share::settings::vanuRequestDeadlineSeconds.number());
  vanu_request_->setRetriesOnTimeout(kRetries);
  // The handlers capture a bare this, which is why the destructor cancels the request.
  vanu_request_->onFinished = [this](kit::HttpRequest& r) { getFriendFinished(r); };
  vanu_request_->onFailed = [this](kit::HttpRequest& r) { getFriendFailed(r); };
  vanu_request_->start(fetcherGuard());
}

void VanuFriendShip::getFriendFinished(kit::HttpRequest& request) {
  in_progress_ = false;
  if (request.responseStatusCode() != 200) return getFriendFailed(request);
  auto entries = parseVanuFollowReply(request.responseString());
  if (!entries) {
    kit::log(kit::LogLevel::Warning, "follow list refused: %s", entries.error().message.c_str());
    return reportFailure();
  }
  importFriends("VANU_" + uid_, std::move(*entries), [](bool imported) {
    if (imported) releaseInstant();
  });
}

void VanuFriendShip::getFriendFailed(kit::HttpRequest& request) {
  kit::log(kit::LogLevel::Warning, "getFriendFailed status:%d", request.responseStatusCode());
  in_progress_ = false;
  reportFailure();
}

void VanuFriendShip::reset() {
  in_progress_ = false;
  uid_.clear();
}

void VanuFriendShip::cancel() {
  if (vanu_request_) vanu_request_->cancel();
  vanu_request_.reset();
}
