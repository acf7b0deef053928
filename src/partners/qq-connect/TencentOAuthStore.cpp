/*
 * Splits a log-in between two stores: the token goes to the keychain, the expiry, open id and
 * local app id to the user defaults. Saving writes the fields the facade has, restoring fills a
 * facade with what is found, and clearing empties both stores.
 */
#include "partners/qq-connect/TencentOAuthStore.h"

#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "partners/qq-connect/TencentOAuth.h"

namespace TencentOAuthStore {

bool save(const TencentOAuth& facade) {
  bool stored = true;
  if (auto token = facade.accessToken()) {
    // A refused token does not stop the save: the other fields are still written, and the caller
    // learns of the refusal through the false result.
    if (auto written = kit::Keychain::setSecret(kKeychainService, kAccessTokenKey, *token); !written) {
      kit::log(kit::LogLevel::Warning, "QQ log-in token not stored: %s", written.error().describe().c_str());
      stored = false;
    }
  }
  auto& defaults = kit::UserDefaults::standard();
  // A token stored by an older version went to the defaults: it must not stay there.
  defaults.remove(kAccessTokenKey);
  // A field the facade lacks is skipped, not removed, so a value stored earlier stays until
  // clear().
  if (auto expiry = facade.expirationDate()) defaults.set(kExpirationDateKey, *expiry);
  if (auto openId = facade.openId()) defaults.set(kOpenIdKey, *openId);
  if (const auto& local = facade.localAppId()) defaults.set(kLocalAppIdKey, *local);
  (void)defaults.synchronize();
  return stored;
}

bool restore(TencentOAuth& facade) {
  const auto& defaults = kit::UserDefaults::standard();
  auto token = kit::Keychain::secret(kKeychainService, kAccessTokenKey);
  // Found values are set at once, so the facade may be partly filled even when the result is
  // false.
  if (token) facade.setAccessToken(*token);
  const auto expiry = defaults.dateForKey(kExpirationDateKey);
  if (expiry) facade.setExpirationDate(*expiry);
  const bool hasOpenId = defaults.hasValue(kOpenIdKey);
  if (hasOpenId) facade.setOpenId(defaults.stringForKey(kOpenIdKey));
  return token.has_value() && expiry.has_value() && hasOpenId;
}

std::optional<std::string> localAppId() {
  const auto& defaults = kit::UserDefaults::standard();
  if (!defaults.hasValue(kLocalAppIdKey)) return std::nullopt;
  return defaults.stringForKey(kLocalAppIdKey);
}

void clear() {
  (void)kit::Keychain::removeSecret(kKeychainService, kAccessTokenKey);
  auto& defaults = kit::UserDefaults::standard();
  for (const char* key : {kAccessTokenKey, kExpirationDateKey, kOpenIdKey, kLocalAppIdKey}) defaults.remove(key);
  (void)defaults.synchronize();
}

}  // namespace TencentOAuthStore
