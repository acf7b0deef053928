#pragma once
// Writing a share account's record from a screen, where the user must learn that it failed: the
// store refuses a record when the user database or the keychain cannot be written. A refused record
// is told in one alert, and the caller keeps showing what was stored before, so an account never
// looks bound (or unbound) when the store says otherwise. Main thread.

#include <filesystem>
#include <optional>
#include <string>

#include "share/ShareInfo.h"

namespace share {

inline constexpr const char* kAccountNotSavedTitle = "账号保存失败";
inline constexpr const char* kAccountNotSavedMessage = "账号信息未能保存到本机，请稍后重试";

// True when the record was stored; otherwise the alert is shown and false comes back.
bool saveAccount(const ShareInfo& record);
// The alert's text for a record the store refused: the file that refused it (ShareInfoDao::
// lastRefusedBy) named with a fix the user can make; a retry where the file shows no fault, and
// after the fix where the retry reads the file again (the accounts' database).
std::string accountNotSavedMessage(const std::filesystem::path& refusedBy);

// A log-in, sign-up or binding keeps its outcome in the settings (the user and expiry), the keychain
// (the token or password) and the accounts' database (the account's row). When one of them cannot be
// read or written now, the outcome could not be kept: the service would hold a log-in the device
// forgets, or a half-kept one. Every such road asks here before its first request goes out.
inline constexpr const char* kLogInNotKeptTitle = "无法登录";
// Why a log-in could not be kept now, in the user's words, naming the file and what to do; nothing
// when it could.
std::optional<std::string> whyALogInCannotBeKept();
// True when a log-in could be kept; otherwise the user is told (kLogInNotKeptTitle, the reason) and
// false comes back: nothing is to be sent.
bool logInCanBeKept();
// The alert logInCanBeKept shows, for a road that must first take down what it showed.
void tellLogInNotKept(const std::string& why);

}  // namespace share
