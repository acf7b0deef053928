#pragma once
// Accounts that can no longer share are unbound by the store as soon as it reads them (ShareInfoDao):
// their tokens unreadable (the keychain file of another mode or owner, a link, damaged, gone, or
// without their tokens), or their partner client's log-in expired or its expiry time gone; at the
// launch's token check at the latest. The first screen that shows or uses the accounts, at that
// launch or a later one, calls tellUnreadableAccounts: the user learns once, in one alert that names
// the networks and why, that they must be bound again (the rows are written as not bound again here,
// should the store's write have failed); the notice is kept until the user dismisses it. Accounts
// whose client's settings could not be read this launch are told as unable to share this launch.
// Binding again stores a new keychain file (the refused one is set aside; a damaged one already
// was). Main thread.

#include <string>

#include "share/ShareInfoDao.h"

namespace share {

inline constexpr const char* kAccountsUnreadableTitle = "账号需要重新绑定";
inline constexpr const char* kAccountsCannotShareNowTitle = "账号暂时无法分享";

// The notice's text: one line per reason, naming the networks it holds for.
std::string accountsNoticeMessage(const ShareInfoDao::Notices& notices);

// True when it told (accounts were found unable to share since the last call).
bool tellUnreadableAccounts();

}  // namespace share
