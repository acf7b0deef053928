// The token-to-session exchange of ROUtility: kept apart from the pure helpers, since it goes
// to the network.

#include "kit/Value.h"
#include "partners/renren/RORequest.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/RenrenSettings.h"

namespace ROUtility {
namespace {

std::optional<std::string> renrenTokenField(const std::string& accessToken, const char* field) {
    const std::string url =
        RORequest::serializeURL(renren::settings::graphBaseUrl.string() + "/renren_api/session_key",
                                {{"oauth_token", accessToken}});
    const auto answer = RORequest::getRequestSessionKeyWithParams(url);
    if (!answer || !answer->asDictionary()) return std::nullopt;
    const kit::Value* token = answer->find("renren_token");
    const kit::Value* value = token ? token->find(field) : nullptr;
    return value ? roTextValue(*value) : std::nullopt;
}

}  // namespace

std::optional<std::string> getSecretKeyByToken(const std::string& accessToken) {
    return renrenTokenField(accessToken, "session_secret");
}

std::optional<std::string> getSessionKeyByToken(const std::string& accessToken) {
    return renrenTokenField(accessToken, "session_key");
}

}  // namespace ROUtility
