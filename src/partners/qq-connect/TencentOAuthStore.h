#pragma once
// What the app keeps of a QQ log-in between launches: "qzone-expiration_date", "qzone-openid" and
// "qzone-local_appid" in the user defaults, the token in the kit's keychain (never in the defaults).
// Log-in screens save after tencentDidLogin; senders restore into a new facade before an API call;
// unbinding clears all four.

#include <optional>
#include <string>

class TencentOAuth;

namespace TencentOAuthStore {

inline constexpr const char* kKeychainService = "lumora.qzone";
inline constexpr const char* kAccessTokenKey = "qzone-access_token";
inline constexpr const char* kExpirationDateKey = "qzone-expiration_date";
inline constexpr const char* kOpenIdKey = "qzone-openid";
inline constexpr const char* kLocalAppIdKey = "qzone-local_appid";

// Stores each of token, expiry, open id and local app id that the facade has; false when the
// keychain refused the token.
bool save(const TencentOAuth& facade);
// Gives the facade the stored token, expiry and open id, each that is stored. False when any of the
// three is missing (the facade then holds no valid session).
bool restore(TencentOAuth& facade);
std::optional<std::string> localAppId();
// Forgets the stored log-in (all four).
void clear();

}  // namespace TencentOAuthStore
