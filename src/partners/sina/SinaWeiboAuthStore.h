#pragma once
// What the app keeps of a Sina Weibo log-in between launches: the user-defaults dictionary
// "SinaWeiboAuthData" with "ExpirationDateKey" (a date) and "UserIDKey", and the two tokens
// ("AccessTokenKey", "refresh_token") in the kit's keychain, never in the defaults. Log-in screens
// save after `sinaweiboDidLogIn`; the app delegate restores at launch.

class SinaWeibo;

namespace SinaWeiboAuthStore {

inline constexpr const char* kDefaultsKey = "SinaWeiboAuthData";
inline constexpr const char* kKeychainService = "SinaWeiboAuthData";
inline constexpr const char* kAccessTokenKey = "AccessTokenKey";
inline constexpr const char* kExpirationDateKey = "ExpirationDateKey";
inline constexpr const char* kUserIDKey = "UserIDKey";
inline constexpr const char* kRefreshTokenKey = "refresh_token";

// Stores the client's authorization; false when the keychain refused the token.
bool save(const SinaWeibo& client);
// Gives the client the stored token, expiry and user id, only when all three are stored (the refresh
// token too when there is one). False when something was missing.
bool restore(SinaWeibo& client);
// Forgets the stored log-in.
void clear();

}  // namespace SinaWeiboAuthStore
