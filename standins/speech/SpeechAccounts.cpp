/*
 * Answers log-in, logout, upload and download commands from tables held in a shared State. The
 * constructor registers the handlers, while the setters change what later requests see. An upload
 * stored by "uup" is what "udw" and upload() give back.
 */
#include "speech/SpeechAccounts.h"

#include "speech/SpeechService.h"
#include "speech/engine/msc_wire.h"

namespace standins::speech {

struct SpeechAccounts::State {
  struct User {
    std::string digest;
    std::string uid;
  };
  std::mutex mutex;
  std::map<std::string, User> users;
  std::string configPart;
  std::string anonymousUid = "anon-0001";
  std::map<std::string, Upload> uploads;
  std::string lastUpload;
  int uploadCount = 0;
};

namespace {

const std::string kUserData = "binary/userdata+";

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

SpeechAccounts::SpeechAccounts(SpeechService& service) : state_(std::make_shared<State>()) {
  // The handlers hold State only weakly. Once this object is gone they answer 10110, and during a
  // call lock() keeps State alive.
  std::weak_ptr<State> weak = state_;
  service.setHandler("auth", "lgi", [weak](const SpeechRequest& request, MsspReply& reply) {
    auto state = weak.lock();
    if (!state) return reply.setRet(10110);
    std::lock_guard lock(state->mutex);
    // The uid from the request goes before the anonymous one, and a user's own uid replaces either
    // after the password check.
    std::string uid = request.param("uid").empty() ? state->anonymousUid : request.param("uid");
    if (request.hasParam("usr")) {
      auto user = state->users.find(request.param("usr"));
      // An unknown name and a wrong digest get the same answer. The digests are compared as text,
      // so letter case matters.
      if (user == state->users.end() || user->second.digest != request.param("pwd")) {
        return reply.setRet(kWrongCredentials);
      }
      uid = user->second.uid;
    }
    reply.set("uid", uid);
    reply.setSessionId("login-" + uid);
    if (!state->configPart.empty()) reply.addPart("text/cfg", "", state->configPart);
  });
  // Logout changes no state; later requests are served as before.
  service.setHandler("auth", "lgo", [](const SpeechRequest&, MsspReply&) {});
  service.setHandler("com", "uup", [weak](const SpeechRequest& request, MsspReply& reply) {
    auto state = weak.lock();
    if (!state) return reply.setRet(10110);
    std::lock_guard lock(state->mutex);
    // Without a matching part this stays empty and is stored all the same, replacing an earlier
    // upload of that name. The "eid" counter still rises.
    Upload kept;
    for (const SpeechPart& part : request.parts) {
      if (!startsWith(part.type, kUserData)) continue;
      kept = {part.type, part.data};
      break;
    }
    const std::string name = request.param("udn");
    state->uploads[name] = kept;
    state->lastUpload = name;
    reply.set("eid", "eid-" + std::to_string(++state->uploadCount));
  });
  service.setHandler("com", "udw", [weak](const SpeechRequest& request, MsspReply& reply) {
    auto state = weak.lock();
    if (!state) return reply.setRet(10110);
    std::lock_guard lock(state->mutex);
    // Only a request without "udn" falls back to the last upload; an unknown name gets no part.
    const std::string name = request.hasParam("udn") ? request.param("udn") : state->lastUpload;
    auto found = state->uploads.find(name);
    if (found == state->uploads.end() || found->second.data.empty()) return;
    reply.addPart(found->second.type, "", found->second.data);
  });
}

// Only the digest is kept, in the form "pwd" is compared with. Adding a name again replaces its
// password and uid.
void SpeechAccounts::addUser(const std::string& name, const std::string& password, const std::string& uid) {
  char digest[MSC_MD5_HEX_SIZE];
  md5_hex_string(password.data(), password.size(), digest);
  std::lock_guard lock(state_->mutex);
  state_->users[name] = {digest, uid};
}

void SpeechAccounts::setConfigPart(std::string text) {
  std::lock_guard lock(state_->mutex);
  state_->configPart = std::move(text);
}

// Used for logins that bring neither "usr" nor a uid of their own.
void SpeechAccounts::setUid(std::string uid) {
  std::lock_guard lock(state_->mutex);
  state_->anonymousUid = std::move(uid);
}

// Returns a copy, because the table may change as soon as the lock is released.
SpeechAccounts::Upload SpeechAccounts::upload(const std::string& name) const {
  std::lock_guard lock(state_->mutex);
  auto found = state_->uploads.find(name);
  return found == state_->uploads.end() ? Upload{} : found->second;
}

}  // namespace standins::speech
