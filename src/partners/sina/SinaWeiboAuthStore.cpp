/*
 * Splits a client's log-in between two stores and joins it again. Saving puts the access token in
 * the keychain first and the defaults dictionary last, so the dictionary is written only once the
 * keychain has taken the token. Restoring goes the other way and leaves the client untouched until
 * user id, expiry and access token are all in hand.
 */
#include "partners/sina/SinaWeiboAuthStore.h"

#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "partners/sina/SinaWeibo.h"

namespace SinaWeiboAuthStore {

bool save(const SinaWeibo& client) {
  auto stored = kit::Keychain::setSecret(kKeychainService, kAccessTokenKey, client.accessToken());
  if (!stored) {
    kit::log(kit::LogLevel::Warning, "Sina Weibo log-in not stored: %s", stored.error().describe().c_str());
    return false;
  }
  // An empty refresh token deletes the stored one, so that a token of an earlier log-in is not
  // restored beside this access token.
  if (client.refreshToken().empty())
    (void)kit::Keychain::removeSecret(kKeychainService, kRefreshTokenKey);
  else
    (void)kit::Keychain::setSecret(kKeychainService, kRefreshTokenKey, client.refreshToken());
  kit::Dictionary data{{kUserIDKey, client.userID()}};
  // Without an expiry the key stays out of the dictionary, and restore then returns false.
  if (auto expiry = client.expirationDate()) data[kExpirationDateKey] = *expiry;
  auto& defaults = kit::UserDefaults::standard();
  defaults.set(kDefaultsKey, std::move(data));
  (void)defaults.synchronize();
  return true;
}

bool restore(SinaWeibo& client) {
  const kit::Dictionary data = kit::UserDefaults::standard().dictionaryForKey(kDefaultsKey);
  auto userId = data.find(kUserIDKey);
  auto expiry = data.find(kExpirationDateKey);
  // A value of another type counts as missing, like an absent key.
  if (userId == data.end() || !userId->second.asString() || expiry == data.end() || !expiry->second.asDate())
    return false;
  auto token = kit::Keychain::secret(kKeychainService, kAccessTokenKey);
  if (!token) return false;
  client.setAccessToken(*token);
  client.setExpirationDate(*expiry->second.asDate());
  client.setUserID(*userId->second.asString());
  // With none stored, the client keeps the refresh token it already has.
  if (auto refresh = kit::Keychain::secret(kKeychainService, kRefreshTokenKey)) client.setRefreshToken(*refresh);
  return true;
}

void clear() {
  (void)kit::Keychain::removeSecret(kKeychainService, kAccessTokenKey);
  (void)kit::Keychain::removeSecret(kKeychainService, kRefreshTokenKey);
  auto& defaults = kit::UserDefaults::standard();
  defaults.remove(kDefaultsKey);
  (void)defaults.synchronize();
}

}  // namespace SinaWeiboAuthStore
