#pragma once
// What keeps each partner client from posting, read from what it keeps of its log-in, as it would
// read it for a post: Sina Weibo's token (keychain) with its user id and expiry time (the user
// defaults' "SinaWeiboAuthData"), QQ Zone's token (keychain) with its expiry time and open id (the
// defaults), the Tencent Weibo engine's token, open id and refresh token (keychain). An expiry time
// missing from a settings file that could not be read this launch cannot tell: CannotTellNow.
// Thread-safe (the keychain and the defaults are).

#include <string>

#include "share/AccountPosting.h"

namespace share::accounts {

// None for the networks whose client keeps nothing of its own (the community, WeChat).
PostingRefusal postingRefusal(const std::string& provider);

// Makes it the share-account store's check (the app, at launch).
void installPostingChecks();

}  // namespace share::accounts
