/*
 * Builds the upload address from the push token and version, sends it from a detached thread and
 * logs the result field of a good reply. Failures are not reported to the caller.
 */
#include "app/DeviceTokenUpload.h"

#include "kit/Background.h"
#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/XmlDocument.h"

namespace app {
namespace {

void logReplyResult(const std::string& body) {
  auto doc = XmlDocument::parse(body);
  if (!doc) return;
  auto results = doc->nodesForXPath("//xml/result");
  if (!results || results->empty()) return;
  kit::log(kit::LogLevel::Info, "result: %s", results->front().stringValue().c_str());
}

}  // namespace

std::string deviceTokenUploadUrl(const std::string& hexToken, const std::string& version) {
  return NetworkUtils::creatRequestWWAN("MobileAPI/ApplePush/version_save.php?cid=cook_iphone&token=" +
                                        URLEncodedString(hexToken) + "&version=" + URLEncodedString(version));
}

std::string deviceTokenForLog(const std::string& hexToken) {
  // From nine characters on, something stays hidden between the two ends: "0123456789ab" gives
  // "0123...89ab".
  if (hexToken.size() <= 8) return "...";
  return hexToken.substr(0, 4) + "..." + hexToken.substr(hexToken.size() - 4);
}

void sendTokenOfSoftUpdate(const std::string& hexToken, const std::string& version, std::function<void()> onFinished) {
  const std::string url = deviceTokenUploadUrl(hexToken, version);
  // The thread owns its url and callback, so the caller's strings may be gone before the request
  // ends.
  kit::runDetached([url, onFinished = std::move(onFinished)] {
    auto reply = kit::HttpRequest::create(url)->startSynchronous();
    if (reply && reply->status == 200 && !reply->body.empty()) logReplyResult(reply->body);
    // Runs after a failed request too, so it signals the end of the upload, not its success.
    if (onFinished) onFinished();
  });
}

}  // namespace app
