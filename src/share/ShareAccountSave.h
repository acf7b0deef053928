#pragma once
// Writing a share account's record from a screen, where the user must learn that it failed: the
// store refuses a record when the user database or the keychain cannot be written. A refused record
// is told in one alert, and the caller keeps showing what was stored before, so an account never
// looks bound (or unbound) when the store says otherwise. Main thread.

#include "share/ShareInfo.h"

namespace share {

inline constexpr const char* kAccountNotSavedTitle = "账号保存失败";
inline constexpr const char* kAccountNotSavedMessage = "账号信息未能保存到本机，请稍后重试";

// True when the record was stored; otherwise the alert is shown and false comes back.
bool saveAccount(const ShareInfo& record);

}  // namespace share
