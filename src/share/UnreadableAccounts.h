#pragma once
// Bound accounts that cannot share read as not bound (ShareInfoDao): their tokens out of reach (the
// keychain file unreadable or refused, damaged, gone, or without their tokens), what their clients
// keep in the settings out of reach (the settings file unreadable, damaged, or without it), their
// log-in past its expiry time, or the accounts' database itself unopened. The first screen that
// shows or uses the accounts in a launch calls tellUnreadableAccounts: the user learns once, in one
// alert that names the networks, why, and the file that did not give them (with the name it was set
// aside as, or set aside as by an earlier launch, and how to mend or put it back). Only an expiry reached
// unbound the account (kept in the database until the user has seen it, and the row written as not
// bound again here should the store's write have failed); for every other cause nothing was written,
// and the launch that reads the file again finds the accounts bound. Main thread.

#include <string>
#include <vector>

#include "share/ShareInfoDao.h"

namespace share {

inline constexpr const char* kAccountsUnreadableTitle = "账号需要重新绑定";
inline constexpr const char* kAccountsCannotShareNowTitle = "账号暂时无法分享";

// The notice's text: one line per reason, naming the networks it holds for and the file it comes
// from; first lines for the accounts' database when it could not be opened, when its lost rows
// could not be written again (`lostRowsFile`: the file that kept them, ShareInfoDao::takeLostRowsToTell),
// and for the accounts written again without their sharing choice (`choicesLost`, kept off).
std::string accountsNoticeMessage(const ShareInfoDao::Notices& notices, bool userDbUnopened = false,
                                  const std::string& lostRowsFile = "",
                                  const std::vector<std::string>& choicesLost = {});

// True when it told (accounts were found unable to share since the last call).
bool tellUnreadableAccounts();

}  // namespace share
