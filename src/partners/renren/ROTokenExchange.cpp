// The token-to-session exchange of ROUtility: kept apart from the pure helpers, since it goes
// to the network.

#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "kit/Value.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/renren/RORequest.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/RenrenSettings.h"

namespace ROUtility {
namespace {

std::string exchangeUrl(const std::string& accessToken) {
  return RORequest::serializeURL(renren::settings::graphBaseUrl.string() + "/renren_api/session_key",
                                 {{"oauth_token", accessToken}});
}

// Looks one level down, as in {"renren_token": {"session_key": "k"}}. Nothing when either level is
// missing; a number comes back as text.
std::optional<std::string> tokenField(const kit::Value& reply, const char* field) {
  const kit::Value* token = reply.find("renren_token");
  const kit::Value* value = token ? token->find(field) : nullptr;
  return value ? roTextValue(*value) : std::nullopt;
}

// Blocks the calling thread for a whole HTTP exchange, so it must not run on the main thread. A
// failed request and an answer that is no object both give nothing.
std::optional<std::string> renrenTokenField(const std::string& accessToken, const char* field) {
  const auto answer = RORequest::getRequestSessionKeyWithParams(exchangeUrl(accessToken));
  if (!answer || !answer->asDictionary()) return std::nullopt;
  return tokenField(*answer, field);
}

}  // namespace

std::optional<ROSessionKeys> sessionKeysFromReply(const kit::Value& reply) {
  auto key = tokenField(reply, "session_key");
  auto secret = tokenField(reply, "session_secret");
  // The two keys are only useful as a pair, so one that is missing or empty discards the other.
  if (!key || !secret || key->empty() || secret->empty()) return std::nullopt;
  return ROSessionKeys{std::move(*key), std::move(*secret)};
}

// The non-blocking way to get both keys from one reply. Both callbacks hold their own copy of
// done, and each path through them calls it once, with nothing on failure.
void exchangeTokenForSession(const std::string& accessToken, const kit::LifeGuard& owner,
                             std::function<void(std::optional<ROSessionKeys>)> done) {
  auto http = kit::HttpRequest::create(exchangeUrl(accessToken));
  http->setTimeoutSeconds(renren::settings::requestTimeoutSeconds.number());
  http->setDeadlineSeconds(renren::settings::requestDeadlineSeconds.number());
  http->setMaxBodyBytes(kPartnerMaxReplyBytes);
  http->onFinished = [done](kit::HttpRequest& reply) {
    auto parsed = kit::Value::fromJson(reply.responseData());
    // An error status rejects the reply even when its body parses; the log then says "no keys", as
    // there is no parse error to describe.
    if (reply.responseStatusCode() >= 400 || !parsed) {
      kit::log(kit::LogLevel::Warning, "Renren session key exchange: status %d, %s", reply.responseStatusCode(),
               parsed ? "no keys" : parsed.error().describe().c_str());
      return done(std::nullopt);
    }
    // A reply that parses but lacks a key also ends in nothing, without a log line.
    done(sessionKeysFromReply(*parsed));
  };
  http->onFailed = [done](kit::HttpRequest& reply) {
    kit::log(kit::LogLevel::Warning, "Renren session key exchange failed: %s",
             reply.error() ? reply.error()->describe().c_str() : "no reply");
    done(std::nullopt);
  };
  http->start(owner);
}

// Each of these two getters makes its own request, so calling both costs two exchanges.
std::optional<std::string> getSecretKeyByToken(const std::string& accessToken) {
  return renrenTokenField(accessToken, "session_secret");
}

std::optional<std::string> getSessionKeyByToken(const std::string& accessToken) {
  return renrenTokenField(accessToken, "session_key");
}

}  // namespace ROUtility
