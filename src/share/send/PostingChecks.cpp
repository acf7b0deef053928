#include "share/send/PostingChecks.h"

#include <cstdlib>

#include "kit/Clock.h"
#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "net/VanuUtils.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace share::accounts {
namespace {

bool hasText(const kit::Result<std::string>& secret) { return secret && !secret->empty(); }

// What the settings keep of a log-in, missing: the file could not be read or was set aside this
// launch, or it was read and does not hold it. None of these says the log-in ended.
PostingRefusal missingFromSettings() {
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  if (defaults.fileUnreadable()) return PostingRefusal::SettingsUnreadable;
  if (defaults.fileSetAside()) return PostingRefusal::SettingsDamaged;
  return PostingRefusal::LogInMissing;
}

// A token the keychain does not hold, for a log-in the settings hold nothing of either: both files
// are told, not the first one looked at alone.
PostingRefusal neither(PostingRefusal token, PostingRefusal settings) {
  if (token == PostingRefusal::TokenMissing && settings == PostingRefusal::LogInMissing)
    return PostingRefusal::TokenAndLogInMissing;
  return token;
}

// A log-in the settings hold part of: there, it holds until its expiry time.
PostingRefusal bySettings(bool inSettings, const std::optional<kit::Date>& expiry) {
  if (!inSettings || !expiry) return missingFromSettings();
  // As the clients judge it: a moment equal to the expiry time is not past it.
  return kit::secondsSince1970() > expiry->secondsSince1970 ? PostingRefusal::Expired : PostingRefusal::None;
}

PostingRefusal sina() {
  const PostingRefusal token =
      refusalOfToken(kit::Keychain::secret(SinaWeiboAuthStore::kKeychainService, SinaWeiboAuthStore::kAccessTokenKey));
  const kit::Dictionary data = kit::UserDefaults::standard().dictionaryForKey(SinaWeiboAuthStore::kDefaultsKey);
  const auto userId = data.find(SinaWeiboAuthStore::kUserIDKey);
  const auto expiry = data.find(SinaWeiboAuthStore::kExpirationDateKey);
  const bool hasUser = userId != data.end() && userId->second.asString() && !userId->second.asString()->empty();
  const PostingRefusal settings = bySettings(hasUser, expiry == data.end() ? std::nullopt : expiry->second.asDate());
  return token == PostingRefusal::None ? settings : neither(token, settings);
}

PostingRefusal qzone() {
  const PostingRefusal token =
      refusalOfToken(kit::Keychain::secret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey));
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  const PostingRefusal settings = bySettings(!defaults.stringForKey(TencentOAuthStore::kOpenIdKey).empty(),
                                             defaults.dateForKey(TencentOAuthStore::kExpirationDateKey));
  return token == PostingRefusal::None ? settings : neither(token, settings);
}

// The engine keeps all of it in the keychain. It refuses a call without a token or open id, and one
// whose token has an expiry time but no refresh token (it could not renew it); an expired token with
// a refresh token is renewed before the call. Only a time passed without the means to renew it ends
// the log-in; a refresh token missing before then is one the keychain does not give back.
PostingRefusal tencentWeibo() {
  const std::string service = TCWBEngine::serviceNameFor(tencentweibo::settings::appKey.string());
  for (const char* item : {TCWBEngine::kAccessTokenItem, TCWBEngine::kOpenIdItem}) {
    if (const PostingRefusal token = refusalOfToken(kit::Keychain::secret(service, item));
        token != PostingRefusal::None)
      return token;
  }
  const std::string expireTime = kit::Keychain::secret(service, TCWBEngine::kExpireTimeItem).value_or("");
  const double expiry = std::strtod(expireTime.c_str(), nullptr);
  if (expiry == 0) return PostingRefusal::None;
  const bool renewable = hasText(kit::Keychain::secret(service, TCWBEngine::kRefreshTokenItem)) ||
                         kit::Keychain::secret(service, TCWBEngine::kSSOAuthItem).value_or("") == "YES";
  if (renewable) return PostingRefusal::None;
  return kit::secondsSince1970() > expiry ? PostingRefusal::Expired : PostingRefusal::TokenMissing;
}

// The community post names its user by the log-in id the settings keep (its password is in the
// keychain, which the store's own token check reads).
PostingRefusal community() {
  if (!VanuUtils::loginId().empty()) return PostingRefusal::None;
  return missingFromSettings();
}

// The ids the account rows name, where each client keeps them.
std::string userId(const std::string& provider) {
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  if (provider == "vanu") return VanuUtils::loginId();
  if (provider == "qzone") return defaults.stringForKey(TencentOAuthStore::kOpenIdKey);
  if (provider == "qq") {
    const std::string service = TCWBEngine::serviceNameFor(tencentweibo::settings::appKey.string());
    return kit::Keychain::secret(service, TCWBEngine::kOpenIdItem).value_or("");
  }
  if (provider == "sina") {
    const kit::Dictionary data = defaults.dictionaryForKey(SinaWeiboAuthStore::kDefaultsKey);
    const auto id = data.find(SinaWeiboAuthStore::kUserIDKey);
    if (id != data.end() && id->second.asString()) return *id->second.asString();
  }
  return "";
}

}  // namespace

PostingRefusal postingRefusal(const std::string& provider) {
  if (provider == "vanu") return community();
  if (provider == "sina") return sina();
  if (provider == "qzone") return qzone();
  if (provider == "qq") return tencentWeibo();
  return PostingRefusal::None;
}

void installPostingChecks() { share::setPostingCheck(&postingRefusal, &userId); }

}  // namespace share::accounts
