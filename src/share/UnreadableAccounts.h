#pragma once
// Accounts whose tokens the keychain would not read (its file of another mode or owner, a link, or
// damaged: not JSON) read as not bound (ShareInfoDao). The first screen that shows or uses the accounts calls
// tellUnreadableAccounts: the user learns once, in one alert, that they must be bound again, and
// they are written as not bound, so that no later launch shows them bound without their tokens.
// Binding again stores a new keychain file (the refused one is set aside; a damaged one already
// was). Main thread.

namespace share {

inline constexpr const char* kAccountsUnreadableTitle = "账号需要重新绑定";
inline constexpr const char* kAccountsUnreadableMessage = "已保存的分享账号无法安全读取，请重新绑定";

// True when it told (accounts were found unreadable since the last call).
bool tellUnreadableAccounts();

}  // namespace share
