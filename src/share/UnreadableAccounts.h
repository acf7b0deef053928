#pragma once
// Accounts whose tokens the keychain would not read (its file of another mode or owner, a link,
// damaged, gone, or without their tokens) are unbound by the store as soon as it reads them
// (ShareInfoDao), at the launch's token check at the latest. The first screen that shows or uses the
// accounts calls tellUnreadableAccounts: the user learns once, in one alert, that they must be bound
// again (the rows are written as not bound again here, should the store's write have failed).
// Binding again stores a new keychain file (the refused one is set aside; a damaged one already
// was). Main thread.

namespace share {

inline constexpr const char* kAccountsUnreadableTitle = "账号需要重新绑定";
inline constexpr const char* kAccountsUnreadableMessage = "已保存的分享账号无法安全读取，请重新绑定";

// True when it told (accounts were found unreadable since the last call).
bool tellUnreadableAccounts();

}  // namespace share
