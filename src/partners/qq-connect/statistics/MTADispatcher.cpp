/*
 * Packs event texts into one enciphered body, posts it and judges from the answer whether the
 * events are done with. send() queues the work; on the queue plainBody(), uploadBody() and
 * nsRequest() run in turn, then the caller's callback, then the remote configuration in the reply
 * goes to the MTADataConfigHolder. The queue runs one operation at a time, so uploads do not
 * overlap. dispatcherMutex guards only the shared instance, not the uploads.
 */
#include "partners/qq-connect/statistics/MTADispatcher.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "kit/HttpRequest.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/statistics/MTADataConfig.h"
#include "partners/qq-connect/statistics/MTAHelper.h"
#include "partners/qq-connect/statistics/MTALog.h"

namespace {

constexpr const char* kUploadPath = "/qqconnectutil/sdk";
constexpr std::size_t kLoggedBodyBytes = 512;

std::mutex dispatcherMutex;
std::unique_ptr<MTADispatcher>& dispatcherSlot() {
  static std::unique_ptr<MTADispatcher> dispatcher;
  return dispatcher;
}

std::string lowerCase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, hence the unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The service's own reply is a JSON object (its remote configuration). Any other body, though
// answered 200, never came from it: a captive portal's page, garbage.
std::optional<kit::Value> serviceReply(const std::string& text) {
  auto decoded = kit::Value::fromJson(text);
  if (!decoded || !decoded->asDictionary()) return std::nullopt;
  return std::move(*decoded);
}

void applyReply(const kit::Value& reply) {
  // Before initSingleton() there is no holder, and the reply's configuration is dropped.
  if (MTADataConfigHolder* holder = MTADataConfigHolder::getInstance()) holder->updateOnlineConfig(reply);
}

}  // namespace

MTADispatcher& MTADispatcher::getInstance() {
  std::lock_guard lock(dispatcherMutex);
  if (!dispatcherSlot()) dispatcherSlot() = std::make_unique<MTADispatcher>();
  return *dispatcherSlot();
}

MTADispatcher* MTADispatcher::existingInstance() {
  std::lock_guard lock(dispatcherMutex);
  return dispatcherSlot().get();
}

void MTADispatcher::reset() {
  std::unique_ptr<MTADispatcher> dispatcher;
  {
    std::lock_guard lock(dispatcherMutex);
    // Taken out of the slot under the lock but waited for without it, so getInstance() does not
    // block meanwhile; it would make a new dispatcher. The old one is kept during the wait because
    // its queued uploads use its this pointer.
    dispatcher = std::move(dispatcherSlot());
  }
  if (dispatcher) (void)dispatcher->waitUntilIdle(std::chrono::seconds(30));
}

// The texts must be valid JSON already: nothing is escaped or checked. No texts give "[]".
std::string MTADispatcher::plainBody(const std::vector<std::string>& contents) {
  std::string body = "[";
  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (i) body += ',';
    body += contents[i];
  }
  return body + "]";
}

kit::Result<MTAUploadBody> MTADispatcher::uploadBody(const std::string& plain) {
  MTAUploadBody body;
  if (plain.size() < kMTAGzipFromBytes) {
    body.bytes = plain;
    body.encoding = "rc4";
  } else {
    std::string zipped;
    if (MTAHelper::GZip(plain, &zipped) != 0) return kit::fail(kit::ErrorCode::Other, "Failed to gzip data.");
    // The length is that of the plain text, before zipping, most significant byte first: 300 bytes
    // give 00 00 01 2C.
    const auto length = static_cast<std::uint32_t>(plain.size());
    body.bytes = {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                  static_cast<char>(length)};
    body.bytes += zipped;
    body.encoding = "rc4,gzip";
  }
  // Enciphering comes last and covers the length bytes too, so a receiver must undo RC4 before it
  // can read the length and unzip the rest.
  MTAHelper::ChiperRC4(body.bytes);
  return body;
}

std::string MTADispatcher::replyText(std::string body, const std::string& contentEncoding) {
  // RC4 is its own inverse, so the call that enciphers an upload also deciphers a reply. The
  // header is matched in any letter case; without "rc4" in it the body passes through unchanged.
  if (lowerCase(contentEncoding).find("rc4") != std::string::npos) MTAHelper::ChiperRC4(body);
  return body;
}

void MTADispatcher::sendEvent(const MTAEvent& event, std::function<void(bool)> callback) {
  send({event.toJsonString()}, std::move(callback));
}

void MTADispatcher::send(std::vector<std::string> contents, std::function<void(bool)> callback) {
  if (contents.empty()) return;
  queue_.add([this, contents = std::move(contents), callback = std::move(callback)](const kit::CancelFlag&) {
    const MTAUploadAnswer answer = nsRequest(plainBody(contents));
    // The callback runs before the reply is applied, so it does not yet see settings which this
    // reply changes. False means the events were neither taken nor possibly taken, and may be sent
    // again.
    if (callback) callback(answer.taken || answer.mayHaveArrived);
    if (answer.reply) applyReply(*answer.reply);
  });
}

// Blocks the calling thread until the request ends. A default answer, with nothing taken, nothing
// arrived and no reply, stands for each failure after which the events may be sent again.
MTAUploadAnswer MTADispatcher::nsRequest(const std::string& plain) {
  MTA_DEBUG("Send stat events to access server.");
  auto body = uploadBody(plain);
  if (!body) {
    MTA_LOG("Failed to gzip data.");
    return {};
  }
  auto request = kit::HttpRequest::create(qqconnect::settings::statisticsHost.string() + kUploadPath);
  request->setTimeout(std::chrono::seconds(kMTAUploadTimeoutSeconds));
  request->setDeadlineSeconds(qqconnect::settings::requestDeadlineSeconds.number());
  request->setMaxBodyBytes(kPartnerMaxReplyBytes);
  request->setAcceptsGzip(false);
  request->addHeader("Connection", "keep-alive");
  // Must name exactly what uploadBody() did to the bytes, since plain RC4 and RC4 over gzip are
  // laid out differently.
  request->addHeader("Content-Encoding", body->encoding);
  request->setPostBody(std::move(body->bytes), "json");
  auto response = request->startSynchronous();
  if (!response) {
    MTA_LOG("Failed to send request for reason:%s", response.error().describe().c_str());
    if (kit::mayHaveActed(response.error().code)) {
      // The service may have counted them: sent again they could count twice.
      MTA_LOG("Events dropped: sent whole, no answer, they may have been taken.");
      return {.mayHaveArrived = true};
    }
    return {};
  }
  if (response->status != 200) {
    MTA_LOG("Receive invalid response:%d", response->status);
    if (!response->body.empty()) MTA_LOG("[ERROR]%s", response->body.substr(0, kLoggedBodyBytes).c_str());
    return {};
  }
  // The service took the events and has no new configuration to hand back.
  if (response->body.empty()) return {.taken = true, .reply = std::nullopt};
  // Deciphered before the JSON check, which an enciphered reply would fail.
  const std::string text = replyText(std::move(response->body), response->headers.get("Content-Encoding"));
  auto reply = serviceReply(text);
  if (!reply) {
    // The status and size only: a portal's page is no business of the log. The events stay stored.
    MTA_LOG("Receive no statistics reply: status 200, %d bytes", static_cast<int>(text.size()));
    return {};
  }
  MTA_DEBUG("Report response content is %s with length:%d", text.substr(0, kLoggedBodyBytes).c_str(),
            static_cast<int>(text.size()));
  return {.taken = true, .reply = std::move(reply)};
}
