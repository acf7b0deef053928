#include "share/send/PostingChecks.h"

#include <cstdlib>

#include "kit/Clock.h"
#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace share::accounts {
namespace {

bool hasText(const kit::Result<std::string>& secret) { return secret && !secret->empty(); }

// A log-in the settings hold part of: missing there, it expired, unless the settings could not be
// read this launch; there, it holds until its expiry time.
PostingRefusal bySettings(bool inSettings, const std::optional<kit::Date>& expiry) {
  if (!inSettings || !expiry) {
    return kit::UserDefaults::standard().fileUnreadable() ? PostingRefusal::CannotTellNow : PostingRefusal::Expired;
  }
  // As the clients judge it: a moment equal to the expiry time is not past it.
  return kit::secondsSince1970() > expiry->secondsSince1970 ? PostingRefusal::Expired : PostingRefusal::None;
}

PostingRefusal sina() {
  if (!hasText(kit::Keychain::secret(SinaWeiboAuthStore::kKeychainService, SinaWeiboAuthStore::kAccessTokenKey)))
    return PostingRefusal::TokenUnreadable;
  const kit::Dictionary data = kit::UserDefaults::standard().dictionaryForKey(SinaWeiboAuthStore::kDefaultsKey);
  const auto userId = data.find(SinaWeiboAuthStore::kUserIDKey);
  const auto expiry = data.find(SinaWeiboAuthStore::kExpirationDateKey);
  const bool hasUser = userId != data.end() && userId->second.asString() && !userId->second.asString()->empty();
  return bySettings(hasUser, expiry == data.end() ? std::nullopt : expiry->second.asDate());
}

PostingRefusal qzone() {
  if (!hasText(kit::Keychain::secret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey)))
    return PostingRefusal::TokenUnreadable;
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  return bySettings(!defaults.stringForKey(TencentOAuthStore::kOpenIdKey).empty(),
                    defaults.dateForKey(TencentOAuthStore::kExpirationDateKey));
}

// The engine keeps all of it in the keychain. It refuses a call without a token or open id, and one
// whose token has an expiry time but no refresh token (it could not renew it); an expired token with
// a refresh token is renewed before the call.
PostingRefusal tencentWeibo() {
  const std::string service = TCWBEngine::serviceNameFor(tencentweibo::settings::appKey.string());
  if (!hasText(kit::Keychain::secret(service, TCWBEngine::kAccessTokenItem)) ||
      !hasText(kit::Keychain::secret(service, TCWBEngine::kOpenIdItem)))
    return PostingRefusal::TokenUnreadable;
  const std::string expireTime = kit::Keychain::secret(service, TCWBEngine::kExpireTimeItem).value_or("");
  const bool expires = std::strtod(expireTime.c_str(), nullptr) != 0;
  const bool renewable = hasText(kit::Keychain::secret(service, TCWBEngine::kRefreshTokenItem)) ||
                         kit::Keychain::secret(service, TCWBEngine::kSSOAuthItem).value_or("") == "YES";
  return expires && !renewable ? PostingRefusal::Expired : PostingRefusal::None;
}

}  // namespace

PostingRefusal postingRefusal(const std::string& provider) {
  if (provider == "sina") return sina();
  if (provider == "qzone") return qzone();
  if (provider == "qq") return tencentWeibo();
  return PostingRefusal::None;
}

void installPostingChecks() { share::setPostingCheck(&postingRefusal); }

}  // namespace share::accounts
