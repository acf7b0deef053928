#pragma once
// The grant the stand-in Tencent Weibo app (`lumora-partner-app`'s "wblogin") hands back for a log-in
// through the app. The Tencent Weibo stand-in knows it from its start, so that the open platform
// accepts a log-in through the app as it accepts one through its log-in page.

namespace standins::tencent {

inline constexpr const char* kAppAccessToken = "sso-access-token";
inline constexpr const char* kAppRefreshToken = "sso-refresh-token";
inline constexpr const char* kAppOpenId = "SSOOPENID0123456789";
inline constexpr const char* kAppUserName = "sso_user";
inline constexpr long long kAppExpiresIn = 604800;

}  // namespace standins::tencent
